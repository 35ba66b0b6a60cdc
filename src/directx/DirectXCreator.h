#pragma once
// The DirectX row of Initialize's creator table.

#include <Korrin/Device.h>

#include <d3d12.h>

#include <qelcore/String.h>

#include <vector>

namespace KR {

// Appends a device per hardware adapter that takes a Direct3D 12 device at feature level 12.0; without
// one the log says "No DirectX devices Found".
void CreateDirectXDevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog);

// The usable devices of the machine in order of GPU preference, global indices from inFirstGlobalIndex.
std::vector<DevicePtr> EnumerateDirectXDevices(u32 inFirstGlobalIndex);

// "KR.GPUValidationLayers": true when the Direct3D 12 debug layer was switched on.
bool EnableD3D12DebugLayer();

// 6.5 is 6.05, 5.1 is 5.01; 0.0 when unknown.
double GetHighestShaderModel(ID3D12Device& inDevice);
// 12_1 is 12.01; 0.0 when unknown.
double GetMaxFeatureLevel(ID3D12Device& inDevice);

} // namespace KR
