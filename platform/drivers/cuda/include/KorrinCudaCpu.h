#pragma once
// The CPU build of a CUDA module, as the software CUDA driver runs it.
//
// A module's PTX text names its CPU build in a comment line "//! cpu-module: <Name>". The driver loads
// lib<Name>.so from the folder given by KORRIN_CUDA_MODULES, or else from the folder "modules" beside the
// driver library, and calls its one export, `KorrinCudaCpuModule`, once per loaded module. That call
// receives the driver's runtime table (valid until the module is unloaded) and lists the module's kernels.
// Every `.entry` of the PTX text must have a kernel of the same name here.
//
// A kernel entry receives the parameter block laid out as the PTX `.param` list says (each parameter at
// its alignment, in order). The driver runs every block of the grid on one of its pool threads and every
// work item of a block as a fiber of that thread, so the runtime calls below always answer for the work
// item that makes them. Every work item of a block must reach every barrier: a work item that returns
// while others wait at a barrier fails the launch (the driver reports a barrier mismatch). Kernels are C++
// built with exceptions: the driver ends the work items still waiting in a failed block by unwinding them
// from the barrier.
//
// A kernel that describes its parameters has its buffer arguments checked: each must be null or memory that
// the launching context may address (a launch with any other address fails), and every access that the
// kernel makes through CheckAccess must lie inside the allocation that its argument points into, by the
// size the allocation was asked with. A violation fails the launch with CUDA_ERROR_ILLEGAL_ADDRESS and a
// fault text that names the kernel, the argument and the offset.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORRIN_CUDA_CPU_ABI_VERSION 2u
#define KORRIN_CUDA_CPU_MODULE_SYMBOL "KorrinCudaCpuModule"

typedef struct KorrinCudaDim3 {
    uint32_t x, y, z;
} KorrinCudaDim3;

typedef struct KorrinCudaFloat4 {
    float x, y, z, w;
} KorrinCudaFloat4;

// The built-in variables of the work item that asks.
typedef struct KorrinCudaWorkItem {
    KorrinCudaDim3 threadIdx;
    KorrinCudaDim3 blockIdx;
    KorrinCudaDim3 blockDim;
    KorrinCudaDim3 gridDim;
} KorrinCudaWorkItem;

typedef struct KorrinCudaRuntime {
    uint32_t mVersion; // KORRIN_CUDA_CPU_ABI_VERSION of the driver
    // The calling work item's indices and sizes.
    KorrinCudaWorkItem const* (*CurrentWorkItem)(void);
    // The block barrier (__syncthreads): returns once every work item of the block has reached it.
    void (*SyncThreads)(void);
    // The block's dynamic shared memory (extern __shared__), of the size set by cuFuncSetSharedSize or the
    // launch; 16-byte aligned, null when the size is 0.
    void* (*DynamicShared)(void);
    // A static shared array of the block, by the name the kernel declares it under: every work item of a
    // block gets the same zeroed memory of inBytes (16-byte aligned). The same name must ask the same size.
    void* (*StaticShared)(char const* inName, size_t inBytes);
    // A fetch through the module's texture reference inName (`.global .texref`), with the reference's
    // format, address modes, filter mode and flags; coordinates in texels unless the reference normalizes.
    // Integer formats read as values in [0, 1] unless the reference reads as integer. Unused channels are 0.
    KorrinCudaFloat4 (*Fetch)(char const* inTexture, float inX, float inY, float inZ);
    // The driver-owned memory of the module's `.global` or `.const` variable inName.
    void* (*Global)(char const* inName);
    // Checks an access of inBytes at inFirstByte (which may be negative) from inBuffer, the value of one of
    // the kernel's buffer arguments; inWrite is non-zero for a store. Returns when the access lies inside
    // the argument's allocation; otherwise it fails the launch and ends the work item (by unwinding it,
    // as at a barrier of a failed block), so the access is never made.
    void (*CheckAccess)(void const* inBuffer, long long inFirstByte, size_t inBytes, int inWrite);
} KorrinCudaRuntime;

typedef struct KorrinCudaKernel {
    char const* mName;
    void (*mEntry)(void const* inParameters);
    // The parameters in the order of the PTX list, each a kind and a name ended by ';': "B" a buffer (a
    // device address), "V" a value, "T" the unused value of a texture; "BoutImage;VinPitch;" for example.
    // Null when the kernel does not describe them: its arguments and accesses then go unchecked.
    char const* mParameters;
} KorrinCudaKernel;

typedef struct KorrinCudaModuleInfo {
    uint32_t mVersion; // KORRIN_CUDA_CPU_ABI_VERSION the module was built for
    KorrinCudaKernel const* mKernels;
    size_t mKernelCount;
} KorrinCudaModuleInfo;

// The module's export: keeps inRuntime for its kernels and describes itself. Returns 0 when it accepts
// the runtime's version.
typedef int (*KorrinCudaCpuModuleFunction)(KorrinCudaRuntime const* inRuntime, KorrinCudaModuleInfo* outInfo);

#ifdef __cplusplus
}
#endif
