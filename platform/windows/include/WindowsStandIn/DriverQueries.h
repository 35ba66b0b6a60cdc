#pragma once
// For the software drivers of this system only: whether a handle names an object that the stand-in made
// and that is alive now, so that a driver refuses what Windows would refuse. The library never includes
// this header.

namespace WindowsStandIn {

__attribute__((visibility("default"))) bool IsLiveGLContext(void const* inContext);
__attribute__((visibility("default"))) bool IsLiveDeviceContext(void const* inDeviceContext);
__attribute__((visibility("default"))) bool IsLiveDXGIAdapter(void const* inAdapter);
__attribute__((visibility("default"))) bool IsLiveD3D11Device(void const* inDevice);

} // namespace WindowsStandIn
