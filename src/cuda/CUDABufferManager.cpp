/*
 * Page-locks host memory through the CUDA driver and uses the host address itself as the handle,
 * so no table of registrations is needed.
 */
#include "cuda/CUDABufferManager.h"

#include "cuda/CUDADriverApi.h"

namespace KR {

void* CUDADeviceBufferManager::RegisterHostMemory(void* inHostMemory, u64 inBytes)
{
    return CUDADriverAPI.cuMemHostRegister(inHostMemory, inBytes, 0) == CUDA_SUCCESS ? inHostMemory : nullptr;
}

i32 CUDADeviceBufferManager::UnregisterHostMemory(void* inHandle)
{
    return CUDADriverAPI.cuMemHostUnregister(inHandle) == CUDA_SUCCESS ? kResult_Success : kResult_Failure;
}

void CUDADeviceBufferManager::GetDevicePointer(void** ioPointer)
{
    // The argument is overwritten even on failure, so callers keep their own copy of the host
    // address.
    CUdeviceptr device = 0;
    if (CUDADriverAPI.cuMemHostGetDevicePointer(&device, *ioPointer, 0) != CUDA_SUCCESS)
        device = 0;
    *ioPointer = reinterpret_cast<void*>(device);
}

} // namespace KR
