#pragma once
// The steps of the DirectX device creator: listing the adapters and reading what each supports.

#include <Korrin/Device.h>

#include <d3d12.h>

#include <vector>

namespace KR {

// The usable devices of the machine in order of GPU preference, global indices from inFirstGlobalIndex.
std::vector<DevicePtr> EnumerateDirectXDevices(u32 inFirstGlobalIndex);

// "KR.GPUValidationLayers": true when the Direct3D 12 debug layer was switched on.
bool EnableD3D12DebugLayer();

// 6.5 is 6.05, 5.1 is 5.01; 0.0 when unknown.
double GetHighestShaderModel(ID3D12Device& inDevice);
// 12_1 is 12.01; 0.0 when unknown.
double GetMaxFeatureLevel(ID3D12Device& inDevice);

} // namespace KR
