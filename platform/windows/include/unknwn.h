#pragma once
// The base interface of every COM object: a reference count and the question for other interfaces.
//
// An object lives while it holds references; AddRef and Release return the count after the call. A
// successful QueryInterface hands out one new reference.

#include <guiddef.h>
#include <winerror.h>

#define STDMETHODCALLTYPE

extern "C" DXAPI IID const IID_IUnknown;

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};

// A slot of an interface's table that the library does not call: it keeps the later slots in place and
// answers E_NOTIMPL.
#define STANDIN_PLACEHOLDER(name)                                                                                      \
    virtual HRESULT STDMETHODCALLTYPE name##_NotImplemented() { return E_NOTIMPL; }
