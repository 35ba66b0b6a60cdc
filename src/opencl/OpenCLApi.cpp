#include "opencl/OpenCLApi.h"

#include <windows.h>

#include <mutex>

namespace KR {
namespace {

constexpr wchar_t kRuntimeLibrary[] = L"OpenCL.dll";

OpenCLApi Bind()
{
    OpenCLApi api;
    // The runtime stays loaded for the rest of the process once it has been bound.
    HMODULE const runtime = LoadLibraryW(kRuntimeLibrary);
    if (!runtime)
        return api;
#define KR_OPENCL_BIND_ENTRY(inName)                                                                                   \
    api.inName = reinterpret_cast<decltype(api.inName)>(reinterpret_cast<void*>(GetProcAddress(runtime, #inName)));
    KR_OPENCL_ENTRY_POINTS(KR_OPENCL_BIND_ENTRY)
#undef KR_OPENCL_BIND_ENTRY
    return api;
}

} // namespace

bool ProbeOpenCLRuntime()
{
    HMODULE const runtime = LoadLibraryW(kRuntimeLibrary);
    if (!runtime)
        return false;
    FreeLibrary(runtime);
    return true;
}

OpenCLApi const& CL()
{
    static OpenCLApi const sApi = Bind();
    return sApi;
}

} // namespace KR
