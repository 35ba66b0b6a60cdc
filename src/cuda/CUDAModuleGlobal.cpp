#include "cuda/CUDAModuleGlobal.h"

#include "cuda/CUDADriverApi.h"

namespace KR {

unsigned long long FindCUDAModuleGlobal(DevicePtr const& inDevice, char const* inModuleName, char const* inGlobalName,
                                        unsigned long long* outBytes)
{
    if (outBytes)
        *outBytes = 0;
    if (!inDevice || inDevice->mFramework != kDeviceFramework_CUDA || !CUDADriverAPI.cuModuleGetGlobal)
        return 0;
    auto const module = static_cast<CUmodule>(inDevice->FindModule(inModuleName));
    if (!module)
        return 0;
    inDevice->MakeContextCurrent();
    CUdeviceptr address = 0;
    std::size_t bytes = 0;
    if (CUDADriverAPI.cuModuleGetGlobal(&address, &bytes, module, inGlobalName) != CUDA_SUCCESS)
        return 0;
    if (outBytes)
        *outBytes = bytes;
    return address;
}

} // namespace KR
