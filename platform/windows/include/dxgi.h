#pragma once
// DXGI: factories and the adapters (display devices) they enumerate.
//
// This system has one hardware adapter, at index 0. An adapter keeps its factory alive, as on Windows.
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
    STANDIN_PLACEHOLDER(GetDesc)
    STANDIN_PLACEHOLDER(CheckInterfaceSupport)

protected:
    ~IDXGIAdapter() = default;
};

struct IDXGIAdapter1 : IDXGIAdapter {
    STANDIN_PLACEHOLDER(GetDesc1)

protected:
    ~IDXGIAdapter1() = default;
};

struct IDXGIFactory : IDXGIObject {
    STANDIN_PLACEHOLDER(EnumAdapters)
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
