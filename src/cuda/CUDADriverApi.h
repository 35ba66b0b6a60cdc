/*
 * Declares enough of the CUDA driver interface to call it through function pointers found at run
 * time. The entries are written once, as lists that take a macro, and those lists serve two uses:
 * CUDADriverEntries expands them into typed members, and the loader expands them into lookups by
 * the same names. An entry added to a group therefore appears in both places. The enumerations and
 * structures cross a binary boundary, so their values, field order and field types must stay as
 * the driver expects them.
 */
#pragma once
// The CUDA driver's interface as the library calls it: handle types, constants and descriptors with the
// driver's published values and layouts, and one process-wide table of entry points, KR::CUDADriverAPI,
// that LoadCUDADriverAPI fills by name from "nvcuda.dll". The library never links the driver and reads
// no header of it; every CUDA call of every subsystem goes through this table.
//
// An entry that the driver exports both plainly and with "_v2" holds whichever of the two the loader chose
// for the requested interface version; it is typed with the current (64-bit) signature.

#include <cstddef>

// Declared at global scope, where the Direct3D headers define these types; inside the namespace
// they would be different, unrelated types.
struct IDXGIAdapter;
struct ID3D11Device;
struct ID3D11Resource;

#if defined(_WIN32)
// The convention is part of each pointer's type. On 32-bit Windows caller and driver must agree on
// who clears the stack; 64-bit Windows ignores the keyword.
#define KR_CUDA_CALL __stdcall
#else
#define KR_CUDA_CALL
#endif

namespace KR {

using CUresult = int;
using CUdevice = int;
using CUdeviceptr = unsigned long long;
using CUcontext = struct CUctx_st*;
using CUmodule = struct CUmod_st*;
using CUfunction = struct CUfunc_st*;
using CUarray = struct CUarray_st*;
using CUmipmappedArray = struct CUmipmappedArray_st*;
using CUtexref = struct CUtexref_st*;
using CUsurfref = struct CUsurfref_st*;
using CUevent = struct CUevent_st*;
using CUstream = struct CUstream_st*;
using CUgraphicsResource = struct CUgraphicsResource_st*;
using CUexternalMemory = struct CUextMemory_st*;
using CUexternalSemaphore = struct CUextSemaphore_st*;
using CUstreamCallback = void(KR_CUDA_CALL*)(CUstream inStream, CUresult inStatus, void* inUserData);

// Descriptors of calls the library resolves but never makes: only pointers to them are passed.
struct CUdevprop;
struct CUuuid;
// Left incomplete, so code that wants to fill one of these descriptors must first supply its full
// layout.
struct CUDA_EXTERNAL_MEMORY_HANDLE_DESC;
struct CUDA_EXTERNAL_MEMORY_BUFFER_DESC;
struct CUDA_EXTERNAL_MEMORY_MIPMAPPED_ARRAY_DESC;
struct CUDA_EXTERNAL_SEMAPHORE_HANDLE_DESC;
struct CUDA_EXTERNAL_SEMAPHORE_SIGNAL_PARAMS;
struct CUDA_EXTERNAL_SEMAPHORE_WAIT_PARAMS;

// Being zero, it lets a result be tested directly, as the loader does with the result of cuInit.
inline constexpr CUresult CUDA_SUCCESS = 0;
// Concerns an argument of the call itself, such as a null output pointer or a size out of range.
inline constexpr CUresult CUDA_ERROR_INVALID_VALUE = 1;
// The context stays usable after this failure, so a smaller request, or the same one after memory
// was freed, can still succeed.
inline constexpr CUresult CUDA_ERROR_OUT_OF_MEMORY = 2;
// Typical of a thread that has no context bound. Binding is per thread, so a context created on
// one thread has to be made current on another before use there, which MakeContextCurrent does.
inline constexpr CUresult CUDA_ERROR_INVALID_CONTEXT = 201;
// Points at a resource handle, for example a stream or event that was already destroyed, rather
// than at an ordinary argument.
inline constexpr CUresult CUDA_ERROR_INVALID_HANDLE = 400;
// The answer to a lookup by name, such as cuModuleGetFunction, when the module defines no such
// symbol.
inline constexpr CUresult CUDA_ERROR_NOT_FOUND = 500;
// Not a failure: cuEventQuery and cuStreamQuery give it while work is still running, so polling
// code must tell it from the other nonzero results.
inline constexpr CUresult CUDA_ERROR_NOT_READY = 600;
// The modules, streams and memory made in a context go with it, so their handles are of no more
// use after this result.
inline constexpr CUresult CUDA_ERROR_CONTEXT_IS_DESTROYED = 709;
// Also the loader's own result for a missing library or entry, so a 999 from LoadCUDADriverAPI
// need not come from the driver.
inline constexpr CUresult CUDA_ERROR_UNKNOWN = 999;

// The fixed int base keeps the argument the size the driver reads. The numbering has gaps because
// just some attributes are listed, so a new one needs its explicit value.
enum CUdevice_attribute : int {
    // Applies to the start address of linear memory bound to a texture. For an address off this
    // boundary, cuTexRefSetAddress hands back the distance through ByteOffset, and the kernel has
    // to add it when fetching.
    CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT = 14,
    // Discovery stores this count in mComputeUnits.
    CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT = 16,
    // Nonzero for a GPU that shares the host's memory; discovery reduces it to a bool.
    CU_DEVICE_ATTRIBUTE_INTEGRATED = 18,
    // A nonzero answer makes CreateContext skip the search for a shared OpenGL context.
    CU_DEVICE_ATTRIBUTE_TCC_DRIVER = 35,
    // Applies to the distance between the rows of a 2D texture over linear memory, whereas the
    // texture alignment above applies to its start address.
    CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT = 51,
};

enum CUfunction_attribute : int {
    // Depends on the registers and shared memory of the compiled kernel, so it is asked for each
    // function and can lie below the device's general limit.
    CU_FUNC_ATTRIBUTE_MAX_THREADS_PER_BLOCK = 0,
};

// A wish rather than an order: the driver may pick another split when a kernel cannot run with the
// preferred one, and devices with a fixed split ignore it.
enum CUfunc_cache : int {
    // States no preference for the function, so the setting of the context applies.
    CU_FUNC_CACHE_PREFER_NONE = 0,
    // Favours kernels that keep much data in shared memory, at the price of a smaller L1 cache.
    CU_FUNC_CACHE_PREFER_SHARED = 1,
    // The reverse trade: more cache for scattered global reads, less room for shared memory.
    CU_FUNC_CACHE_PREFER_L1 = 2,
    CU_FUNC_CACHE_PREFER_EQUAL = 3,
};

enum CUpointer_attribute : int {
    // The answer is a CUcontext, written through the untyped data pointer of
    // cuPointerGetAttribute, so the caller must pass the address of a variable of that type.
    CU_POINTER_ATTRIBUTE_CONTEXT = 1,
};

enum CUlimit : int {
    // Counted in bytes for each GPU thread, so the memory set aside grows with the number of
    // threads the device can run at once, and a modest increase can cost a lot.
    CU_LIMIT_STACK_SIZE = 0,
};

enum CUjit_option : int {
    // Its number is stored in the void* slot of optionValues itself, converted to a pointer, and
    // not behind a pointer.
    CU_JIT_MAX_REGISTERS = 0,
};

enum CUGLDeviceList : int {
    // Asks for every CUDA device of the current OpenGL context, not just those rendering a
    // particular frame, so SharesCurrentOpenGLContext can search the full list.
    CU_GL_DEVICE_LIST_ALL = 1,
};

// Tells the driver which address field of a copy descriptor to read on that side: Host, Device or
// Array. The remaining two are ignored.
enum CUmemorytype : int {
    CU_MEMORYTYPE_HOST = 1,
    CU_MEMORYTYPE_DEVICE = 2,
    // An array has an opaque layout without address or pitch, so a copy names it by its handle and
    // gives positions inside it.
    CU_MEMORYTYPE_ARRAY = 3,
};

// Describes a single channel. The size of an element is this size times the channel count:
// CU_AD_FORMAT_FLOAT with 4 channels takes 4 x 4 = 16 bytes.
enum CUarray_format : int {
    CU_AD_FORMAT_UNSIGNED_INT8 = 0x01,
    CU_AD_FORMAT_UNSIGNED_INT16 = 0x02,
    CU_AD_FORMAT_UNSIGNED_INT32 = 0x03,
    // Two bytes for each channel, like the 16-bit integer format, but fetched as floating point.
    CU_AD_FORMAT_HALF = 0x10,
    CU_AD_FORMAT_FLOAT = 0x20,
};

// Set for one dimension at a time through the dim argument of cuTexRefSetAddressMode, so a 2D
// texture needs two calls.
enum CUaddress_mode : int {
    // Takes effect only with normalised coordinates, where 1.25 reads the same place as 0.25; with
    // texel coordinates the driver clamps instead.
    CU_TR_ADDRESS_MODE_WRAP = 0,
    // Repeats the edge texel: in a row of 256 texels, index 300 reads texel 255.
    CU_TR_ADDRESS_MODE_CLAMP = 1,
    // Needs normalised coordinates as well; 1.25 is reflected to 0.75.
    CU_TR_ADDRESS_MODE_MIRROR = 2,
    // Reads outside the texture give the border value and not the nearest edge texel.
    CU_TR_ADDRESS_MODE_BORDER = 3,
};

enum CUfilter_mode : int {
    CU_TR_FILTER_MODE_POINT = 0,
    // Blends neighbouring texels, which needs fetches that return floating point; integer texels
    // qualify only when they are read as normalised floats.
    CU_TR_FILTER_MODE_LINEAR = 1,
};

// CreateContext passes this, so a host thread waiting for the GPU gives up its time slice instead
// of spinning through it. Other threads gain, while the wait may end a little later.
inline constexpr unsigned CU_CTX_SCHED_YIELD = 0x02;
// The flag that cuTexRefSetArray expects: the texture reference takes over the format of the array
// bound to it.
inline constexpr unsigned CU_TRSA_OVERRIDE_FORMAT = 0x01;
// Has to be in Flags when the array is created, since it cannot be added later; without it the
// array cannot be bound to a surface reference.
inline constexpr unsigned CUDA_ARRAY3D_SURFACE_LDST = 0x02;

// Filled by the caller for cuArrayCreate and by the driver for cuArrayGetDescriptor, so the layout
// matters in both directions.
struct CUDA_ARRAY_DESCRIPTOR {
    // Counted in elements, unlike the byte widths of the copy descriptors.
    std::size_t Width;
    // A height of 0 makes a one-dimensional array.
    std::size_t Height;
    CUarray_format Format;
    // Takes 1, 2 or 4; three-channel data has to be widened to four before it goes into an array.
    unsigned int NumChannels;
};

// Differs from the 2D descriptor in Depth and Flags. A 2D array that needs a creation flag is also
// made through this one, as the plain descriptor has nowhere to put it.
struct CUDA_ARRAY3D_DESCRIPTOR {
    std::size_t Width;
    std::size_t Height;
    // A depth of 0 makes a 2D array, and height and depth both 0 a one-dimensional one.
    std::size_t Depth;
    CUarray_format Format;
    unsigned int NumChannels;
    unsigned int Flags;
};

// Moves Height rows of WidthInBytes bytes between two sides described alike. In linear memory the
// source starts at base + srcY x srcPitch + srcXInBytes: a pitch of 512, row 2 and 16 bytes make
// an offset of 1040. Clear the structure before filling it, so that no unused field holds a stray
// value.
struct CUDA_MEMCPY2D {
    // Given in bytes for arrays too, where it must be a multiple of the element size.
    std::size_t srcXInBytes;
    std::size_t srcY;
    CUmemorytype srcMemoryType;
    void const* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    // Bytes from one row to the next, padding included. It has no meaning for an array source.
    std::size_t srcPitch;
    std::size_t dstXInBytes;
    std::size_t dstY;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    std::size_t dstPitch;
    // In bytes: 100 texels of four float channels are 100 x 16 = 1600.
    std::size_t WidthInBytes;
    std::size_t Height;
};

// Adds slices to the 2D copy. The linear offset is (srcZ x srcHeight + srcY) x srcPitch +
// srcXInBytes: slice 2, row 3 and 8 bytes, with 64 rows of 256 bytes to a slice, give 131 x 256 +
// 8 = 33544.
struct CUDA_MEMCPY3D {
    std::size_t srcXInBytes;
    std::size_t srcY;
    std::size_t srcZ;
    // Must be 0, and dstLOD likewise; a mipmap level is copied by naming that level's own array.
    std::size_t srcLOD;
    CUmemorytype srcMemoryType;
    void const* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    // Must be null, like reserved1; both hold places in the layout and cannot be removed.
    void* reserved0;
    std::size_t srcPitch;
    // Rows from one slice to the next in memory, which can exceed the copied Height when only part
    // of a slice is taken.
    std::size_t srcHeight;
    std::size_t dstXInBytes;
    std::size_t dstY;
    std::size_t dstZ;
    std::size_t dstLOD;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    void* reserved1;
    std::size_t dstPitch;
    std::size_t dstHeight;
    std::size_t WidthInBytes;
    std::size_t Height;
    // Counts slices, so a flat copy needs 1 here; a cleared structure left at 0 copies nothing.
    std::size_t Depth;
};

using GLuint = unsigned int;
using GLenum = unsigned int;

// The entry points by loading group, each X(name, parameter list). The loader resolves each group in the
// order written.
// clang-format off
#define KR_CUDA_BASE_ENTRIES(X) \
    X(cuDeviceGet, (CUdevice* device, int ordinal)) \
    X(cuDeviceGetCount, (int* count)) \
    X(cuDeviceGetName, (char* name, int len, CUdevice dev)) \
    X(cuDeviceComputeCapability, (int* major, int* minor, CUdevice dev)) \
    X(cuDeviceGetProperties, (CUdevprop* prop, CUdevice dev)) \
    X(cuDeviceGetAttribute, (int* pi, CUdevice_attribute attrib, CUdevice dev)) \
    X(cuCtxDestroy, (CUcontext ctx)) \
    X(cuCtxAttach, (CUcontext* pctx, unsigned int flags)) \
    X(cuCtxDetach, (CUcontext ctx)) \
    X(cuCtxPushCurrent, (CUcontext ctx)) \
    X(cuCtxPopCurrent, (CUcontext* pctx)) \
    X(cuCtxGetDevice, (CUdevice* device)) \
    X(cuCtxSynchronize, ()) \
    X(cuModuleLoad, (CUmodule* module, char const* fname)) \
    X(cuModuleLoadData, (CUmodule* module, void const* image)) \
    X(cuModuleUnload, (CUmodule hmod)) \
    X(cuModuleGetFunction, (CUfunction* hfunc, CUmodule hmod, char const* name)) \
    X(cuModuleGetTexRef, (CUtexref* pTexRef, CUmodule hmod, char const* name)) \
    X(cuMemFreeHost, (void* p)) \
    X(cuMemHostAlloc, (void** pp, std::size_t bytesize, unsigned int Flags)) \
    X(cuFuncSetBlockShape, (CUfunction hfunc, int x, int y, int z)) \
    X(cuFuncSetSharedSize, (CUfunction hfunc, unsigned int bytes)) \
    X(cuFuncGetAttribute, (int* pi, CUfunction_attribute attrib, CUfunction hfunc)) \
    X(cuArrayDestroy, (CUarray hArray)) \
    X(cuTexRefCreate, (CUtexref* pTexRef)) \
    X(cuTexRefDestroy, (CUtexref hTexRef)) \
    X(cuTexRefSetArray, (CUtexref hTexRef, CUarray hArray, unsigned int Flags)) \
    X(cuTexRefSetFormat, (CUtexref hTexRef, CUarray_format fmt, int NumPackedComponents)) \
    X(cuTexRefSetAddressMode, (CUtexref hTexRef, int dim, CUaddress_mode am)) \
    X(cuTexRefSetFilterMode, (CUtexref hTexRef, CUfilter_mode fm)) \
    X(cuTexRefSetFlags, (CUtexref hTexRef, unsigned int Flags)) \
    X(cuTexRefGetArray, (CUarray* phArray, CUtexref hTexRef)) \
    X(cuTexRefGetAddressMode, (CUaddress_mode* pam, CUtexref hTexRef, int dim)) \
    X(cuTexRefGetFilterMode, (CUfilter_mode* pfm, CUtexref hTexRef)) \
    X(cuTexRefGetFormat, (CUarray_format* pFormat, int* pNumChannels, CUtexref hTexRef)) \
    X(cuTexRefGetFlags, (unsigned int* pFlags, CUtexref hTexRef)) \
    X(cuParamSetSize, (CUfunction hfunc, unsigned int numbytes)) \
    X(cuParamSeti, (CUfunction hfunc, int offset, unsigned int value)) \
    X(cuParamSetf, (CUfunction hfunc, int offset, float value)) \
    X(cuParamSetv, (CUfunction hfunc, int offset, void* ptr, unsigned int numbytes)) \
    X(cuParamSetTexRef, (CUfunction hfunc, int texunit, CUtexref hTexRef)) \
    X(cuLaunch, (CUfunction f)) \
    X(cuLaunchGrid, (CUfunction f, int grid_width, int grid_height)) \
    X(cuLaunchGridAsync, (CUfunction f, int grid_width, int grid_height, CUstream hStream)) \
    X(cuEventCreate, (CUevent* phEvent, unsigned int Flags)) \
    X(cuEventRecord, (CUevent hEvent, CUstream hStream)) \
    X(cuEventQuery, (CUevent hEvent)) \
    X(cuEventSynchronize, (CUevent hEvent)) \
    X(cuEventDestroy, (CUevent hEvent)) \
    X(cuEventElapsedTime, (float* pMilliseconds, CUevent hStart, CUevent hEnd)) \
    X(cuStreamCreate, (CUstream* phStream, unsigned int Flags)) \
    X(cuStreamWaitEvent, (CUstream hStream, CUevent hEvent, unsigned int Flags)) \
    X(cuStreamAddCallback, (CUstream hStream, CUstreamCallback callback, void* userData, unsigned int flags)) \
    X(cuStreamQuery, (CUstream hStream)) \
    X(cuStreamSynchronize, (CUstream hStream)) \
    X(cuStreamDestroy, (CUstream hStream))

// Interface version 10000 and later.
#define KR_CUDA_EXTERNAL_ENTRIES(X) \
    X(cuDeviceGetLuid, (char* luid, unsigned int* deviceNodeMask, CUdevice dev)) \
    X(cuDestroyExternalMemory, (CUexternalMemory extMem)) \
    X(cuDestroyExternalSemaphore, (CUexternalSemaphore extSem)) \
    X(cuExternalMemoryGetMappedBuffer, \
      (CUdeviceptr* devPtr, CUexternalMemory extMem, CUDA_EXTERNAL_MEMORY_BUFFER_DESC const* bufferDesc)) \
    X(cuExternalMemoryGetMappedMipmappedArray, (CUmipmappedArray* mipmap, CUexternalMemory extMem, \
                                                CUDA_EXTERNAL_MEMORY_MIPMAPPED_ARRAY_DESC const* mipmapDesc)) \
    X(cuImportExternalMemory, (CUexternalMemory* extMem_out, CUDA_EXTERNAL_MEMORY_HANDLE_DESC const* memHandleDesc)) \
    X(cuImportExternalSemaphore, \
      (CUexternalSemaphore* extSem_out, CUDA_EXTERNAL_SEMAPHORE_HANDLE_DESC const* semHandleDesc)) \
    X(cuSignalExternalSemaphoresAsync, (CUexternalSemaphore const* extSemArray, \
                                        CUDA_EXTERNAL_SEMAPHORE_SIGNAL_PARAMS const* paramsArray, \
                                        unsigned int numExtSems, CUstream stream)) \
    X(cuWaitExternalSemaphoresAsync, (CUexternalSemaphore const* extSemArray, \
                                      CUDA_EXTERNAL_SEMAPHORE_WAIT_PARAMS const* paramsArray, \
                                      unsigned int numExtSems, CUstream stream))

// Interface version 4000 and later: these replace the base group's entries of the same names.
#define KR_CUDA_DESTROY_V2_ENTRIES(X) \
    X(cuCtxDestroy) \
    X(cuCtxPopCurrent) \
    X(cuCtxPushCurrent) \
    X(cuStreamDestroy) \
    X(cuEventDestroy)

// Plain below interface version 3020, "_v2" from it on.
#define KR_CUDA_SIZED_ENTRIES(X) \
    X(cuDeviceTotalMem, (std::size_t* bytes, CUdevice dev)) \
    X(cuCtxCreate, (CUcontext* pctx, unsigned int flags, CUdevice dev)) \
    X(cuModuleGetGlobal, (CUdeviceptr* dptr, std::size_t* bytes, CUmodule hmod, char const* name)) \
    X(cuMemGetInfo, (std::size_t* free, std::size_t* total)) \
    X(cuMemAlloc, (CUdeviceptr* dptr, std::size_t bytesize)) \
    X(cuMemAllocPitch, (CUdeviceptr* dptr, std::size_t* pPitch, std::size_t WidthInBytes, std::size_t Height, \
                        unsigned int ElementSizeBytes)) \
    X(cuMemFree, (CUdeviceptr dptr)) \
    X(cuMemGetAddressRange, (CUdeviceptr* pbase, std::size_t* psize, CUdeviceptr dptr)) \
    X(cuMemAllocHost, (void** pp, std::size_t bytesize)) \
    X(cuMemHostGetDevicePointer, (CUdeviceptr* pdptr, void* p, unsigned int Flags)) \
    X(cuMemcpyHtoD, (CUdeviceptr dstDevice, void const* srcHost, std::size_t ByteCount)) \
    X(cuMemcpyDtoH, (void* dstHost, CUdeviceptr srcDevice, std::size_t ByteCount)) \
    X(cuMemcpyDtoD, (CUdeviceptr dstDevice, CUdeviceptr srcDevice, std::size_t ByteCount)) \
    X(cuMemcpyDtoA, (CUarray dstArray, std::size_t dstOffset, CUdeviceptr srcDevice, std::size_t ByteCount)) \
    X(cuMemcpyAtoD, (CUdeviceptr dstDevice, CUarray srcArray, std::size_t srcOffset, std::size_t ByteCount)) \
    X(cuMemcpyHtoA, (CUarray dstArray, std::size_t dstOffset, void const* srcHost, std::size_t ByteCount)) \
    X(cuMemcpyAtoH, (void* dstHost, CUarray srcArray, std::size_t srcOffset, std::size_t ByteCount)) \
    X(cuMemcpyAtoA, \
      (CUarray dstArray, std::size_t dstOffset, CUarray srcArray, std::size_t srcOffset, std::size_t ByteCount)) \
    X(cuMemcpy2D, (CUDA_MEMCPY2D const* pCopy)) \
    X(cuMemcpy2DUnaligned, (CUDA_MEMCPY2D const* pCopy)) \
    X(cuMemcpy3D, (CUDA_MEMCPY3D const* pCopy)) \
    X(cuMemcpyHtoDAsync, (CUdeviceptr dstDevice, void const* srcHost, std::size_t ByteCount, CUstream hStream)) \
    X(cuMemcpyDtoHAsync, (void* dstHost, CUdeviceptr srcDevice, std::size_t ByteCount, CUstream hStream)) \
    X(cuMemcpyHtoAAsync, \
      (CUarray dstArray, std::size_t dstOffset, void const* srcHost, std::size_t ByteCount, CUstream hStream)) \
    X(cuMemcpyAtoHAsync, \
      (void* dstHost, CUarray srcArray, std::size_t srcOffset, std::size_t ByteCount, CUstream hStream)) \
    X(cuMemcpy2DAsync, (CUDA_MEMCPY2D const* pCopy, CUstream hStream)) \
    X(cuMemcpy3DAsync, (CUDA_MEMCPY3D const* pCopy, CUstream hStream)) \
    X(cuMemsetD8, (CUdeviceptr dstDevice, unsigned char uc, std::size_t N)) \
    X(cuMemsetD16, (CUdeviceptr dstDevice, unsigned short us, std::size_t N)) \
    X(cuMemsetD32, (CUdeviceptr dstDevice, unsigned int ui, std::size_t N)) \
    X(cuMemsetD2D8, \
      (CUdeviceptr dstDevice, std::size_t dstPitch, unsigned char uc, std::size_t Width, std::size_t Height)) \
    X(cuMemsetD2D16, \
      (CUdeviceptr dstDevice, std::size_t dstPitch, unsigned short us, std::size_t Width, std::size_t Height)) \
    X(cuMemsetD2D32, \
      (CUdeviceptr dstDevice, std::size_t dstPitch, unsigned int ui, std::size_t Width, std::size_t Height)) \
    X(cuArrayCreate, (CUarray* pHandle, CUDA_ARRAY_DESCRIPTOR const* pAllocateArray)) \
    X(cuArrayGetDescriptor, (CUDA_ARRAY_DESCRIPTOR* pArrayDescriptor, CUarray hArray)) \
    X(cuArray3DCreate, (CUarray* pHandle, CUDA_ARRAY3D_DESCRIPTOR const* pAllocateArray)) \
    X(cuArray3DGetDescriptor, (CUDA_ARRAY3D_DESCRIPTOR* pArrayDescriptor, CUarray hArray)) \
    X(cuTexRefSetAddress, (std::size_t* ByteOffset, CUtexref hTexRef, CUdeviceptr dptr, std::size_t bytes)) \
    X(cuTexRefSetAddress2D, \
      (CUtexref hTexRef, CUDA_ARRAY_DESCRIPTOR const* desc, CUdeviceptr dptr, std::size_t Pitch)) \
    X(cuTexRefGetAddress, (CUdeviceptr* pdptr, CUtexref hTexRef))

// Driver version 2010 and later; the OpenGL entries are optional off Windows.
#define KR_CUDA_2010_ENTRIES(X, INTEROP) \
    X(cuModuleLoadDataEx, (CUmodule* module, void const* image, unsigned int numOptions, CUjit_option* options, \
                           void** optionValues)) \
    X(cuModuleLoadFatBinary, (CUmodule* module, void const* fatCubin)) \
    INTEROP(cuGraphicsGLRegisterBuffer, (CUgraphicsResource* pCudaResource, GLuint buffer, unsigned int Flags)) \
    INTEROP(cuGraphicsGLRegisterImage, \
            (CUgraphicsResource* pCudaResource, GLuint image, GLenum target, unsigned int Flags)) \
    INTEROP(cuGLGetDevices, (unsigned int* pCudaDeviceCount, CUdevice* pCudaDevices, unsigned int cudaDeviceCount, \
                             CUGLDeviceList deviceList))

// Driver version 2030 and later.
#define KR_CUDA_2030_ENTRIES(X) \
    X(cuMemHostGetFlags, (unsigned int* pFlags, void* p))

// Driver version 3000 and later; the Direct3D 11 entries are optional off Windows. The mapped pointer is
// resolved apart, like a sized entry.
#define KR_CUDA_3000_ENTRIES(X, INTEROP) \
    X(cuMemcpyDtoDAsync, (CUdeviceptr dstDevice, CUdeviceptr srcDevice, std::size_t ByteCount, CUstream hStream)) \
    X(cuFuncSetCacheConfig, (CUfunction hfunc, CUfunc_cache config)) \
    INTEROP(cuD3D11GetDevice, (CUdevice* pCudaDevice, IDXGIAdapter* pAdapter)) \
    INTEROP(cuD3D11CtxCreate, (CUcontext* pCtx, CUdevice* pCudaDevice, unsigned int Flags, ID3D11Device* pD3DDevice)) \
    INTEROP(cuGraphicsD3D11RegisterResource, \
            (CUgraphicsResource* pCudaResource, ID3D11Resource* pD3DResource, unsigned int Flags)) \
    X(cuGraphicsUnregisterResource, (CUgraphicsResource resource)) \
    X(cuGraphicsSubResourceGetMappedArray, \
      (CUarray* pArray, CUgraphicsResource resource, unsigned int arrayIndex, unsigned int mipLevel))

// Separate from the group above because the loader resolves cuGraphicsResourceGetMappedPointer
// between the two, with the suffix of the sized entries. Both groups share the threshold of driver
// version 3000.
#define KR_CUDA_3000_LATER_ENTRIES(X) \
    X(cuGraphicsResourceSetMapFlags, (CUgraphicsResource resource, unsigned int flags)) \
    X(cuGraphicsMapResources, (unsigned int count, CUgraphicsResource* resources, CUstream hStream)) \
    X(cuGraphicsUnmapResources, (unsigned int count, CUgraphicsResource* resources, CUstream hStream)) \
    X(cuGetExportTable, (void const** ppExportTable, CUuuid const* pExportTableId))

// Driver version 3010 and later.
#define KR_CUDA_3010_ENTRIES(X) \
    X(cuModuleGetSurfRef, (CUsurfref* pSurfRef, CUmodule hmod, char const* name)) \
    X(cuSurfRefSetArray, (CUsurfref hSurfRef, CUarray hArray, unsigned int Flags)) \
    X(cuSurfRefGetArray, (CUarray* phArray, CUsurfref hSurfRef)) \
    X(cuCtxSetLimit, (CUlimit limit, std::size_t value)) \
    X(cuCtxGetLimit, (std::size_t* pvalue, CUlimit limit))

// Driver version 4000 and later.
#define KR_CUDA_4000_ENTRIES(X) \
    X(cuCtxSetCurrent, (CUcontext ctx)) \
    X(cuCtxGetCurrent, (CUcontext* pctx)) \
    X(cuPointerGetAttribute, (void* data, CUpointer_attribute attribute, CUdeviceptr ptr)) \
    X(cuMemHostRegister, (void* p, std::size_t bytesize, unsigned int Flags)) \
    X(cuMemHostUnregister, (void* p)) \
    X(cuMemcpy, (CUdeviceptr dst, CUdeviceptr src, std::size_t ByteCount)) \
    X(cuMemcpyPeer, (CUdeviceptr dstDevice, CUcontext dstContext, CUdeviceptr srcDevice, CUcontext srcContext, \
                     std::size_t ByteCount)) \
    X(cuLaunchKernel, (CUfunction f, unsigned int gridDimX, unsigned int gridDimY, unsigned int gridDimZ, \
                       unsigned int blockDimX, unsigned int blockDimY, unsigned int blockDimZ, \
                       unsigned int sharedMemBytes, CUstream hStream, void** kernelParams, void** extra))

// Every entry of the table, once.
#define KR_CUDA_ALL_ENTRIES(X) \
    X(cuInit, (unsigned int Flags)) \
    X(cuDriverGetVersion, (int* driverVersion)) \
    KR_CUDA_BASE_ENTRIES(X) \
    KR_CUDA_EXTERNAL_ENTRIES(X) \
    KR_CUDA_SIZED_ENTRIES(X) \
    KR_CUDA_2010_ENTRIES(X, X) \
    KR_CUDA_2030_ENTRIES(X) \
    KR_CUDA_3000_ENTRIES(X, X) \
    X(cuGraphicsResourceGetMappedPointer, (CUdeviceptr* pDevPtr, std::size_t* pSize, CUgraphicsResource resource)) \
    KR_CUDA_3000_LATER_ENTRIES(X) \
    KR_CUDA_3010_ENTRIES(X) \
    KR_CUDA_4000_ENTRIES(X)
// clang-format on

struct CUDADriverEntries {
// The parentheses around each parameter list keep its commas inside one macro argument, and the
// list then serves as the parameters of the pointer type. The initialiser makes an unloaded entry
// null.
#define KR_CUDA_DECLARE_ENTRY(inName, inParameters) CUresult(KR_CUDA_CALL* inName) inParameters = nullptr;
    // The "_v2" destroy group is left out, since its names are already members through the base
    // group and a second declaration would not compile. The interop entries are members on each
    // platform, even where the loader accepts their absence.
    KR_CUDA_ALL_ENTRIES(KR_CUDA_DECLARE_ENTRY)
#undef KR_CUDA_DECLARE_ENTRY
};

// Written only by LoadCUDADriverAPI, inside library initialisation; read without a lock afterwards.
extern CUDADriverEntries CUDADriverAPI;

// Loads "nvcuda.dll" (kept loaded for the process), calls cuInit with inFlags and resolves the table for
// the interface version inRequestedVersion (1000 x major + 10 x minor) and the driver's own version.
// Returns 0, the driver's result when cuInit or cuDriverGetVersion fails, or 999 when the library or a
// required entry is missing; entries resolved before a missing one keep their values.
CUresult LoadCUDADriverAPI(unsigned int inFlags, int inRequestedVersion);

} // namespace KR
