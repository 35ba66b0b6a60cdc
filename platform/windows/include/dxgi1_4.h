#pragma once
// The DXGI factory of version 1.4 and the function that creates factories with flags.

#include <dxgi.h>

#define DXGI_CREATE_FACTORY_DEBUG 0x1

extern "C" {
DXAPI extern IID const IID_IDXGIFactory2;
DXAPI extern IID const IID_IDXGIFactory3;
DXAPI extern IID const IID_IDXGIFactory4;
}

struct IDXGIFactory2 : IDXGIFactory1 {
    STANDIN_PLACEHOLDER(IsWindowedStereoEnabled)
    STANDIN_PLACEHOLDER(CreateSwapChainForHwnd)
    STANDIN_PLACEHOLDER(CreateSwapChainForCoreWindow)
    STANDIN_PLACEHOLDER(GetSharedResourceAdapterLuid)
    STANDIN_PLACEHOLDER(RegisterStereoStatusWindow)
    STANDIN_PLACEHOLDER(RegisterStereoStatusEvent)
    STANDIN_PLACEHOLDER(UnregisterStereoStatus)
    STANDIN_PLACEHOLDER(RegisterOcclusionStatusWindow)
    STANDIN_PLACEHOLDER(RegisterOcclusionStatusEvent)
    STANDIN_PLACEHOLDER(UnregisterOcclusionStatus)
    STANDIN_PLACEHOLDER(CreateSwapChainForComposition)

protected:
    ~IDXGIFactory2() = default;
};

struct IDXGIFactory3 : IDXGIFactory2 {
    STANDIN_PLACEHOLDER(GetCreationFlags)

protected:
    ~IDXGIFactory3() = default;
};

struct IDXGIFactory4 : IDXGIFactory3 {
    STANDIN_PLACEHOLDER(EnumAdapterByLuid)
    STANDIN_PLACEHOLDER(EnumWarpAdapter)

protected:
    ~IDXGIFactory4() = default;
};

#ifdef __cplusplus
extern "C" {
#endif

// A factory for the interface riid (IDXGIFactory1 to IDXGIFactory4, or IUnknown). This system has no
// graphics debug layer: DXGI_CREATE_FACTORY_DEBUG fails with DXGI_ERROR_SDK_COMPONENT_MISSING.
DXAPI HRESULT WINAPI CreateDXGIFactory2(UINT Flags, REFIID riid, void** ppFactory);

#ifdef __cplusplus
}
#endif
