#pragma once
// The CUDA runtime calls that the library and the camera decoder make, over the driver API. The types,
// constants and layouts are the runtime's published ones; a runtime handle is the driver's handle of the
// same object (a cudaArray_t is a CUarray, a cudaStream_t a CUstream).
//
// On its first call the runtime loads "nvcuda.dll" as the library loads it, so a folder given to
// SetDllDirectoryW selects the software driver; without a driver every call fails with
// cudaErrorInsufficientDriver. Every call works in the calling thread's current context. Where a card's
// runtime would make a primary context of its own, this one fails with cudaErrorDeviceUninitialized.
// A failing call also stores its error as the thread's last error, which cudaGetLastError returns and clears.
#include <stddef.h>

#if defined(_WIN32)
#define CUDARTAPI __stdcall
#else
#define CUDARTAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum cudaError {
    cudaSuccess = 0,
    cudaErrorInvalidValue = 1,
    cudaErrorMemoryAllocation = 2,
    cudaErrorInitializationError = 3,
    cudaErrorInvalidDevicePointer = 17,
    cudaErrorInvalidMemcpyDirection = 21,
    cudaErrorInsufficientDriver = 35,
    cudaErrorNoDevice = 100,
    cudaErrorInvalidDevice = 101,
    cudaErrorDeviceUninitialized = 201,
    cudaErrorAlreadyMapped = 208,
    cudaErrorNotMapped = 211,
    cudaErrorInvalidResourceHandle = 400,
    cudaErrorNotReady = 600,
    cudaErrorNotSupported = 801,
    cudaErrorUnknown = 999,
};
typedef enum cudaError cudaError_t;

enum cudaChannelFormatKind {
    cudaChannelFormatKindSigned = 0,
    cudaChannelFormatKindUnsigned = 1,
    cudaChannelFormatKindFloat = 2,
    cudaChannelFormatKindNone = 3,
};

// Bits per channel; a channel of 0 bits is absent.
struct cudaChannelFormatDesc {
    int x;
    int y;
    int z;
    int w;
    enum cudaChannelFormatKind f;
};

// Width in bytes for linear memory, in elements for arrays.
struct cudaExtent {
    size_t width;
    size_t height;
    size_t depth;
};

struct cudaPitchedPtr {
    void* ptr;
    size_t pitch; // bytes
    size_t xsize; // bytes of one row's data
    size_t ysize; // rows of one slice
};

enum cudaMemcpyKind {
    cudaMemcpyHostToHost = 0,
    cudaMemcpyHostToDevice = 1,
    cudaMemcpyDeviceToHost = 2,
    cudaMemcpyDeviceToDevice = 3,
    cudaMemcpyDefault = 4,
};

#define cudaHostAllocDefault 0x00u
#define cudaHostAllocPortable 0x01u
#define cudaHostAllocMapped 0x02u
#define cudaHostAllocWriteCombined 0x04u
#define cudaArrayDefault 0x00u
#define cudaArraySurfaceLoadStore 0x02u

typedef struct cudaArray* cudaArray_t;
typedef struct cudaArray const* cudaArray_const_t;
typedef struct cudaMipmappedArray* cudaMipmappedArray_t;
typedef struct CUstream_st* cudaStream_t;
typedef struct cudaGraphicsResource* cudaGraphicsResource_t;

cudaError_t CUDARTAPI cudaGetDevice(int* device);
cudaError_t CUDARTAPI cudaGetLastError(void);

cudaError_t CUDARTAPI cudaMalloc(void** devPtr, size_t size);
cudaError_t CUDARTAPI cudaMallocPitch(void** devPtr, size_t* pitch, size_t width, size_t height);
cudaError_t CUDARTAPI cudaMalloc3D(struct cudaPitchedPtr* pitchedDevPtr, struct cudaExtent extent);
cudaError_t CUDARTAPI cudaFree(void* devPtr);
cudaError_t CUDARTAPI cudaMallocHost(void** ptr, size_t size);
cudaError_t CUDARTAPI cudaHostAlloc(void** pHost, size_t size, unsigned int flags);
cudaError_t CUDARTAPI cudaFreeHost(void* ptr);
cudaError_t CUDARTAPI cudaMallocArray(cudaArray_t* array, struct cudaChannelFormatDesc const* desc, size_t width,
                                      size_t height, unsigned int flags);
cudaError_t CUDARTAPI cudaMalloc3DArray(cudaArray_t* array, struct cudaChannelFormatDesc const* desc,
                                        struct cudaExtent extent, unsigned int flags);
cudaError_t CUDARTAPI cudaFreeArray(cudaArray_t array);
// The software driver has no mipmapped arrays: allocation reports cudaErrorNotSupported.
cudaError_t CUDARTAPI cudaMallocMipmappedArray(cudaMipmappedArray_t* mipmappedArray,
                                               struct cudaChannelFormatDesc const* desc, struct cudaExtent extent,
                                               unsigned int numLevels, unsigned int flags);
cudaError_t CUDARTAPI cudaFreeMipmappedArray(cudaMipmappedArray_t mipmappedArray);

// Host to device, device to host and device to device; other kinds report cudaErrorInvalidMemcpyDirection.
cudaError_t CUDARTAPI cudaMemcpyAsync(void* dst, void const* src, size_t count, enum cudaMemcpyKind kind,
                                      cudaStream_t stream);
// Synchronous; into device or host memory.
cudaError_t CUDARTAPI cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                            size_t hOffset, size_t width, size_t height, enum cudaMemcpyKind kind);
cudaError_t CUDARTAPI cudaStreamSynchronize(cudaStream_t stream);

#ifdef __cplusplus
}
#endif
