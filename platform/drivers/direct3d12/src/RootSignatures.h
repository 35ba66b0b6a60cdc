#pragma once
// Root signatures: the driver's serialized form, its deserializer and the device's root signatures.
#include "Tracked.h"

#include <vector>

namespace KorrinD3D12 {

// A root signature description that owns its parameters and ranges.
struct RootLayout {
    std::vector<D3D12_ROOT_PARAMETER> mParameters;
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE>> mRanges; // per parameter; empty unless a table
    std::vector<D3D12_STATIC_SAMPLER_DESC> mSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS mFlags = D3D12_ROOT_SIGNATURE_FLAG_NONE;

    D3D12_ROOT_SIGNATURE_DESC Desc() const;
};

// Why the description cannot be a root signature, or empty.
std::string CheckRootSignature(D3D12_ROOT_SIGNATURE_DESC const& inDesc);
std::vector<uint8_t> SerializeRootSignature(D3D12_ROOT_SIGNATURE_DESC const& inDesc);
// False for bytes that are no serialized root signature.
bool DeserializeRootSignature(void const* inBytes, size_t inSize, RootLayout& outLayout);

class RootSignatureCore : public Tracked {
public:
    RootSignatureCore() : Tracked("root signature") {}
    RootLayout mLayout;
};

class RootSignature final : public TrackedChild<ID3D12RootSignature, RootSignatureCore> {
public:
    RootSignature(ID3D12Device* inDevice, std::shared_ptr<RootSignatureCore> inCore);
    ~RootSignature() override;
    static RootSignature* From(ID3D12RootSignature* inRootSignature);
};

HRESULT CreateRootSignature(ID3D12Device* inDevice, void const* inBytes, SIZE_T inSize, REFIID riid,
                            void** outRootSignature);

} // namespace KorrinD3D12
