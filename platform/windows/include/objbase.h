#pragma once
// COM on the calling thread, and objects made from their class identifier.
//
// A thread uses COM between CoInitializeEx and its matching CoUninitialize; CoCreateInstance refuses a
// thread that has not initialised it (CO_E_NOTINITIALIZED). Classes are in-process servers only: the
// system's table names the library of each class, which is loaded and asked for its class object
// through its exported DllGetClassObject.

#include <unknwn.h>
#include <windows.h>

#ifndef CO_E_NOTINITIALIZED
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#endif
#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)
#endif
#ifndef CLASS_E_CLASSNOTAVAILABLE
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111)
#endif
#ifndef RPC_E_CHANGED_MODE
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106)
#endif

typedef GUID CLSID;
typedef CLSID const& REFCLSID;

typedef enum tagCOINIT {
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8,
} COINIT;

typedef enum tagCLSCTX {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
} CLSCTX;

extern "C" DXAPI IID const IID_IClassFactory;

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

protected:
    ~IClassFactory() = default;
};

// What an in-process server exports under the name "DllGetClassObject".
typedef HRESULT(WINAPI* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);

#ifdef __cplusplus
extern "C" {
#endif

// S_OK for the first call of a thread, S_FALSE for a nested one; a thread keeps the model it chose
// first (RPC_E_CHANGED_MODE).
WINBASEAPI HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
WINBASEAPI void WINAPI CoUninitialize(void);
// Only CLSCTX_INPROC_SERVER is served; aggregation is not.
WINBASEAPI HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                           LPVOID* ppv);

#ifdef __cplusplus
}
#endif
