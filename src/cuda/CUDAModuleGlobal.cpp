/*
 * Answers two questions through the CUDA driver: where a module's global lies in device memory,
 * and which allocation holds an address. Both leave early with an empty answer when the device is
 * absent, belongs to another framework or the driver table lacks the entry. The device form of the
 * allocation query only supplies the context handle; the other form does the work and compares
 * owners.
 */
#include "cuda/CUDAModuleGlobal.h"

#include "cuda/CUDADriverApi.h"

#include <cstdint>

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
    // The driver call needs the device's context current on the calling thread.
    inDevice->MakeContextCurrent();
    CUdeviceptr address = 0;
    std::size_t bytes = 0;
    if (CUDADriverAPI.cuModuleGetGlobal(&address, &bytes, module, inGlobalName) != CUDA_SUCCESS)
        return 0;
    if (outBytes)
        *outBytes = bytes;
    return address;
}

CUDAAllocation FindCUDAAllocation(DevicePtr const& inDevice, void const* inAddress)
{
    if (!inDevice || inDevice->mFramework != kDeviceFramework_CUDA)
        return {};
    return FindCUDAAllocation(inDevice->GetContextHandle(), inAddress);
}

CUDAAllocation FindCUDAAllocation(void* inContext, void const* inAddress)
{
    if (!CUDADriverAPI.cuMemGetAddressRange)
        return {};
    auto const address = static_cast<CUdeviceptr>(reinterpret_cast<std::uintptr_t>(inAddress));
    CUdeviceptr base = 0;
    std::size_t bytes = 0;
    CUresult const found = CUDADriverAPI.cuMemGetAddressRange(&base, &bytes, address);
    // Under unified addressing every context's memory has an address: the context that allocated it tells
    // whether it is this device's.
    if (found == CUDA_SUCCESS) {
        CUcontext owner = nullptr;
        if (CUDADriverAPI.cuPointerGetAttribute &&
            CUDADriverAPI.cuPointerGetAttribute(&owner, CU_POINTER_ATTRIBUTE_CONTEXT, address) == CUDA_SUCCESS &&
            static_cast<void*>(owner) != inContext)
            return {CUDAAllocation::kOther, base, bytes};
        return {CUDAAllocation::kFound, base, bytes};
    }
    // Only these two codes mean that the address is not known as device memory. Another error says
    // nothing about the address, so the kind stays kUnknown.
    if (found != CUDA_ERROR_NOT_FOUND && found != CUDA_ERROR_INVALID_VALUE)
        return {};
    // Only the result code counts: success marks the address as page-locked host memory, and the
    // mapped address is dropped.
    CUdeviceptr mapped = 0;
    if (CUDADriverAPI.cuMemHostGetDevicePointer &&
        CUDADriverAPI.cuMemHostGetDevicePointer(&mapped, const_cast<void*>(inAddress), 0) == CUDA_SUCCESS)
        return {CUDAAllocation::kHost};
    return {CUDAAllocation::kNone};
}

} // namespace KR
