#pragma once
// The entry points of the Direct3D 12 runtime, DXGI and the shader-file reader, found by name in their
// libraries the first time they are asked for. A machine without Direct3D 12 leaves them null, and the
// backend then finds no device.

#include <d3d12.h>
#include <d3dcompiler.h>
#include <dxgi1_6.h>

namespace KR {

struct DirectXApi {
    decltype(&::CreateDXGIFactory2) CreateDXGIFactory2 = nullptr;
    decltype(&::D3D12CreateDevice) D3D12CreateDevice = nullptr;
    decltype(&::D3D12GetDebugInterface) D3D12GetDebugInterface = nullptr;
    decltype(&::D3D12SerializeRootSignature) D3D12SerializeRootSignature = nullptr;
    decltype(&::D3D12CreateRootSignatureDeserializer) D3D12CreateRootSignatureDeserializer = nullptr;
    decltype(&::D3DReadFileToBlob) D3DReadFileToBlob = nullptr;

    // The factory and the device can be made.
    bool HasRuntime() const { return CreateDXGIFactory2 && D3D12CreateDevice; }
};

// Bound once per process; the libraries stay loaded from then on.
DirectXApi const& DX();

} // namespace KR
