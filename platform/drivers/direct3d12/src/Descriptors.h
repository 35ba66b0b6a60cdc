#pragma once
// Descriptor heaps: CPU and GPU handles are addresses of the driver's own, each heap a range of them.
#include "Resources.h"

#include <vector>

namespace KorrinD3D12 {

inline constexpr UINT kDescriptorSize = 32; // bytes between handles of a CBV, SRV and UAV heap

struct Descriptor {
    enum Kind { kNone, kConstantBuffer, kShaderResource, kUnorderedAccess };
    Kind mKind = kNone;
    std::shared_ptr<ResourceCore> mResource;
    uint64_t mOffset = 0; // buffers: the view's first byte
    uint64_t mBytes = 0;  // buffers: the view's size
};

char const* KindName(Descriptor::Kind inKind);

class DescriptorHeapCore : public Tracked {
public:
    DescriptorHeapCore() : Tracked("descriptor heap") {}
    ~DescriptorHeapCore() override;

    // The descriptor at the slot, copied under the heap's lock.
    Descriptor At(UINT inSlot) const;
    void Write(UINT inSlot, Descriptor inDescriptor);

    D3D12_DESCRIPTOR_HEAP_DESC mDesc{};
    SIZE_T mCpuStart = 0;
    UINT64 mGpuStart = 0; // 0 unless shader-visible

private:
    mutable std::mutex mMutex; // guards mSlots
    std::vector<Descriptor> mSlots;
    friend HRESULT CreateDescriptorHeap(ID3D12Device*, D3D12_DESCRIPTOR_HEAP_DESC const*, REFIID, void**);
};

class DescriptorHeap final : public TrackedChild<ID3D12DescriptorHeap, DescriptorHeapCore> {
public:
    DescriptorHeap(ID3D12Device* inDevice, std::shared_ptr<DescriptorHeapCore> inCore);
    ~DescriptorHeap() override;

    D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() override { return mCore->mDesc; }
    D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() override
    {
        return {mCore->mCpuStart};
    }
    D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() override
    {
        return {mCore->mGpuStart};
    }

    static DescriptorHeap* From(ID3D12DescriptorHeap* inHeap);
};

HRESULT CreateDescriptorHeap(ID3D12Device* inDevice, D3D12_DESCRIPTOR_HEAP_DESC const* inDesc, REFIID riid,
                             void** outHeap);

// The live heap whose CPU range holds inHandle, with the slot; null when none does.
std::shared_ptr<DescriptorHeapCore> FindCpuDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE inHandle, UINT& outSlot);

void CreateConstantBufferView(D3D12_CONSTANT_BUFFER_VIEW_DESC const* inDesc, D3D12_CPU_DESCRIPTOR_HANDLE inHandle);
void CreateShaderResourceView(ID3D12Resource* inResource, D3D12_SHADER_RESOURCE_VIEW_DESC const* inDesc,
                              D3D12_CPU_DESCRIPTOR_HANDLE inHandle);
void CreateUnorderedAccessView(ID3D12Resource* inResource, ID3D12Resource* inCounter,
                               D3D12_UNORDERED_ACCESS_VIEW_DESC const* inDesc, D3D12_CPU_DESCRIPTOR_HANDLE inHandle);

} // namespace KorrinD3D12
