/*
 * Loads the CUDA driver library at run time and fills the process-wide table of entry points by
 * name. LoadCUDADriverAPI initialises the driver and learns its version, then ResolveEntries works
 * through the groups. Some groups depend on the requested interface version, others on the
 * driver's own. The first missing required entry ends the load with an error, after which a caller
 * may try again with a lower version.
 */
#include "cuda/CUDADriverApi.h"

#include <windows.h>

#include <string>

namespace KR {

// Starts out null throughout; an entry whose group was not loaded has to be tested before it is
// called.
CUDADriverEntries CUDADriverAPI;

namespace {

constexpr wchar_t kDriverLibrary[] = L"nvcuda.dll";
// Stands for a missing library and a missing entry alike, so callers cannot tell the two apart.
constexpr CUresult kDriverMissing = CUDA_ERROR_UNKNOWN;
constexpr int kVersionWithoutQuery = 1000;

// Only the Windows driver has the Direct3D 11 and OpenGL entries; elsewhere a device without them simply
// has no such interop.
#if defined(_WIN32)
constexpr bool kInteropRequired = true;
#else
constexpr bool kInteropRequired = false;
#endif

// Stores what the driver exports under inName into ioEntry, and answers whether it was there.
template <class Entry>
bool Resolve(HMODULE inDriver, Entry& ioEntry, std::string const& inName)
{
    // Stored even when the lookup fails, so a missing entry becomes null instead of keeping the
    // pointer of an earlier load.
    ioEntry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(inDriver, inName.c_str())));
    return ioEntry != nullptr;
}

template <class Entry>
bool ResolveInterop(HMODULE inDriver, Entry& ioEntry, std::string const& inName)
{
    // Resolve stands first so that the entry is written even where its absence is accepted.
    return Resolve(inDriver, ioEntry, inName) || !kInteropRequired;
}

CUresult ResolveEntries(HMODULE inDriver, int inRequestedVersion, int inDriverVersion)
{
    CUDADriverEntries& api = CUDADriverAPI;
    // A request for 3010 looks up cuMemAlloc, one for 3020 looks up cuMemAlloc_v2.
    std::string const sized = inRequestedVersion < 3020 ? "" : "_v2";
// These macros return from ResolveEntries itself, so the groups after a missing name are not
// looked up.
#define KR_CUDA_REQUIRE(inName, inParameters)                                                                          \
    if (!Resolve(inDriver, api.inName, #inName))                                                                       \
        return kDriverMissing;
#define KR_CUDA_REQUIRE_INTEROP(inName, inParameters)                                                                  \
    if (!ResolveInterop(inDriver, api.inName, #inName))                                                                \
        return kDriverMissing;
#define KR_CUDA_REQUIRE_V2(inName)                                                                                     \
    if (!Resolve(inDriver, api.inName, #inName "_v2"))                                                                 \
        return kDriverMissing;
#define KR_CUDA_REQUIRE_SIZED(inName, inParameters)                                                                    \
    if (!Resolve(inDriver, api.inName, #inName + sized))                                                               \
        return kDriverMissing;

    KR_CUDA_BASE_ENTRIES(KR_CUDA_REQUIRE)
    if (inRequestedVersion >= 10000) {
        KR_CUDA_EXTERNAL_ENTRIES(KR_CUDA_REQUIRE)
    }
    if (inRequestedVersion >= 4000) {
        // Has to follow the base group, whose plain entries of the same names it overwrites.
        KR_CUDA_DESTROY_V2_ENTRIES(KR_CUDA_REQUIRE_V2)
    }
    KR_CUDA_SIZED_ENTRIES(KR_CUDA_REQUIRE_SIZED)
    if (inDriverVersion >= 2010) {
        // This group and the later ones go by the driver's own version, so a request for interface
        // 0 still loads them from a newer driver.
        KR_CUDA_2010_ENTRIES(KR_CUDA_REQUIRE, KR_CUDA_REQUIRE_INTEROP)
    }
    if (inDriverVersion >= 2030) {
        KR_CUDA_2030_ENTRIES(KR_CUDA_REQUIRE)
    }
    if (inDriverVersion >= 3000) {
        KR_CUDA_3000_ENTRIES(KR_CUDA_REQUIRE, KR_CUDA_REQUIRE_INTEROP)
        KR_CUDA_REQUIRE_SIZED(cuGraphicsResourceGetMappedPointer, ())
        KR_CUDA_3000_LATER_ENTRIES(KR_CUDA_REQUIRE)
    }
    if (inDriverVersion >= 3010) {
        KR_CUDA_3010_ENTRIES(KR_CUDA_REQUIRE)
    }
    if (inDriverVersion < 4000)
        return CUDA_SUCCESS;
    KR_CUDA_4000_ENTRIES(KR_CUDA_REQUIRE)
    return CUDA_SUCCESS;

#undef KR_CUDA_REQUIRE
#undef KR_CUDA_REQUIRE_INTEROP
#undef KR_CUDA_REQUIRE_V2
#undef KR_CUDA_REQUIRE_SIZED
}

} // namespace

CUresult LoadCUDADriverAPI(unsigned int inFlags, int inRequestedVersion)
{
    // Never freed: the table points into the driver for the rest of the process.
    HMODULE const driver = LoadLibraryW(kDriverLibrary);
    if (!driver)
        return kDriverMissing;
    CUDADriverEntries& api = CUDADriverAPI;
    // Resolved and called apart, because the driver has to be initialised before the device and
    // context calls.
    if (!Resolve(driver, api.cuInit, "cuInit"))
        return kDriverMissing;
    if (CUresult const result = api.cuInit(inFlags))
        return result;
    int driverVersion = kVersionWithoutQuery;
    // A driver without this query counts as version 1000, which leaves out the groups that start
    // at 2010 and above.
    if (Resolve(driver, api.cuDriverGetVersion, "cuDriverGetVersion")) {
        if (CUresult const result = api.cuDriverGetVersion(&driverVersion))
            return result;
    }
    return ResolveEntries(driver, inRequestedVersion, driverVersion);
}

} // namespace KR
