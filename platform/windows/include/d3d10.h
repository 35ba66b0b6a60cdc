#pragma once
// The one Direct3D 10 interface that the library uses: the multithread protection of a Direct3D 11
// immediate context, which the context answers for.

#include <unknwn.h>
#include <windows.h>

extern "C" DXAPI IID const IID_ID3D10Multithread;

struct ID3D10Multithread : IUnknown {
    virtual void STDMETHODCALLTYPE Enter() = 0;
    virtual void STDMETHODCALLTYPE Leave() = 0;
    // Returns whether protection was on before the call.
    virtual BOOL STDMETHODCALLTYPE SetMultithreadProtected(BOOL bMTProtect) = 0;
    virtual BOOL STDMETHODCALLTYPE GetMultithreadProtected() = 0;

protected:
    ~ID3D10Multithread() = default;
};
