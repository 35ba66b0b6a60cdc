/*
 * Declares the types and numbers that callers and this driver must agree on in binary form; it
 * holds no logic. Handles are pointers to structs that are only named here, so a caller can pass
 * them around but not look inside. Descriptors cross the library boundary by layout alone, and
 * results, flags and attributes by number. Changing a field's order, a field's size or a value
 * therefore breaks callers that are already built, without any error when either side is compiled.
 */
#pragma once
// The driver interface as this driver exports it: handle types, result codes, descriptors and constants,
// with the published values and layouts that callers rely on.
#include <cstddef>
#include <cstdint>

// C linkage keeps the exported names unmangled, so a caller can find them by name, as the runtime
// library does with GetProcAddress. The attribute exports a function even when the build hides
// symbols by default.
#define KORRIN_CUDA_API extern "C" __attribute__((visibility("default")))

using CUresult = int;
using CUdevice = int;
using CUdeviceptr = unsigned long long;
using CUcontext = struct CUctx_st*;
using CUmodule = struct CUmod_st*;
using CUfunction = struct CUfunc_st*;
using CUarray = struct CUarray_st*;
using CUtexref = struct CUtexref_st*;
using CUevent = struct CUevent_st*;
using CUstream = struct CUstream_st*;
using CUgraphicsResource = struct CUgraphicsResource_st*;
using CUstreamCallback = void (*)(CUstream inStream, CUresult inStatus, void* inUserData);

// Callers compare with 0 directly, as the runtime library does after cuInit, so success has to
// stay 0.
inline constexpr CUresult CUDA_SUCCESS = 0;
inline constexpr CUresult CUDA_ERROR_INVALID_VALUE = 1;
inline constexpr CUresult CUDA_ERROR_OUT_OF_MEMORY = 2;
inline constexpr CUresult CUDA_ERROR_NOT_INITIALIZED = 3;
inline constexpr CUresult CUDA_ERROR_NO_DEVICE = 100;
inline constexpr CUresult CUDA_ERROR_INVALID_DEVICE = 101;
inline constexpr CUresult CUDA_ERROR_INVALID_IMAGE = 200;
// The runtime library passes this number on unchanged, where it reads as
// cudaErrorDeviceUninitialized.
inline constexpr CUresult CUDA_ERROR_INVALID_CONTEXT = 201;
inline constexpr CUresult CUDA_ERROR_ALREADY_MAPPED = 208;
inline constexpr CUresult CUDA_ERROR_NOT_MAPPED = 211;
// This result and the next are not among those the runtime library shares, so its callers see them
// as cudaErrorUnknown.
inline constexpr CUresult CUDA_ERROR_NOT_MAPPED_AS_ARRAY = 212;
inline constexpr CUresult CUDA_ERROR_NOT_MAPPED_AS_POINTER = 213;
inline constexpr CUresult CUDA_ERROR_NO_BINARY_FOR_GPU = 209;
inline constexpr CUresult CUDA_ERROR_INVALID_PTX = 218;
inline constexpr CUresult CUDA_ERROR_INVALID_HANDLE = 400;
inline constexpr CUresult CUDA_ERROR_NOT_FOUND = 500;
// A status more than a failure: queries return it while the work is still running.
inline constexpr CUresult CUDA_ERROR_NOT_READY = 600;
inline constexpr CUresult CUDA_ERROR_ILLEGAL_ADDRESS = 700;
inline constexpr CUresult CUDA_ERROR_LAUNCH_OUT_OF_RESOURCES = 701;
inline constexpr CUresult CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED = 712;
inline constexpr CUresult CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED = 713;
inline constexpr CUresult CUDA_ERROR_LAUNCH_FAILED = 719;
inline constexpr CUresult CUDA_ERROR_NOT_PERMITTED = 800;
inline constexpr CUresult CUDA_ERROR_NOT_SUPPORTED = 801;
inline constexpr CUresult CUDA_ERROR_UNKNOWN = 999;

// The fixed underlying type makes this four bytes wide wherever it is a struct field, so the
// layouts below do not depend on the compiler's choice.
enum CUmemorytype : unsigned { CU_MEMORYTYPE_HOST = 1, CU_MEMORYTYPE_DEVICE = 2, CU_MEMORYTYPE_ARRAY = 3 };

// The type of one channel; an element takes that size times NumChannels, so four half-float
// channels make 8 bytes.
enum CUarray_format : unsigned {
    CU_AD_FORMAT_UNSIGNED_INT8 = 0x01,
    CU_AD_FORMAT_UNSIGNED_INT16 = 0x02,
    CU_AD_FORMAT_UNSIGNED_INT32 = 0x03,
    CU_AD_FORMAT_HALF = 0x10,
    CU_AD_FORMAT_FLOAT = 0x20,
};

enum CUaddress_mode : unsigned {
    CU_TR_ADDRESS_MODE_WRAP = 0,
    CU_TR_ADDRESS_MODE_CLAMP = 1,
    CU_TR_ADDRESS_MODE_MIRROR = 2,
    CU_TR_ADDRESS_MODE_BORDER = 3,
};

enum CUfilter_mode : unsigned { CU_TR_FILTER_MODE_POINT = 0, CU_TR_FILTER_MODE_LINEAR = 1 };

// Several separate flag sets share this enum, so equal values are not interchangeable: 0x01 means
// something different for a texture reference, an event, a host allocation and a stream. Flags
// combine only within their own set.
enum : unsigned {
    CU_TRSA_OVERRIDE_FORMAT = 0x01,
    // Without this flag, 8-bit and 16-bit integer texels are read as floats scaled to the unit
    // range, so an 8-bit 255 reads as 1.0.
    CU_TRSF_READ_AS_INTEGER = 0x01,
    // Coordinates then run from 0 to 1 across the texture: in a texture 4 wide, the centre of the
    // first texel is 0.125 instead of 0.5.
    CU_TRSF_NORMALIZED_COORDINATES = 0x02,
    CU_EVENT_BLOCKING_SYNC = 0x01,
    CU_EVENT_DISABLE_TIMING = 0x02,
    CU_MEMHOSTALLOC_PORTABLE = 0x01,
    CU_MEMHOSTALLOC_DEVICEMAP = 0x02,
    CU_MEMHOSTALLOC_WRITECOMBINED = 0x04,
    CU_MEMHOSTREGISTER_PORTABLE = 0x01,
    CU_MEMHOSTREGISTER_DEVICEMAP = 0x02,
    CU_STREAM_NON_BLOCKING = 0x01,
};

enum CUpointer_attribute : int { CU_POINTER_ATTRIBUTE_CONTEXT = 1 };

enum : unsigned {
    CU_GRAPHICS_REGISTER_FLAGS_NONE = 0x00,
    CU_GRAPHICS_REGISTER_FLAGS_READ_ONLY = 0x01,
    CU_GRAPHICS_REGISTER_FLAGS_WRITE_DISCARD = 0x02,
    CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST = 0x04,
    CU_GRAPHICS_REGISTER_FLAGS_TEXTURE_GATHER = 0x08,
};

// A choice and not a set of bits: 0x03 is the next frame's list, not the other two combined.
enum CUd3d11DeviceList : unsigned {
    CU_D3D11_DEVICE_LIST_ALL = 0x01,
    CU_D3D11_DEVICE_LIST_CURRENT_FRAME = 0x02,
    CU_D3D11_DEVICE_LIST_NEXT_FRAME = 0x03,
};

enum CUfunc_cache : unsigned {
    CU_FUNC_CACHE_PREFER_NONE = 0,
    CU_FUNC_CACHE_PREFER_SHARED = 1,
    CU_FUNC_CACHE_PREFER_L1 = 2,
    CU_FUNC_CACHE_PREFER_EQUAL = 3,
};

// Callers pass these numbers to ask for a value, so the gaps in the numbering must stay and a new
// entry needs its published number.
enum CUdevice_attribute : int {
    CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK = 1,
    CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_X = 2,
    CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Y = 3,
    CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Z = 4,
    CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_X = 5,
    CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Y = 6,
    CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Z = 7,
    CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK = 8,
    CU_DEVICE_ATTRIBUTE_TOTAL_CONSTANT_MEMORY = 9,
    CU_DEVICE_ATTRIBUTE_WARP_SIZE = 10,
    CU_DEVICE_ATTRIBUTE_MAX_PITCH = 11,
    CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_BLOCK = 12,
    CU_DEVICE_ATTRIBUTE_CLOCK_RATE = 13,
    CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT = 14,
    CU_DEVICE_ATTRIBUTE_GPU_OVERLAP = 15,
    CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT = 16,
    CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT = 17,
    CU_DEVICE_ATTRIBUTE_INTEGRATED = 18,
    CU_DEVICE_ATTRIBUTE_CAN_MAP_HOST_MEMORY = 19,
    CU_DEVICE_ATTRIBUTE_COMPUTE_MODE = 20,
    CU_DEVICE_ATTRIBUTE_CONCURRENT_KERNELS = 31,
    CU_DEVICE_ATTRIBUTE_TCC_DRIVER = 35,
    CU_DEVICE_ATTRIBUTE_ASYNC_ENGINE_COUNT = 40,
    CU_DEVICE_ATTRIBUTE_UNIFIED_ADDRESSING = 41,
    // Concerns the distance between rows of a texture bound to pitched memory, whereas
    // CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT concerns its base address.
    CU_DEVICE_ATTRIBUTE_TEXTURE_PITCH_ALIGNMENT = 51,
    CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR = 75,
    CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR = 76,
};

// Width and Height count elements, not bytes.
struct CUDA_ARRAY_DESCRIPTOR {
    size_t Width;
    size_t Height;
    CUarray_format Format;
    unsigned NumChannels;
};

// The runtime library declares its own copy of this struct, with Format as a plain int of the same
// four bytes, so both must keep the same field order. A Depth of 0 describes a 2D array, which is
// what cudaMallocArray sends.
struct CUDA_ARRAY3D_DESCRIPTOR {
    size_t Width;
    size_t Height;
    size_t Depth;
    CUarray_format Format;
    unsigned NumChannels;
    unsigned Flags;
};

// Each side's memory type tells which of its host, device and array fields holds the address. The
// runtime library fills its own copy of this struct, so a field moved here has to move there too.
struct CUDA_MEMCPY2D {
    size_t srcXInBytes, srcY;
    CUmemorytype srcMemoryType;
    void const* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    size_t srcPitch;
    size_t dstXInBytes, dstY;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    size_t dstPitch;
    size_t WidthInBytes;
    size_t Height;
};

// Adds slices to the 2D copy: with pitched memory, slice z starts z * srcPitch * srcHeight bytes
// in, so srcHeight is the rows stored per slice, which may exceed the Height copied.
struct CUDA_MEMCPY3D {
    size_t srcXInBytes, srcY, srcZ, srcLOD;
    CUmemorytype srcMemoryType;
    void const* srcHost;
    CUdeviceptr srcDevice;
    CUarray srcArray;
    // Keeps the fields after it at their published offsets, as reserved1 does on the destination
    // side.
    void* reserved0;
    size_t srcPitch, srcHeight;
    size_t dstXInBytes, dstY, dstZ, dstLOD;
    CUmemorytype dstMemoryType;
    void* dstHost;
    CUdeviceptr dstDevice;
    CUarray dstArray;
    void* reserved1;
    size_t dstPitch, dstHeight;
    size_t WidthInBytes, Height, Depth;
};

// Parameter-buffer markers of the launch's extra list.
#define CU_LAUNCH_PARAM_END ((void*)0x00)
// The extra list alternates a marker with its value until CU_LAUNCH_PARAM_END: pointer marker,
// buffer, size marker, address of a size_t, end. The size is passed by address, not as a number
// cast to a pointer.
#define CU_LAUNCH_PARAM_BUFFER_POINTER ((void*)0x01)
#define CU_LAUNCH_PARAM_BUFFER_SIZE ((void*)0x02)
