/*
 * Counts COM initialisations for each thread and creates objects from their class identifier.
 * CoCreateInstance checks the thread's count, finds the class's library in a constant table, loads
 * it and asks its exported DllGetClassObject for a factory, which then makes the object. The count
 * and the model are thread-local, so they need no lock, and initialising one thread does nothing
 * for another.
 */
#include "Objects.h"

#include <objbase.h>

#include <cstring>

using namespace WindowsStandIn;

namespace {

// The system's table of in-process servers: the class and the library that serves it.
struct InprocServer {
    CLSID mClass;
    char const* mLibrary;
};

constexpr InprocServer kInprocServers[] = {
    {{0x1E898D0D, 0x458B, 0x469B, {0x97, 0x22, 0x75, 0x56, 0x22, 0x95, 0x4A, 0xF1}}, "ProResRawDecoder.dll"},
};

// COM on this thread: how many initialisations are not yet ended, and the model of the first.
thread_local int tInitializations = 0;
thread_local DWORD tModel = 0;

char const* ServerOf(REFCLSID inClass)
{
    for (InprocServer const& server : kInprocServers)
        if (server.mClass == inClass)
            return server.mLibrary;
    return nullptr;
}

} // namespace

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved)
        return Fail(E_INVALIDARG, __func__, ERROR_INVALID_PARAMETER, "the reserved argument must be null");
    // Only the apartment bit decides the model: 0x6 gives 0x2, while 0x4 gives 0, which is
    // multithreaded.
    DWORD const model = dwCoInit & COINIT_APARTMENTTHREADED;
    // A refused change of model is not counted, so it must not be paired with CoUninitialize. Once
    // the count is back at 0, either model can be chosen.
    if (tInitializations > 0 && model != tModel)
        return RPC_E_CHANGED_MODE;
    tModel = model;
    return ++tInitializations == 1 ? S_OK : S_FALSE;
}

void WINAPI CoUninitialize(void)
{
    if (tInitializations == 0) {
        ReportMisuse(__func__, "COM is not initialised on this thread");
        return;
    }
    --tInitializations;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv)
{
    if (!ppv)
        return Fail(E_POINTER, __func__, ERROR_INVALID_PARAMETER, "no place for the object");
    *ppv = nullptr;
    if (tInitializations == 0)
        return CO_E_NOTINITIALIZED;
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    char const* const library = ServerOf(rclsid);
    // The context is a mask: 0x5 passes because it includes the in-process bit, 0x4 alone does
    // not.
    if (!library || !(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    // COM keeps the servers it loaded for the process.
    HMODULE const server = LoadLibraryA(library);
    auto const getClassObject =
        server
            ? reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")))
            : nullptr;
    if (!getClassObject)
        return REGDB_E_CLASSNOTREG;
    void* factory = nullptr;
    HRESULT const found = getClassObject(rclsid, IID_IClassFactory, &factory);
    if (FAILED(found))
        return found;
    HRESULT const created = static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, riid, ppv);
    // The factory's reference is given back whether or not creation worked.
    static_cast<IClassFactory*>(factory)->Release();
    return created;
}

extern "C" {
IID const IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}
