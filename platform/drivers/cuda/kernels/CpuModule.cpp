// The export of a CPU-built kernel module: hands the driver the kernels the module's source registered.
#include "KorrinCudaCpuPrelude.h"

#include <vector>

KorrinCudaRuntime const* gKrCpuRuntime = nullptr;

namespace {

std::vector<KorrinCudaKernel>& Kernels()
{
    // Being local, the list is constructed on first use, so a registration object's constructor
    // can append to it during static initialization whatever order the sources are initialized in.
    static std::vector<KorrinCudaKernel> sKernels;
    return sKernels;
}

} // namespace

KrCpuKernelRegistration::KrCpuKernelRegistration(char const* inName, void (*inEntry)(void const*),
                                                 char const* inParameters)
{
    Kernels().push_back({inName, inEntry, inParameters});
}

extern "C" __attribute__((visibility("default"))) int KorrinCudaCpuModule(KorrinCudaRuntime const* inRuntime,
                                                                          KorrinCudaModuleInfo* outInfo)
{
    if (inRuntime == nullptr || outInfo == nullptr || inRuntime->mVersion != KORRIN_CUDA_CPU_ABI_VERSION)
        return 1;
    gKrCpuRuntime = inRuntime;
    outInfo->mVersion = KORRIN_CUDA_CPU_ABI_VERSION;
    // This points into the vector's own storage, so a kernel registered after this call could
    // reallocate it and leave the caller's pointer dangling.
    outInfo->mKernels = Kernels().data();
    outInfo->mKernelCount = Kernels().size();
    return 0;
}
