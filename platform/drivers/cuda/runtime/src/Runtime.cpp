// Loading the driver, the results and the thread's last error.
#include "Driver.h"

#include <windows.h>

#include <algorithm>
#include <mutex>

#define KR_RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

namespace KorrinCudaRuntime {
namespace {

constexpr wchar_t kDriverLibrary[] = L"nvcuda.dll";

// The driver results whose runtime error has the same number.
constexpr CUresult kSharedResults[] = {
    cudaErrorInvalidValue,  cudaErrorMemoryAllocation, cudaErrorInitializationError,
    cudaErrorNoDevice,      cudaErrorInvalidDevice,    cudaErrorDeviceUninitialized,
    cudaErrorAlreadyMapped, cudaErrorNotMapped,        cudaErrorInvalidResourceHandle,
    cudaErrorNotReady,      cudaErrorNotSupported,
};

// One per thread, so a failure on one thread is neither seen nor cleared by another.
thread_local cudaError_t tLastError = cudaSuccess;

// Stores null when the export is missing. The required entries act on the returned bool; the
// optional ones ignore it and leave the null for the caller to test.
template <class Entry>
bool Resolve(HMODULE inDriver, Entry& outEntry, char const* inName)
{
    outEntry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(inDriver, inName)));
    return outEntry != nullptr;
}

// Kept loaded for the process, as the table points into it.
DriverEntries const* LoadDriver()
{
    // Static because its address is handed out and used by later calls; its entries start as null.
    static DriverEntries sEntries;
    HMODULE const driver = LoadLibraryW(kDriverLibrary);
    if (!driver)
        return nullptr;
// The return leaves LoadDriver itself, so the first missing required entry ends the load and no
// table is handed out.
#define KR_RUNTIME_REQUIRE(inName, inExport, inParameters)                                                             \
    if (!Resolve(driver, sEntries.inName, inExport))                                                                   \
        return nullptr;
#define KR_RUNTIME_OPTIONAL(inName, inExport, inParameters) Resolve(driver, sEntries.inName, inExport);
    KR_RUNTIME_REQUIRED_ENTRIES(KR_RUNTIME_REQUIRE)
    KR_RUNTIME_OPTIONAL_ENTRIES(KR_RUNTIME_OPTIONAL)
#undef KR_RUNTIME_REQUIRE
#undef KR_RUNTIME_OPTIONAL
    return sEntries.cuInit(0) == 0 ? &sEntries : nullptr;
}

} // namespace

DriverEntries const* Driver()
{
    static std::once_flag sOnce;
    static DriverEntries const* sDriver = nullptr;
    // The outcome of the first call is final, a failed load included: null is remembered and the
    // load is not tried again. Threads arriving meanwhile wait for it, so none sees a partly
    // filled table.
    std::call_once(sOnce, [] { sDriver = LoadDriver(); });
    return sDriver;
}

cudaError_t ToRuntimeError(CUresult inResult)
{
    if (inResult == 0)
        return cudaSuccess;
    // The listed numbers mean the same on both sides and pass unchanged: 201 becomes
    // cudaErrorDeviceUninitialized. Any other failure, such as 700, becomes cudaErrorUnknown.
    bool const shared =
        std::find(std::begin(kSharedResults), std::end(kSharedResults), inResult) != std::end(kSharedResults);
    return shared ? static_cast<cudaError_t>(inResult) : cudaErrorUnknown;
}

cudaError_t Record(cudaError_t inError)
{
    // A success does not clear an earlier failure; only cudaGetLastError does.
    if (inError != cudaSuccess)
        tLastError = inError;
    return inError;
}

} // namespace KorrinCudaRuntime

using namespace KorrinCudaRuntime;

// Does not go through Run, so it works without a driver, and the error it returns is not recorded
// again just after being cleared.
KR_RUNTIME_EXPORT cudaError_t cudaGetLastError()
{
    cudaError_t const error = tLastError;
    tLastError = cudaSuccess;
    return error;
}

KR_RUNTIME_EXPORT cudaError_t cudaGetDevice(int* outDevice)
{
    return Run([&](DriverEntries const& inDriver) {
        if (!outDevice)
            return cudaErrorInvalidValue;
        return ToRuntimeError(inDriver.cuCtxGetDevice(outDevice));
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaStreamSynchronize(cudaStream_t inStream)
{
    return Run([&](DriverEntries const& inDriver) { return ToRuntimeError(inDriver.cuStreamSynchronize(inStream)); });
}
