// A driver that exports every name the library may resolve, plainly and with "_v2" where the driver has
// both, and answers only cuInit and cuDriverGetVersion: enough to see which names a load takes. Every
// other export fails. KORRIN_TEST_CUDA_INIT sets cuInit's result, KORRIN_TEST_CUDA_VERSION the version.
#include "cuda/CUDADriverApi.h"

#include <cstdlib>

#define KR_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int Setting(char const* inName, int inDefault)
{
    char const* const value = std::getenv(inName);
    return value ? std::atoi(value) : inDefault;
}

} // namespace

KR_TEST_EXPORT int cuInit(unsigned int) { return Setting("KORRIN_TEST_CUDA_INIT", 0); }

KR_TEST_EXPORT int cuDriverGetVersion(int* outVersion)
{
    *outVersion = Setting("KORRIN_TEST_CUDA_VERSION", 12000);
    return Setting("KORRIN_TEST_CUDA_VERSION_RESULT", 0);
}

#define KR_TEST_ENTRY(inName, inParameters)                                                                            \
    KR_TEST_EXPORT int inName(...) { return KR::CUDA_ERROR_UNKNOWN; }
#define KR_TEST_ENTRY_V2(inName)                                                                                       \
    KR_TEST_EXPORT int inName##_v2(...) { return KR::CUDA_ERROR_UNKNOWN; }
#define KR_TEST_SIZED_ENTRY(inName, inParameters) KR_TEST_ENTRY(inName, ()) KR_TEST_ENTRY_V2(inName)

KR_CUDA_BASE_ENTRIES(KR_TEST_ENTRY)
KR_CUDA_EXTERNAL_ENTRIES(KR_TEST_ENTRY)
KR_CUDA_DESTROY_V2_ENTRIES(KR_TEST_ENTRY_V2)
KR_CUDA_SIZED_ENTRIES(KR_TEST_SIZED_ENTRY)
KR_CUDA_2010_ENTRIES(KR_TEST_ENTRY, KR_TEST_ENTRY)
KR_CUDA_2030_ENTRIES(KR_TEST_ENTRY)
KR_CUDA_3000_ENTRIES(KR_TEST_ENTRY, KR_TEST_ENTRY)
KR_TEST_SIZED_ENTRY(cuGraphicsResourceGetMappedPointer, ())
KR_CUDA_3000_LATER_ENTRIES(KR_TEST_ENTRY)
KR_CUDA_3010_ENTRIES(KR_TEST_ENTRY)
KR_CUDA_4000_ENTRIES(KR_TEST_ENTRY)
