#pragma once
// DXGI: factories and the adapters (display devices) they enumerate.
//
// This system has one hardware adapter, at index 0. An adapter keeps its factory alive, as on Windows. Its
// vendor is NVIDIA's while a CUDA driver ("nvcuda.dll") can be loaded, as that driver's first device drives
// it; its memory is KORRIN_DXGI_ADAPTER_MEMORY, "<dedicated MiB>,<budget MiB>", read at every query
// (default 4096 MiB with a budget of 3584 MiB).
// Interfaces are declared in the order of their tables; a slot the library does not call is a
// placeholder that fails with E_NOTIMPL.

#include <dxgiformat.h>
#include <unknwn.h>
#include <windows.h>

extern "C" {
DXAPI extern IID const IID_IDXGIObject;
DXAPI extern IID const IID_IDXGIAdapter;
DXAPI extern IID const IID_IDXGIAdapter1;
DXAPI extern IID const IID_IDXGIFactory;
DXAPI extern IID const IID_IDXGIFactory1;
}

#define DXGI_MAX_ADAPTER_DESCRIPTION 128

typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID;

typedef enum DXGI_ADAPTER_FLAG {
    DXGI_ADAPTER_FLAG_NONE = 0,
    DXGI_ADAPTER_FLAG_REMOTE = 1,
    DXGI_ADAPTER_FLAG_SOFTWARE = 2,
} DXGI_ADAPTER_FLAG;

typedef struct DXGI_ADAPTER_DESC {
    WCHAR Description[DXGI_MAX_ADAPTER_DESCRIPTION];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory; // bytes
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    LUID AdapterLuid;
} DXGI_ADAPTER_DESC;

typedef struct DXGI_ADAPTER_DESC1 {
    WCHAR Description[DXGI_MAX_ADAPTER_DESCRIPTION];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory; // bytes
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags; // DXGI_ADAPTER_FLAG
} DXGI_ADAPTER_DESC1;

struct IDXGIObject : IUnknown {
    STANDIN_PLACEHOLDER(SetPrivateData)
    STANDIN_PLACEHOLDER(SetPrivateDataInterface)
    STANDIN_PLACEHOLDER(GetPrivateData)
    STANDIN_PLACEHOLDER(GetParent)

protected:
    ~IDXGIObject() = default;
};

struct IDXGIAdapter : IDXGIObject {
    STANDIN_PLACEHOLDER(EnumOutputs)
    // The system's adapter describes itself; adapters of the Direct3D 12 driver answer only GetDesc1.
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* pDesc)
    {
        (void)pDesc;
        return E_NOTIMPL;
    }
    STANDIN_PLACEHOLDER(CheckInterfaceSupport)

protected:
    ~IDXGIAdapter() = default;
};

struct IDXGIAdapter1 : IDXGIAdapter {
    virtual HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* pDesc)
    {
        (void)pDesc;
        return E_NOTIMPL;
    }

protected:
    ~IDXGIAdapter1() = default;
};

struct IDXGIFactory : IDXGIObject {
    // The adapter at Adapter, with one reference for the caller; DXGI_ERROR_NOT_FOUND past the last. The
    // Direct3D 12 driver's factory answers only EnumAdapters1.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT Adapter, IDXGIAdapter** ppAdapter)
    {
        (void)Adapter;
        (void)ppAdapter;
        return E_NOTIMPL;
    }
    STANDIN_PLACEHOLDER(MakeWindowAssociation)
    STANDIN_PLACEHOLDER(GetWindowAssociation)
    STANDIN_PLACEHOLDER(CreateSwapChain)
    STANDIN_PLACEHOLDER(CreateSoftwareAdapter)

protected:
    ~IDXGIFactory() = default;
};

struct IDXGIFactory1 : IDXGIFactory {
    // The adapter at Adapter, with one reference for the caller; DXGI_ERROR_NOT_FOUND past the last.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT Adapter, IDXGIAdapter1** ppAdapter) = 0;
    STANDIN_PLACEHOLDER(IsCurrent)

protected:
    ~IDXGIFactory1() = default;
};

#ifdef __cplusplus
extern "C" {
#endif

// A factory of version 1.0 for the interface riid (IDXGIFactory or IUnknown).
DXAPI HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** ppFactory);

#ifdef __cplusplus
}
#endif
