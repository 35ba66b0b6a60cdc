#pragma once
// Direct3D 11 devices and their immediate contexts, as far as the library uses them: made, shared
// with OpenCL and CUDA, and released. Nothing is drawn.
//
// A device holds its adapter, and the immediate context holds its device: each lives until its last
// reference is released. The device supports feature level 11_1 and below.

#include <d3dcommon.h>
#include <dxgi.h>

#define D3D11_SDK_VERSION 7

typedef enum D3D11_CREATE_DEVICE_FLAG {
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
} D3D11_CREATE_DEVICE_FLAG;

struct ID3D11Buffer;
struct ID3D11Texture2D;
struct ID3D11Texture3D;

extern "C" {
DXAPI extern IID const IID_ID3D11Device;
DXAPI extern IID const IID_ID3D11DeviceChild;
DXAPI extern IID const IID_ID3D11DeviceContext;
}

// Its later slots are not used by the library.
struct ID3D11Device : IUnknown {
protected:
    ~ID3D11Device() = default;
};

struct ID3D11DeviceChild : IUnknown {
    STANDIN_PLACEHOLDER(GetDevice)
    STANDIN_PLACEHOLDER(GetPrivateData)
    STANDIN_PLACEHOLDER(SetPrivateData)
    STANDIN_PLACEHOLDER(SetPrivateDataInterface)

protected:
    ~ID3D11DeviceChild() = default;
};

// Its later slots are not used by the library.
struct ID3D11DeviceContext : ID3D11DeviceChild {
protected:
    ~ID3D11DeviceContext() = default;
};

#ifdef __cplusplus
extern "C" {
#endif

// With an adapter, DriverType must be D3D_DRIVER_TYPE_UNKNOWN and Software null. The device gets the
// first of the pFeatureLevels it supports (11_0 when the list is null). The outputs may each be null.
// This system has no graphics debug layer: D3D11_CREATE_DEVICE_DEBUG fails with
// DXGI_ERROR_SDK_COMPONENT_MISSING.
DXAPI HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                                       D3D_FEATURE_LEVEL const* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                                       ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                                       ID3D11DeviceContext** ppImmediateContext);

#ifdef __cplusplus
}
#endif
