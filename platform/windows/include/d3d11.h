#pragma once
// Direct3D 11 devices, their immediate contexts and 2-D textures, as far as the library uses them: made,
// shared with OpenCL and CUDA, and released. Nothing is drawn.
//
// A device holds its adapter, and the immediate context and every texture hold their device: each lives
// until its last reference is released. The device supports feature level 11_1 and below.

#include <d3dcommon.h>
#include <dxgi.h>
#include <dxgicommon.h>

#define D3D11_SDK_VERSION 7

typedef enum D3D11_CREATE_DEVICE_FLAG {
    D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1,
    D3D11_CREATE_DEVICE_DEBUG = 0x2,
    D3D11_CREATE_DEVICE_SWITCH_TO_REF = 0x4,
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS = 0x8,
    D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20,
} D3D11_CREATE_DEVICE_FLAG;

typedef enum D3D11_USAGE {
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3,
} D3D11_USAGE;

typedef enum D3D11_BIND_FLAG {
    D3D11_BIND_SHADER_RESOURCE = 0x8,
    D3D11_BIND_RENDER_TARGET = 0x20,
    D3D11_BIND_UNORDERED_ACCESS = 0x80,
} D3D11_BIND_FLAG;

typedef enum D3D11_RESOURCE_MISC_FLAG {
    D3D11_RESOURCE_MISC_SHARED = 0x2,
} D3D11_RESOURCE_MISC_FLAG;

typedef enum D3D11_RESOURCE_DIMENSION {
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
} D3D11_RESOURCE_DIMENSION;

typedef struct D3D11_TEXTURE2D_DESC {
    UINT Width; // texels
    UINT Height;
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;      // D3D11_BIND_FLAG
    UINT CPUAccessFlags; // none for default usage
    UINT MiscFlags;      // D3D11_RESOURCE_MISC_FLAG
} D3D11_TEXTURE2D_DESC;

typedef struct D3D11_SUBRESOURCE_DATA {
    void const* pSysMem;
    UINT SysMemPitch; // bytes from one row to the next
    UINT SysMemSlicePitch;
} D3D11_SUBRESOURCE_DATA;

struct ID3D11Buffer;
struct ID3D11Texture2D;
struct ID3D11Texture3D;

extern "C" {
DXAPI extern IID const IID_ID3D11Device;
DXAPI extern IID const IID_ID3D11DeviceChild;
DXAPI extern IID const IID_ID3D11DeviceContext;
DXAPI extern IID const IID_ID3D11Resource;
DXAPI extern IID const IID_ID3D11Texture2D;
}

// Its later slots are not used by the library.
struct ID3D11Device : IUnknown {
    STANDIN_PLACEHOLDER(CreateBuffer)
    STANDIN_PLACEHOLDER(CreateTexture1D)
    // A texture of one mip level and one array slice, default or immutable usage, single-sampled, in one of
    // the formats of dxgiformat.h; pInitialData (required for immutable usage) gives its first texels.
    // With a null ppTexture2D the description is only checked: S_FALSE.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture2D(D3D11_TEXTURE2D_DESC const* pDesc,
                                                      D3D11_SUBRESOURCE_DATA const* pInitialData,
                                                      ID3D11Texture2D** ppTexture2D) = 0;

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

struct ID3D11Resource : ID3D11DeviceChild {
    virtual void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* pResourceDimension) = 0;
    STANDIN_PLACEHOLDER(SetEvictionPriority)
    STANDIN_PLACEHOLDER(GetEvictionPriority)

protected:
    ~ID3D11Resource() = default;
};

struct ID3D11Texture2D : ID3D11Resource {
    virtual void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* pDesc) = 0;

protected:
    ~ID3D11Texture2D() = default;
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
