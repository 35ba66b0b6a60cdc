#pragma once
// The driver entries the runtime calls, resolved by name from "nvcuda.dll" on the first call, and the one
// guard every runtime call runs through.
#include <cuda_runtime_api.h>

#include <cstddef>

struct IDXGIAdapter;
struct ID3D11Resource;

namespace KorrinCudaRuntime {

using CUresult = int;
using CUdevice = int;
using CUdeviceptr = unsigned long long;
using CUcontext = struct CUctx_st*;
using CUarray = struct CUarray_st*;
using CUstream = struct CUstream_st*;
using CUgraphicsResource = struct CUgraphicsResource_st*;

enum CUmemorytype : int { CU_MEMORYTYPE_HOST = 1, CU_MEMORYTYPE_DEVICE = 2, CU_MEMORYTYPE_ARRAY = 3 };

struct CUDA_ARRAY3D_DESCRIPTOR {
    std::size_t Width;
    std::size_t Height;
    std::size_t Depth;
    int Format;
    unsigned int NumChannels;
    unsigned int Flags;
};

struct CUDA_MEMCPY2D {
    std::size_t srcXInBytes;
    std::size_t srcY;
    CUmemorytype srcMemoryType;
    void const* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    std::size_t srcPitch;
    std::size_t dstXInBytes;
    std::size_t dstY;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    std::size_t dstPitch;
    std::size_t WidthInBytes;
    std::size_t Height;
};

// clang-format off
#define KR_RUNTIME_REQUIRED_ENTRIES(X) \
    X(cuInit, "cuInit", (unsigned int flags)) \
    X(cuCtxGetCurrent, "cuCtxGetCurrent", (CUcontext* context)) \
    X(cuCtxGetDevice, "cuCtxGetDevice", (CUdevice* device)) \
    X(cuMemAlloc, "cuMemAlloc_v2", (CUdeviceptr* address, std::size_t bytes)) \
    X(cuMemFree, "cuMemFree_v2", (CUdeviceptr address)) \
    X(cuMemAllocHost, "cuMemAllocHost_v2", (void** address, std::size_t bytes)) \
    X(cuMemHostAlloc, "cuMemHostAlloc", (void** address, std::size_t bytes, unsigned int flags)) \
    X(cuMemFreeHost, "cuMemFreeHost", (void* address)) \
    X(cuArray3DCreate, "cuArray3DCreate_v2", (CUarray* array, CUDA_ARRAY3D_DESCRIPTOR const* descriptor)) \
    X(cuArrayDestroy, "cuArrayDestroy", (CUarray array)) \
    X(cuMemcpyHtoDAsync, "cuMemcpyHtoDAsync_v2", \
      (CUdeviceptr destination, void const* source, std::size_t bytes, CUstream stream)) \
    X(cuMemcpyDtoHAsync, "cuMemcpyDtoHAsync_v2", \
      (void* destination, CUdeviceptr source, std::size_t bytes, CUstream stream)) \
    X(cuMemcpyDtoDAsync, "cuMemcpyDtoDAsync_v2", \
      (CUdeviceptr destination, CUdeviceptr source, std::size_t bytes, CUstream stream)) \
    X(cuMemcpy2D, "cuMemcpy2D_v2", (CUDA_MEMCPY2D const* copy)) \
    X(cuStreamSynchronize, "cuStreamSynchronize", (CUstream stream))

// Direct3D 11 interop, which a driver off Windows may lack.
#define KR_RUNTIME_OPTIONAL_ENTRIES(X) \
    X(cuD3D11GetDevice, "cuD3D11GetDevice", (CUdevice* device, IDXGIAdapter* adapter)) \
    X(cuGraphicsD3D11RegisterResource, "cuGraphicsD3D11RegisterResource", \
      (CUgraphicsResource* resource, ID3D11Resource* d3dResource, unsigned int flags))
// clang-format on

struct DriverEntries {
#define KR_RUNTIME_DECLARE_ENTRY(inName, inExport, inParameters) CUresult(*inName) inParameters = nullptr;
    KR_RUNTIME_REQUIRED_ENTRIES(KR_RUNTIME_DECLARE_ENTRY)
    KR_RUNTIME_OPTIONAL_ENTRIES(KR_RUNTIME_DECLARE_ENTRY)
#undef KR_RUNTIME_DECLARE_ENTRY
};

// The driver's entries, loaded once; null when the driver or one of its required entries is missing.
DriverEntries const* Driver();

// The runtime's error for a driver result.
cudaError_t ToRuntimeError(CUresult inResult);

// Stores a failure as the thread's last error and returns it.
cudaError_t Record(cudaError_t inError);

// Runs inCall with the driver when it is loaded and returns its result, recorded.
template <class Call>
cudaError_t Run(Call&& inCall)
{
    DriverEntries const* const driver = Driver();
    if (!driver)
        return Record(cudaErrorInsufficientDriver);
    return Record(inCall(*driver));
}

inline CUdeviceptr ToDevice(void const* inPointer) { return reinterpret_cast<CUdeviceptr>(inPointer); }

} // namespace KorrinCudaRuntime
