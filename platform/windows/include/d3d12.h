/*
 * Declares the types, interface tables and entry points through which compute work is described,
 * recorded and executed. D3D12CreateDevice gives the device, and the device makes the other
 * objects; a root signature description is first serialized to a blob, which CreateRootSignature
 * turns into the object that a compute pipeline needs. Views are written into descriptor heaps
 * through CPU handles and bound on a command list through GPU handles. A list is recorded, closed
 * and handed to a queue, and a fence signalled on that queue tells the CPU when the work is done.
 * The order of virtual functions and of struct fields is binary interface and must not change.
 */
#pragma once
// Direct3D 12 as far as the library uses it: devices, queues, command lists, fences, descriptor heaps,
// committed resources, root signatures and compute pipelines. Nothing is drawn.
//
// Interfaces are declared in the order of their tables; a slot the library does not call is a
// placeholder that fails with E_NOTIMPL (or does nothing where the real call returns nothing).

#include <basetsd.h>
#include <d3dcommon.h>
#include <dxgicommon.h>
#include <dxgiformat.h>
#include <unknwn.h>

// A plain integer, so an offset into a buffer is added directly: the second 256-byte constant
// block of a buffer lies at its address plus 256.
typedef UINT64 D3D12_GPU_VIRTUAL_ADDRESS;

// As a transition's Subresource, the largest UINT stands for the whole resource rather than for an
// index.
#define D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES 0xffffffff
#define D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND 0xffffffff
// Three bits per output component name the source component, and bit 12 is set so that the mapping
// is never zero: 0 + (1 << 3) + (2 << 6) + (3 << 9) + (1 << 12) = 0x1688, which is red, green,
// blue, alpha unchanged. A zero-filled view description therefore lacks a valid mapping.
#define D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING 0x1688
// Rounding a row up to this pitch is (bytes + 255) / 256 * 256: 400 bytes become 512, and 512 stay
// 512.
#define D3D12_TEXTURE_DATA_PITCH_ALIGNMENT 256
#define D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT 512
#define D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT 256
// Bytes. A committed buffer occupies whole multiples of this, so many tiny buffers cost far more
// memory than one shared buffer with offsets.
#define D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT 65536
#define D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION 16384
// Counted in elements of four 32-bit values, so one constant buffer view reaches at most 4096 * 16
// = 65536 bytes.
#define D3D12_REQ_CONSTANT_BUFFER_ELEMENT_COUNT 4096

// The high hex digit is the major version and the low one the minor, so models compare as numbers:
// 0x60 is above 0x51.
typedef enum D3D_SHADER_MODEL {
    D3D_SHADER_MODEL_5_1 = 0x51,
    D3D_SHADER_MODEL_6_0 = 0x60,
    D3D_SHADER_MODEL_6_1 = 0x61,
    D3D_SHADER_MODEL_6_2 = 0x62,
    D3D_SHADER_MODEL_6_3 = 0x63,
    D3D_SHADER_MODEL_6_4 = 0x64,
    D3D_SHADER_MODEL_6_5 = 0x65,
    D3D_SHADER_MODEL_6_6 = 0x66,
} D3D_SHADER_MODEL;

// The first two names share one value, so a switch cannot have a case for both.
typedef enum D3D_ROOT_SIGNATURE_VERSION {
    D3D_ROOT_SIGNATURE_VERSION_1 = 0x1,
    D3D_ROOT_SIGNATURE_VERSION_1_0 = 0x1,
    D3D_ROOT_SIGNATURE_VERSION_1_1 = 0x2,
} D3D_ROOT_SIGNATURE_VERSION;

// A command list, the allocator behind it and the queue that executes it have to agree on this
// type.
typedef enum D3D12_COMMAND_LIST_TYPE {
    D3D12_COMMAND_LIST_TYPE_DIRECT = 0,
    D3D12_COMMAND_LIST_TYPE_BUNDLE = 1,
    D3D12_COMMAND_LIST_TYPE_COMPUTE = 2,
    D3D12_COMMAND_LIST_TYPE_COPY = 3,
} D3D12_COMMAND_LIST_TYPE;

typedef enum D3D12_COMMAND_QUEUE_FLAGS {
    D3D12_COMMAND_QUEUE_FLAG_NONE = 0,
    D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT = 0x1,
} D3D12_COMMAND_QUEUE_FLAGS;

// The enumerators are passed through the INT field Priority of the queue description, which takes
// them without a cast.
typedef enum D3D12_COMMAND_QUEUE_PRIORITY {
    D3D12_COMMAND_QUEUE_PRIORITY_NORMAL = 0,
    D3D12_COMMAND_QUEUE_PRIORITY_HIGH = 100,
    D3D12_COMMAND_QUEUE_PRIORITY_GLOBAL_REALTIME = 10000,
} D3D12_COMMAND_QUEUE_PRIORITY;

// Zero-filling gives a direct queue of normal priority on the default node; a compute queue has to
// set Type.
typedef struct D3D12_COMMAND_QUEUE_DESC {
    D3D12_COMMAND_LIST_TYPE Type;
    INT Priority;
    D3D12_COMMAND_QUEUE_FLAGS Flags;
    UINT NodeMask;
} D3D12_COMMAND_QUEUE_DESC;

// Default memory is for the GPU, upload memory is written by the CPU, and readback memory is read
// by it. No enumerator is 0, so a zero-filled heap description names no heap type.
typedef enum D3D12_HEAP_TYPE {
    D3D12_HEAP_TYPE_DEFAULT = 1,
    D3D12_HEAP_TYPE_UPLOAD = 2,
    D3D12_HEAP_TYPE_READBACK = 3,
    D3D12_HEAP_TYPE_CUSTOM = 4,
} D3D12_HEAP_TYPE;

typedef enum D3D12_CPU_PAGE_PROPERTY {
    D3D12_CPU_PAGE_PROPERTY_UNKNOWN = 0,
    D3D12_CPU_PAGE_PROPERTY_NOT_AVAILABLE = 1,
    D3D12_CPU_PAGE_PROPERTY_WRITE_COMBINE = 2,
    D3D12_CPU_PAGE_PROPERTY_WRITE_BACK = 3,
} D3D12_CPU_PAGE_PROPERTY;

typedef enum D3D12_MEMORY_POOL {
    D3D12_MEMORY_POOL_UNKNOWN = 0,
    D3D12_MEMORY_POOL_L0 = 1,
    D3D12_MEMORY_POOL_L1 = 2,
} D3D12_MEMORY_POOL;

// The page property and the memory pool are chosen by the caller for a custom heap only; with the
// other three types both stay UNKNOWN. With one GPU node the masks may be 0 or 1.
typedef struct D3D12_HEAP_PROPERTIES {
    D3D12_HEAP_TYPE Type;
    D3D12_CPU_PAGE_PROPERTY CPUPageProperty;
    D3D12_MEMORY_POOL MemoryPoolPreference;
    UINT CreationNodeMask;
    UINT VisibleNodeMask;
} D3D12_HEAP_PROPERTIES;

typedef enum D3D12_HEAP_FLAGS {
    D3D12_HEAP_FLAG_NONE = 0,
} D3D12_HEAP_FLAGS;

typedef enum D3D12_RESOURCE_DIMENSION {
    D3D12_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D12_RESOURCE_DIMENSION_BUFFER = 1,
    D3D12_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D12_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D12_RESOURCE_DIMENSION_TEXTURE3D = 4,
} D3D12_RESOURCE_DIMENSION;

// Buffers require ROW_MAJOR. Textures normally use UNKNOWN, which leaves the texel order to the
// driver, so their contents go through a copy with a placed footprint.
typedef enum D3D12_TEXTURE_LAYOUT {
    D3D12_TEXTURE_LAYOUT_UNKNOWN = 0,
    D3D12_TEXTURE_LAYOUT_ROW_MAJOR = 1,
} D3D12_TEXTURE_LAYOUT;

// Bits to be combined. No operators are declared for them here, so in C++ the result of | is an
// integer and needs a cast back to this type.
typedef enum D3D12_RESOURCE_FLAGS {
    D3D12_RESOURCE_FLAG_NONE = 0,
    D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET = 0x1,
    D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL = 0x2,
    D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS = 0x4,
    D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE = 0x8,
    D3D12_RESOURCE_FLAG_ALLOW_CROSS_ADAPTER = 0x10,
    D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS = 0x20,
} D3D12_RESOURCE_FLAGS;

// Width counts bytes for a buffer and texels for a texture. A buffer of 1000 bytes has Width 1000,
// Height, DepthOrArraySize, MipLevels and sample count 1, an unknown Format and the row-major
// layout. Alignment 0 asks for the default.
typedef struct D3D12_RESOURCE_DESC {
    D3D12_RESOURCE_DIMENSION Dimension;
    UINT64 Alignment;
    UINT64 Width;
    UINT Height;
    UINT16 DepthOrArraySize;
    UINT16 MipLevels;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D12_TEXTURE_LAYOUT Layout;
    D3D12_RESOURCE_FLAGS Flags;
} D3D12_RESOURCE_DESC;

// Read states may be combined with one another, whereas a write state such as UNORDERED_ACCESS or
// COPY_DEST stands alone.
typedef enum D3D12_RESOURCE_STATES {
    D3D12_RESOURCE_STATE_COMMON = 0,
    D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER = 0x1,
    D3D12_RESOURCE_STATE_INDEX_BUFFER = 0x2,
    D3D12_RESOURCE_STATE_RENDER_TARGET = 0x4,
    D3D12_RESOURCE_STATE_UNORDERED_ACCESS = 0x8,
    D3D12_RESOURCE_STATE_DEPTH_WRITE = 0x10,
    D3D12_RESOURCE_STATE_DEPTH_READ = 0x20,
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE = 0x40,
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE = 0x80,
    D3D12_RESOURCE_STATE_STREAM_OUT = 0x100,
    D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT = 0x200,
    D3D12_RESOURCE_STATE_COPY_DEST = 0x400,
    D3D12_RESOURCE_STATE_COPY_SOURCE = 0x800,
    // The union of the read states 0x1, 0x2, 0x40, 0x80, 0x200 and 0x800, which adds up to 0xac3.
    // Resources on an upload heap start in this state and stay in it.
    D3D12_RESOURCE_STATE_GENERIC_READ = 0xac3,
    // Same value as COMMON, so moving between the two is no transition.
    D3D12_RESOURCE_STATE_PRESENT = 0,
} D3D12_RESOURCE_STATES;

// Only its address is passed: the library clears nothing.
typedef struct D3D12_CLEAR_VALUE D3D12_CLEAR_VALUE;

// Byte offsets with End excluded: {0, 256} covers 256 bytes. Begin equal to End is an empty range,
// which says that nothing is read or written; that differs from passing a null pointer to Map or
// Unmap.
typedef struct D3D12_RANGE {
    SIZE_T Begin;
    SIZE_T End;
} D3D12_RANGE;

// SizeInBytes includes the padding up to Alignment, so it may exceed what the description seems to
// need.
typedef struct D3D12_RESOURCE_ALLOCATION_INFO {
    UINT64 SizeInBytes;
    UINT64 Alignment;
} D3D12_RESOURCE_ALLOCATION_INFO;

// Half-open in the three directions: left 10 and right 110 cover 100 texels. A box over a 2D
// texture has front 0 and back 1; equal bounds make it empty. The three near bounds come before
// the three far ones, which matters to positional initializers.
typedef struct D3D12_BOX {
    UINT left;
    UINT top;
    UINT front;
    UINT right;
    UINT bottom;
    UINT back;
} D3D12_BOX;

// Describes texels laid out in a buffer. At 4 bytes per texel a row 100 texels wide holds 400
// bytes but has RowPitch 512, so row 3 begins 1536 bytes after the first. CPU code that fills or
// reads the buffer must step by RowPitch and not by the row's own size.
typedef struct D3D12_SUBRESOURCE_FOOTPRINT {
    DXGI_FORMAT Format;
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT RowPitch; // bytes, a multiple of D3D12_TEXTURE_DATA_PITCH_ALIGNMENT
} D3D12_SUBRESOURCE_FOOTPRINT;

// Offset counts from the start of the buffer, so several images can share one: after an image that
// ends at byte 5008 the next may begin at 5120.
typedef struct D3D12_PLACED_SUBRESOURCE_FOOTPRINT {
    UINT64 Offset; // bytes, a multiple of D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT
    D3D12_SUBRESOURCE_FOOTPRINT Footprint;
} D3D12_PLACED_SUBRESOURCE_FOOTPRINT;

typedef enum D3D12_TEXTURE_COPY_TYPE {
    D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX = 0,
    D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT = 1,
} D3D12_TEXTURE_COPY_TYPE;

// Declared ahead because the copy and barrier structures below hold pointers to it.
struct ID3D12Resource;

// Type tells which union member is read: PlacedFootprint when pResource is a buffer,
// SubresourceIndex when it is a texture. Setting the member without the matching Type makes the
// same bytes mean something else.
typedef struct D3D12_TEXTURE_COPY_LOCATION {
    ID3D12Resource* pResource;
    D3D12_TEXTURE_COPY_TYPE Type;
    union {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT PlacedFootprint;
        UINT SubresourceIndex;
    };
} D3D12_TEXTURE_COPY_LOCATION;

typedef enum D3D12_RESOURCE_BARRIER_TYPE {
    D3D12_RESOURCE_BARRIER_TYPE_TRANSITION = 0,
    D3D12_RESOURCE_BARRIER_TYPE_ALIASING = 1,
    D3D12_RESOURCE_BARRIER_TYPE_UAV = 2,
} D3D12_RESOURCE_BARRIER_TYPE;

typedef enum D3D12_RESOURCE_BARRIER_FLAGS {
    D3D12_RESOURCE_BARRIER_FLAG_NONE = 0,
    D3D12_RESOURCE_BARRIER_FLAG_BEGIN_ONLY = 0x1,
    D3D12_RESOURCE_BARRIER_FLAG_END_ONLY = 0x2,
} D3D12_RESOURCE_BARRIER_FLAGS;

// StateBefore has to be the state the resource is really in at that point of the execution, so
// whoever records barriers must track it. StateBefore and StateAfter differ.
typedef struct D3D12_RESOURCE_TRANSITION_BARRIER {
    ID3D12Resource* pResource;
    UINT Subresource;
    D3D12_RESOURCE_STATES StateBefore;
    D3D12_RESOURCE_STATES StateAfter;
} D3D12_RESOURCE_TRANSITION_BARRIER;

typedef struct D3D12_RESOURCE_ALIASING_BARRIER {
    ID3D12Resource* pResourceBefore;
    ID3D12Resource* pResourceAfter;
} D3D12_RESOURCE_ALIASING_BARRIER;

// Makes earlier unordered accesses finish before later ones start, as between two dispatches where
// the second reads what the first wrote. The resource keeps its state. A null pResource covers
// unordered accesses to any resource.
typedef struct D3D12_RESOURCE_UAV_BARRIER {
    ID3D12Resource* pResource;
} D3D12_RESOURCE_UAV_BARRIER;

// Type selects the union member. Since a zero Type means a transition, a UAV or aliasing barrier
// must set it explicitly.
typedef struct D3D12_RESOURCE_BARRIER {
    D3D12_RESOURCE_BARRIER_TYPE Type;
    D3D12_RESOURCE_BARRIER_FLAGS Flags;
    union {
        D3D12_RESOURCE_TRANSITION_BARRIER Transition;
        D3D12_RESOURCE_ALIASING_BARRIER Aliasing;
        D3D12_RESOURCE_UAV_BARRIER UAV;
    };
} D3D12_RESOURCE_BARRIER;

typedef enum D3D12_DESCRIPTOR_HEAP_TYPE {
    D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV = 0,
    D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER = 1,
    D3D12_DESCRIPTOR_HEAP_TYPE_RTV = 2,
    D3D12_DESCRIPTOR_HEAP_TYPE_DSV = 3,
} D3D12_DESCRIPTOR_HEAP_TYPE;

// Only the first two heap types can be shader-visible; render target and depth heaps cannot.
typedef enum D3D12_DESCRIPTOR_HEAP_FLAGS {
    D3D12_DESCRIPTOR_HEAP_FLAG_NONE = 0,
    D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE = 0x1,
} D3D12_DESCRIPTOR_HEAP_FLAGS;

typedef struct D3D12_DESCRIPTOR_HEAP_DESC {
    D3D12_DESCRIPTOR_HEAP_TYPE Type;
    UINT NumDescriptors;
    D3D12_DESCRIPTOR_HEAP_FLAGS Flags;
    UINT NodeMask;
} D3D12_DESCRIPTOR_HEAP_DESC;

// An address-like value, moved by descriptors and not by bytes of data: with an increment of 32,
// descriptor 3 is at ptr + 96. The increment comes from GetDescriptorHandleIncrementSize and must
// not be assumed.
typedef struct D3D12_CPU_DESCRIPTOR_HANDLE {
    SIZE_T ptr;
} D3D12_CPU_DESCRIPTOR_HANDLE;

// The shader's counterpart of the CPU handle, advanced by the same increment. The two are distinct
// types, so a handle for writing a view cannot be passed where a table is bound.
typedef struct D3D12_GPU_DESCRIPTOR_HANDLE {
    UINT64 ptr;
} D3D12_GPU_DESCRIPTOR_HANDLE;

// BufferLocation needs the same 256-byte alignment as the size. A structure of 100 bytes is
// therefore viewed as 256, and the buffer must be large enough for the rounded size.
typedef struct D3D12_CONSTANT_BUFFER_VIEW_DESC {
    D3D12_GPU_VIRTUAL_ADDRESS BufferLocation;
    UINT SizeInBytes; // a multiple of D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT
} D3D12_CONSTANT_BUFFER_VIEW_DESC;

typedef enum D3D12_SRV_DIMENSION {
    D3D12_SRV_DIMENSION_UNKNOWN = 0,
    D3D12_SRV_DIMENSION_BUFFER = 1,
    D3D12_SRV_DIMENSION_TEXTURE1D = 2,
    D3D12_SRV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D12_SRV_DIMENSION_TEXTURE2D = 4,
} D3D12_SRV_DIMENSION;

typedef enum D3D12_BUFFER_SRV_FLAGS {
    D3D12_BUFFER_SRV_FLAG_NONE = 0,
    D3D12_BUFFER_SRV_FLAG_RAW = 0x1,
} D3D12_BUFFER_SRV_FLAGS;

// FirstElement and NumElements count elements, not bytes. A structured view with a stride of 16
// that starts at byte 64 has FirstElement 4. A raw view has stride 0 and the RAW flag, and its
// elements are 4 bytes, so the same start is element 16.
typedef struct D3D12_BUFFER_SRV {
    UINT64 FirstElement;
    UINT NumElements;
    UINT StructureByteStride;
    D3D12_BUFFER_SRV_FLAGS Flags;
} D3D12_BUFFER_SRV;

typedef struct D3D12_TEX2D_SRV {
    UINT MostDetailedMip;
    UINT MipLevels;
    UINT PlaneSlice;
    FLOAT ResourceMinLODClamp;
} D3D12_TEX2D_SRV;

// ViewDimension selects the union member: Buffer for BUFFER, Texture2D for TEXTURE2D. A structured
// buffer view leaves Format unknown because the stride describes its elements.
typedef struct D3D12_SHADER_RESOURCE_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_SRV_DIMENSION ViewDimension;
    UINT Shader4ComponentMapping;
    union {
        D3D12_BUFFER_SRV Buffer;
        D3D12_TEX2D_SRV Texture2D;
    };
} D3D12_SHADER_RESOURCE_VIEW_DESC;

typedef enum D3D12_UAV_DIMENSION {
    D3D12_UAV_DIMENSION_UNKNOWN = 0,
    D3D12_UAV_DIMENSION_BUFFER = 1,
    D3D12_UAV_DIMENSION_TEXTURE1D = 2,
    D3D12_UAV_DIMENSION_TEXTURE1DARRAY = 3,
    D3D12_UAV_DIMENSION_TEXTURE2D = 4,
} D3D12_UAV_DIMENSION;

typedef enum D3D12_BUFFER_UAV_FLAGS {
    D3D12_BUFFER_UAV_FLAG_NONE = 0,
    D3D12_BUFFER_UAV_FLAG_RAW = 0x1,
} D3D12_BUFFER_UAV_FLAGS;

// Counts in elements as the shader resource form does, but CounterOffsetInBytes sits before Flags,
// so a positional initializer cannot be copied from one to the other. Without a counter resource
// the offset is 0.
typedef struct D3D12_BUFFER_UAV {
    UINT64 FirstElement;
    UINT NumElements;
    UINT StructureByteStride;
    UINT64 CounterOffsetInBytes;
    D3D12_BUFFER_UAV_FLAGS Flags;
} D3D12_BUFFER_UAV;

typedef struct D3D12_TEX2D_UAV {
    UINT MipSlice;
    UINT PlaneSlice;
} D3D12_TEX2D_UAV;

typedef struct D3D12_UNORDERED_ACCESS_VIEW_DESC {
    DXGI_FORMAT Format;
    D3D12_UAV_DIMENSION ViewDimension;
    union {
        D3D12_BUFFER_UAV Buffer;
        D3D12_TEX2D_UAV Texture2D;
    };
} D3D12_UNORDERED_ACCESS_VIEW_DESC;

// Numbered differently from D3D12_ROOT_PARAMETER_TYPE: an SRV is 0 here and 3 there, a UAV 1 here
// and 4 there. Never cast one to the other.
typedef enum D3D12_DESCRIPTOR_RANGE_TYPE {
    D3D12_DESCRIPTOR_RANGE_TYPE_SRV = 0,
    D3D12_DESCRIPTOR_RANGE_TYPE_UAV = 1,
    D3D12_DESCRIPTOR_RANGE_TYPE_CBV = 2,
    D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER = 3,
} D3D12_DESCRIPTOR_RANGE_TYPE;

// Covers NumDescriptors consecutive registers from BaseShaderRegister on: base 2 with 3
// descriptors covers registers 2, 3 and 4. With APPEND a range follows the one before it in the
// table, so after a first range of 3 it starts at descriptor 3.
typedef struct D3D12_DESCRIPTOR_RANGE {
    D3D12_DESCRIPTOR_RANGE_TYPE RangeType;
    UINT NumDescriptors;
    UINT BaseShaderRegister;
    UINT RegisterSpace;
    UINT OffsetInDescriptorsFromTableStart; // or D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND
} D3D12_DESCRIPTOR_RANGE;

// Only points to the ranges; the caller keeps the array alive until the description has been
// serialized.
typedef struct D3D12_ROOT_DESCRIPTOR_TABLE {
    UINT NumDescriptorRanges;
    D3D12_DESCRIPTOR_RANGE const* pDescriptorRanges;
} D3D12_ROOT_DESCRIPTOR_TABLE;

// Num32BitValues counts 32-bit values, not bytes: a structure of 48 bytes needs 12. A root
// signature has room for 64 such values in total, shared with its tables and root descriptors.
typedef struct D3D12_ROOT_CONSTANTS {
    UINT ShaderRegister;
    UINT RegisterSpace;
    UINT Num32BitValues;
} D3D12_ROOT_CONSTANTS;

// Binds a buffer by its GPU address without a descriptor heap. There is no size in it, so the
// range cannot be checked against the shader's accesses.
typedef struct D3D12_ROOT_DESCRIPTOR {
    UINT ShaderRegister;
    UINT RegisterSpace;
} D3D12_ROOT_DESCRIPTOR;

typedef enum D3D12_ROOT_PARAMETER_TYPE {
    D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE = 0,
    D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS = 1,
    D3D12_ROOT_PARAMETER_TYPE_CBV = 2,
    D3D12_ROOT_PARAMETER_TYPE_SRV = 3,
    D3D12_ROOT_PARAMETER_TYPE_UAV = 4,
} D3D12_ROOT_PARAMETER_TYPE;

typedef enum D3D12_SHADER_VISIBILITY {
    D3D12_SHADER_VISIBILITY_ALL = 0,
    D3D12_SHADER_VISIBILITY_VERTEX = 1,
    D3D12_SHADER_VISIBILITY_HULL = 2,
    D3D12_SHADER_VISIBILITY_DOMAIN = 3,
    D3D12_SHADER_VISIBILITY_GEOMETRY = 4,
    D3D12_SHADER_VISIBILITY_PIXEL = 5,
} D3D12_SHADER_VISIBILITY;

// ParameterType selects the union member: DescriptorTable, Constants, or Descriptor for the last
// three types. The position of a parameter in the array is the RootParameterIndex that the command
// list's setters take, so reordering the array breaks those calls.
typedef struct D3D12_ROOT_PARAMETER {
    D3D12_ROOT_PARAMETER_TYPE ParameterType;
    union {
        D3D12_ROOT_DESCRIPTOR_TABLE DescriptorTable;
        D3D12_ROOT_CONSTANTS Constants;
        D3D12_ROOT_DESCRIPTOR Descriptor;
    };
    D3D12_SHADER_VISIBILITY ShaderVisibility;
} D3D12_ROOT_PARAMETER;

// Separate bits choose linear filtering: 0x1 between mip levels, 0x4 for magnification, 0x10 for
// minification. Linear within a level and point between levels is 0x10 + 0x4 = 0x14.
typedef enum D3D12_FILTER {
    D3D12_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT = 0x14,
    D3D12_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
} D3D12_FILTER;

// Numbered from 1, so the three address fields of a zero-filled sampler description are not valid
// until set.
typedef enum D3D12_TEXTURE_ADDRESS_MODE {
    D3D12_TEXTURE_ADDRESS_MODE_WRAP = 1,
    D3D12_TEXTURE_ADDRESS_MODE_MIRROR = 2,
    D3D12_TEXTURE_ADDRESS_MODE_CLAMP = 3,
    D3D12_TEXTURE_ADDRESS_MODE_BORDER = 4,
} D3D12_TEXTURE_ADDRESS_MODE;

typedef enum D3D12_COMPARISON_FUNC {
    D3D12_COMPARISON_FUNC_NEVER = 1,
    D3D12_COMPARISON_FUNC_ALWAYS = 8,
} D3D12_COMPARISON_FUNC;

typedef enum D3D12_STATIC_BORDER_COLOR {
    D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK = 0,
    D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK = 1,
    D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE = 2,
} D3D12_STATIC_BORDER_COLOR;

// Point or linear filtering without comparison or anisotropy; the textures have one mip level.
typedef struct D3D12_STATIC_SAMPLER_DESC {
    D3D12_FILTER Filter;
    D3D12_TEXTURE_ADDRESS_MODE AddressU;
    D3D12_TEXTURE_ADDRESS_MODE AddressV;
    D3D12_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    UINT MaxAnisotropy;
    D3D12_COMPARISON_FUNC ComparisonFunc;
    // Has an effect only where an address mode is BORDER.
    D3D12_STATIC_BORDER_COLOR BorderColor;
    FLOAT MinLOD;
    FLOAT MaxLOD;
    UINT ShaderRegister;
    UINT RegisterSpace;
    D3D12_SHADER_VISIBILITY ShaderVisibility;
} D3D12_STATIC_SAMPLER_DESC;

typedef enum D3D12_ROOT_SIGNATURE_FLAGS {
    D3D12_ROOT_SIGNATURE_FLAG_NONE = 0,
} D3D12_ROOT_SIGNATURE_FLAGS;

// The counts and pointers describe arrays owned by someone else. A count of 0 goes with a pointer
// that is not read.
typedef struct D3D12_ROOT_SIGNATURE_DESC {
    UINT NumParameters;
    D3D12_ROOT_PARAMETER const* pParameters;
    UINT NumStaticSamplers;
    D3D12_STATIC_SAMPLER_DESC const* pStaticSamplers;
    D3D12_ROOT_SIGNATURE_FLAGS Flags;
} D3D12_ROOT_SIGNATURE_DESC;

struct ID3D12RootSignature;

// A view of bytes owned by the caller; BytecodeLength is in bytes.
typedef struct D3D12_SHADER_BYTECODE {
    void const* pShaderBytecode;
    SIZE_T BytecodeLength;
} D3D12_SHADER_BYTECODE;

// Null and 0 when there is no cached blob, which is what zero-filling gives.
typedef struct D3D12_CACHED_PIPELINE_STATE {
    void const* pCachedBlob;
    SIZE_T CachedBlobSizeInBytes;
} D3D12_CACHED_PIPELINE_STATE;

typedef enum D3D12_PIPELINE_STATE_FLAGS {
    D3D12_PIPELINE_STATE_FLAG_NONE = 0,
} D3D12_PIPELINE_STATE_FLAGS;

// The root signature must cover the registers that the shader in CS uses; otherwise the creation
// of the pipeline fails.
typedef struct D3D12_COMPUTE_PIPELINE_STATE_DESC {
    ID3D12RootSignature* pRootSignature;
    D3D12_SHADER_BYTECODE CS;
    UINT NodeMask;
    D3D12_CACHED_PIPELINE_STATE CachedPSO;
    D3D12_PIPELINE_STATE_FLAGS Flags;
} D3D12_COMPUTE_PIPELINE_STATE_DESC;

typedef enum D3D12_FENCE_FLAGS {
    D3D12_FENCE_FLAG_NONE = 0,
    D3D12_FENCE_FLAG_SHARED = 0x1,
} D3D12_FENCE_FLAGS;

// The value decides which structure CheckFeatureSupport reads and writes through its untyped
// pointer, so the feature and the structure must be changed together. Structures are declared
// below for FEATURE_LEVELS, SHADER_MODEL and ARCHITECTURE1.
typedef enum D3D12_FEATURE {
    D3D12_FEATURE_D3D12_OPTIONS = 0,
    D3D12_FEATURE_ARCHITECTURE = 1,
    D3D12_FEATURE_FEATURE_LEVELS = 2,
    D3D12_FEATURE_FORMAT_SUPPORT = 3,
    D3D12_FEATURE_SHADER_MODEL = 7,
    D3D12_FEATURE_ARCHITECTURE1 = 16,
} D3D12_FEATURE;

// The caller fills the first two fields; the answer is the highest level of that list which the
// device supports, so a level left out of the list is never reported.
typedef struct D3D12_FEATURE_DATA_FEATURE_LEVELS {
    UINT NumFeatureLevels;
    D3D_FEATURE_LEVEL const* pFeatureLevelsRequested;
    D3D_FEATURE_LEVEL MaxSupportedFeatureLevel;
} D3D12_FEATURE_DATA_FEATURE_LEVELS;

// The answer overwrites the question, so the field must be set again before another query.
typedef struct D3D12_FEATURE_DATA_SHADER_MODEL {
    D3D_SHADER_MODEL HighestShaderModel; // in: the highest the caller knows; out: the highest supported
} D3D12_FEATURE_DATA_SHADER_MODEL;

// NodeIndex is the input and the remaining fields are answers. UMA means that the CPU and GPU
// share one memory; CacheCoherentUMA is only ever true together with UMA.
typedef struct D3D12_FEATURE_DATA_ARCHITECTURE1 {
    UINT NodeIndex;
    BOOL TileBasedRenderer;
    BOOL UMA;
    BOOL CacheCoherentUMA;
    BOOL IsolatedMMU;
} D3D12_FEATURE_DATA_ARCHITECTURE1;

// These identifiers are compared by value when an interface is asked for, so a changed digit makes
// the request fail. Being inline constexpr they may be included by many source files and need no
// import library, unlike the extern identifiers of d3d11.h.
inline constexpr IID IID_ID3D12Object = {0xC4FEC28F, 0x7966, 0x4E95, {0x9F, 0x94, 0xF4, 0x31, 0xCB, 0x56, 0xC3, 0xB8}};
inline constexpr IID IID_ID3D12DeviceChild = {
    0x905DB94B, 0xA00C, 0x4140, {0x9D, 0xF5, 0x2B, 0x64, 0xCA, 0x9E, 0xA3, 0x57}};
inline constexpr IID IID_ID3D12RootSignature = {
    0xC54A6B66, 0x72DF, 0x4EE8, {0x8B, 0xE5, 0xA9, 0x46, 0xA1, 0x42, 0x92, 0x14}};
inline constexpr IID IID_ID3D12RootSignatureDeserializer = {
    0x34AB647B, 0x3CC8, 0x46AC, {0x84, 0x1B, 0xC0, 0x96, 0x56, 0x45, 0xC0, 0x46}};
inline constexpr IID IID_ID3D12Pageable = {
    0x63EE58FB, 0x1268, 0x4835, {0x86, 0xDA, 0xF0, 0x08, 0xCE, 0x62, 0xF0, 0xD6}};
inline constexpr IID IID_ID3D12Resource = {
    0x696442BE, 0xA72E, 0x4059, {0xBC, 0x79, 0x5B, 0x5C, 0x98, 0x04, 0x0F, 0xAD}};
inline constexpr IID IID_ID3D12CommandAllocator = {
    0x6102DEE4, 0xAF59, 0x4B09, {0xB9, 0x99, 0xB4, 0x4D, 0x73, 0xF0, 0x9B, 0x24}};
inline constexpr IID IID_ID3D12Fence = {0x0A753DCF, 0xC4D8, 0x4B91, {0xAD, 0xF6, 0xBE, 0x5A, 0x60, 0xD9, 0x5A, 0x76}};
inline constexpr IID IID_ID3D12PipelineState = {
    0x765A30F3, 0xF624, 0x4C6F, {0xA8, 0x28, 0xAC, 0xE9, 0x48, 0x62, 0x24, 0x45}};
inline constexpr IID IID_ID3D12DescriptorHeap = {
    0x8EFB471D, 0x616C, 0x4F49, {0x90, 0xF7, 0x12, 0x7B, 0xB7, 0x63, 0xFA, 0x51}};
inline constexpr IID IID_ID3D12CommandList = {
    0x7116D91C, 0xE7E4, 0x47CE, {0xB8, 0xC6, 0xEC, 0x81, 0x68, 0xF4, 0x37, 0xE5}};
inline constexpr IID IID_ID3D12GraphicsCommandList = {
    0x5B160D0F, 0xAC1B, 0x4185, {0x8B, 0xA8, 0xB3, 0xAE, 0x42, 0xA5, 0xA4, 0x55}};
inline constexpr IID IID_ID3D12CommandQueue = {
    0x0EC870A6, 0x5D7E, 0x4C22, {0x8C, 0xFC, 0x5B, 0xAA, 0xE0, 0x76, 0x16, 0xED}};
inline constexpr IID IID_ID3D12Device = {0x189819F1, 0x1DB6, 0x4B57, {0xBE, 0x54, 0x18, 0x21, 0x33, 0x9B, 0x85, 0xF7}};

// A placeholder for a slot whose real call returns nothing.
#define STANDIN_VOID_PLACEHOLDER(name)                                                                                 \
    virtual void STDMETHODCALLTYPE name##_NotImplemented() {}

struct ID3D12Object : IUnknown {
    // Three slots that hold SetName at its place in the table. Removing one would shift the later
    // functions, including those of derived interfaces, and a call would land in the wrong one.
    STANDIN_PLACEHOLDER(GetPrivateData)
    STANDIN_PLACEHOLDER(SetPrivateData)
    STANDIN_PLACEHOLDER(SetPrivateDataInterface)
    // The object's name in the driver's reports.
    virtual HRESULT STDMETHODCALLTYPE SetName(LPCWSTR Name) = 0;

protected:
    // Protected, so that nobody deletes an object through the interface instead of calling
    // Release, and not virtual, because a virtual destructor would add slots to the table. The
    // interfaces below do the same.
    ~ID3D12Object() = default;
};

struct ID3D12DeviceChild : ID3D12Object {
    // The device that made the object, with one reference for the caller.
    virtual HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** ppvDevice) = 0;

protected:
    ~ID3D12DeviceChild() = default;
};

struct ID3D12RootSignature : ID3D12DeviceChild {
protected:
    ~ID3D12RootSignature() = default;
};

// The description of a serialized root signature; it lives as long as the deserializer.
struct ID3D12RootSignatureDeserializer : IUnknown {
    virtual D3D12_ROOT_SIGNATURE_DESC const* STDMETHODCALLTYPE GetRootSignatureDesc() = 0;

protected:
    ~ID3D12RootSignatureDeserializer() = default;
};

struct ID3D12Pageable : ID3D12DeviceChild {
protected:
    ~ID3D12Pageable() = default;
};

struct ID3D12Resource : ID3D12Pageable {
    // Buffers on an upload or readback heap only; pReadRange null: the CPU may read all of it.
    virtual HRESULT STDMETHODCALLTYPE Map(UINT Subresource, D3D12_RANGE const* pReadRange, void** ppData) = 0;
    // pWrittenRange tells what the CPU changed: null means possibly everything, an empty range
    // means nothing, as after reading from a readback buffer.
    virtual void STDMETHODCALLTYPE Unmap(UINT Subresource, D3D12_RANGE const* pWrittenRange) = 0;
    virtual D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() = 0;
    // Buffers only; 0 for a texture.
    virtual D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() = 0;
    STANDIN_PLACEHOLDER(WriteToSubresource)
    STANDIN_PLACEHOLDER(ReadFromSubresource)
    STANDIN_PLACEHOLDER(GetHeapProperties)

protected:
    ~ID3D12Resource() = default;
};

// With Reset a placeholder here and on the command list, a new recording takes a new allocator and
// a new list. The allocator holds the memory of the recorded commands, so it must outlive their
// execution on the GPU.
struct ID3D12CommandAllocator : ID3D12Pageable {
    STANDIN_PLACEHOLDER(Reset)

protected:
    ~ID3D12CommandAllocator() = default;
};

// A value that queues and the CPU set and read; it only grows.
struct ID3D12Fence : ID3D12Pageable {
    // Poll with >= and not ==, because the value may pass the awaited one: waiting for 5 is also
    // over when this returns 7.
    virtual UINT64 STDMETHODCALLTYPE GetCompletedValue() = 0;
    // hEvent is set once the value reaches Value (at once when it already has); a null hEvent blocks
    // until then.
    virtual HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 Value, HANDLE hEvent) = 0;
    // Sets the value from the CPU at once, unlike the queue's Signal, which takes its turn behind
    // submitted work.
    virtual HRESULT STDMETHODCALLTYPE Signal(UINT64 Value) = 0;

protected:
    ~ID3D12Fence() = default;
};

struct ID3D12PipelineState : ID3D12Pageable {
    STANDIN_PLACEHOLDER(GetCachedBlob)

protected:
    ~ID3D12PipelineState() = default;
};

struct ID3D12DescriptorHeap : ID3D12Pageable {
    virtual D3D12_DESCRIPTOR_HEAP_DESC STDMETHODCALLTYPE GetDesc() = 0;
    // The handle of descriptor 0. Handles of later ones are computed by the caller; nothing in the
    // handle itself marks the end of the heap, so the index must stay below NumDescriptors.
    virtual D3D12_CPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetCPUDescriptorHandleForHeapStart() = 0;
    // Shader-visible heaps only; 0 for others.
    virtual D3D12_GPU_DESCRIPTOR_HANDLE STDMETHODCALLTYPE GetGPUDescriptorHandleForHeapStart() = 0;

protected:
    ~ID3D12DescriptorHeap() = default;
};

struct ID3D12CommandList : ID3D12DeviceChild {
    virtual D3D12_COMMAND_LIST_TYPE STDMETHODCALLTYPE GetType() = 0;

protected:
    ~ID3D12CommandList() = default;
};

// Recording only: nothing runs until a queue executes the closed list. A call that the driver refuses
// is reported and makes Close fail with E_INVALIDARG.
struct ID3D12GraphicsCommandList : ID3D12CommandList {
    // The recording calls return nothing, so this result is where a bad one shows; a caller that
    // ignores it would submit a list that is not valid. No more commands can be recorded
    // afterwards.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    STANDIN_PLACEHOLDER(Reset)
    STANDIN_VOID_PLACEHOLDER(ClearState)
    STANDIN_VOID_PLACEHOLDER(DrawInstanced)
    STANDIN_VOID_PLACEHOLDER(DrawIndexedInstanced)
    virtual void STDMETHODCALLTYPE Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ) = 0;
    // Offsets and size are in bytes. The source must be in a state that allows copying from it and
    // the destination in one that allows copying to it.
    virtual void STDMETHODCALLTYPE CopyBufferRegion(ID3D12Resource* pDstBuffer, UINT64 DstOffset,
                                                    ID3D12Resource* pSrcBuffer, UINT64 SrcOffset, UINT64 NumBytes) = 0;
    // Between a buffer (placed footprint) and subresource 0 of a 2D texture.
    virtual void STDMETHODCALLTYPE CopyTextureRegion(D3D12_TEXTURE_COPY_LOCATION const* pDst, UINT DstX, UINT DstY,
                                                     UINT DstZ, D3D12_TEXTURE_COPY_LOCATION const* pSrc,
                                                     D3D12_BOX const* pSrcBox) = 0;
    // The macro appends _NotImplemented to the name, so code that calls CopyResource does not
    // compile, rather than compiling into a copy that does nothing. The same holds for the other
    // void placeholders.
    STANDIN_VOID_PLACEHOLDER(CopyResource)
    STANDIN_VOID_PLACEHOLDER(CopyTiles)
    STANDIN_VOID_PLACEHOLDER(ResolveSubresource)
    STANDIN_VOID_PLACEHOLDER(IASetPrimitiveTopology)
    STANDIN_VOID_PLACEHOLDER(RSSetViewports)
    STANDIN_VOID_PLACEHOLDER(RSSetScissorRects)
    STANDIN_VOID_PLACEHOLDER(OMSetBlendFactor)
    STANDIN_VOID_PLACEHOLDER(OMSetStencilRef)
    virtual void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState* pPipelineState) = 0;
    // Takes several barriers in one call; they apply between the commands recorded before and
    // those recorded after.
    virtual void STDMETHODCALLTYPE ResourceBarrier(UINT NumBarriers, D3D12_RESOURCE_BARRIER const* pBarriers) = 0;
    STANDIN_VOID_PLACEHOLDER(ExecuteBundle)
    virtual void STDMETHODCALLTYPE SetDescriptorHeaps(UINT NumDescriptorHeaps,
                                                      ID3D12DescriptorHeap* const* ppDescriptorHeaps) = 0;
    // Comes before the root tables and constants are set, because changing to another root
    // signature discards those bound earlier. The heaps that the tables point into are set with
    // SetDescriptorHeaps, which replaces the previous set and takes at most one heap of a type.
    virtual void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature* pRootSignature) = 0;
    STANDIN_VOID_PLACEHOLDER(SetGraphicsRootSignature)
    virtual void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT RootParameterIndex,
                                                                 D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor) = 0;
    STANDIN_VOID_PLACEHOLDER(SetGraphicsRootDescriptorTable)
    // Root constants: values of the 32-bit constants parameter at RootParameterIndex, from
    // DestOffsetIn32BitValues on; the shader reads them as the constant buffer of that register.
    virtual void STDMETHODCALLTYPE SetComputeRoot32BitConstant(UINT RootParameterIndex, UINT SrcData,
                                                               UINT DestOffsetIn32BitValues) = 0;
    STANDIN_VOID_PLACEHOLDER(SetGraphicsRoot32BitConstant)
    virtual void STDMETHODCALLTYPE SetComputeRoot32BitConstants(UINT RootParameterIndex, UINT Num32BitValuesToSet,
                                                                void const* pSrcData, UINT DestOffsetIn32BitValues) = 0;

protected:
    ~ID3D12GraphicsCommandList() = default;
};

struct ID3D12CommandQueue : ID3D12Pageable {
    // Two slots before ExecuteCommandLists. A list may be submitted only after Close, and the
    // objects it refers to must stay alive until a fence signalled after it has been reached,
    // since the recorded list does not keep them alive.
    STANDIN_VOID_PLACEHOLDER(UpdateTileMappings)
    STANDIN_VOID_PLACEHOLDER(CopyTileMappings)
    // Closed lists, run in order after everything executed on this queue before.
    virtual void STDMETHODCALLTYPE ExecuteCommandLists(UINT NumCommandLists,
                                                       ID3D12CommandList* const* ppCommandLists) = 0;
    STANDIN_VOID_PLACEHOLDER(SetMarker)
    STANDIN_VOID_PLACEHOLDER(BeginEvent)
    STANDIN_VOID_PLACEHOLDER(EndEvent)
    // Sets the fence to Value once the work executed on this queue before has finished.
    virtual HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* pFence, UINT64 Value) = 0;
    // Holds back the work executed on this queue afterwards until the fence reaches Value.
    virtual HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* pFence, UINT64 Value) = 0;
    STANDIN_PLACEHOLDER(GetTimestampFrequency)
    STANDIN_PLACEHOLDER(GetClockCalibration)
    virtual D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() = 0;

protected:
    ~ID3D12CommandQueue() = default;
};

struct ID3D12Device : ID3D12Object {
    // Node masks have one bit per GPU node. With a single node, both 0 and 1 name it.
    virtual UINT STDMETHODCALLTYPE GetNodeCount() = 0;
    // Like the other creation functions with riid, it writes an interface pointer that carries one
    // reference, which the caller releases. riid must match the type of the pointer behind the
    // void**, as the compiler cannot check it.
    virtual HRESULT STDMETHODCALLTYPE CreateCommandQueue(D3D12_COMMAND_QUEUE_DESC const* pDesc, REFIID riid,
                                                         void** ppCommandQueue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                                             void** ppCommandAllocator) = 0;
    STANDIN_PLACEHOLDER(CreateGraphicsPipelineState)
    // The pipeline is made for the processor when it is first dispatched.
    virtual HRESULT STDMETHODCALLTYPE CreateComputePipelineState(D3D12_COMPUTE_PIPELINE_STATE_DESC const* pDesc,
                                                                 REFIID riid, void** ppPipelineState) = 0;
    // The new list is already open for recording. pInitialState may be null when SetPipelineState
    // is called before the first dispatch.
    virtual HRESULT STDMETHODCALLTYPE CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                                        ID3D12CommandAllocator* pCommandAllocator,
                                                        ID3D12PipelineState* pInitialState, REFIID riid,
                                                        void** ppCommandList) = 0;
    // FeatureSupportDataSize is the sizeof of the structure that belongs to Feature; another size
    // is refused.
    virtual HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE Feature, void* pFeatureSupportData,
                                                          UINT FeatureSupportDataSize) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_DESC const* pDescriptorHeapDesc,
                                                           REFIID riid, void** ppvHeap) = 0;
    // Depends on the device and the heap type but not on the particular heap, so it can be read
    // once per type and kept.
    virtual UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapType) = 0;
    // Takes the bytes written by D3D12SerializeRootSignature, or a compiled shader that carries a
    // root signature; blobLengthInBytes is the size of that blob.
    virtual HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT nodeMask, void const* pBlobWithRootSignature,
                                                          SIZE_T blobLengthInBytes, REFIID riid,
                                                          void** ppvRootSignature) = 0;
    // Writes the descriptor into the heap immediately, not when a list executes. A descriptor that
    // submitted work still uses must therefore not be overwritten. There is no return value
    // through which a bad description could be noticed.
    virtual void STDMETHODCALLTYPE CreateConstantBufferView(D3D12_CONSTANT_BUFFER_VIEW_DESC const* pDesc,
                                                            D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    // A null pResource with a description makes a null descriptor, which fills a slot that the
    // shader's table declares but does not need.
    virtual void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* pResource,
                                                            D3D12_SHADER_RESOURCE_VIEW_DESC const* pDesc,
                                                            D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    // The resource must have been created with ALLOW_UNORDERED_ACCESS. pCounterResource is null
    // for a view without a counter.
    virtual void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource* pResource,
                                                             ID3D12Resource* pCounterResource,
                                                             D3D12_UNORDERED_ACCESS_VIEW_DESC const* pDesc,
                                                             D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) = 0;
    STANDIN_VOID_PLACEHOLDER(CreateRenderTargetView)
    STANDIN_VOID_PLACEHOLDER(CreateDepthStencilView)
    STANDIN_VOID_PLACEHOLDER(CreateSampler)
    STANDIN_VOID_PLACEHOLDER(CopyDescriptors)
    STANDIN_VOID_PLACEHOLDER(CopyDescriptorsSimple)
    virtual D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE
    GetResourceAllocationInfo(UINT visibleMask, UINT numResourceDescs, D3D12_RESOURCE_DESC const* pResourceDescs) = 0;
    STANDIN_VOID_PLACEHOLDER(GetCustomHeapProperties)
    virtual HRESULT STDMETHODCALLTYPE CreateCommittedResource(D3D12_HEAP_PROPERTIES const* pHeapProperties,
                                                              D3D12_HEAP_FLAGS HeapFlags,
                                                              D3D12_RESOURCE_DESC const* pDesc,
                                                              D3D12_RESOURCE_STATES InitialResourceState,
                                                              D3D12_CLEAR_VALUE const* pOptimizedClearValue,
                                                              REFIID riidResource, void** ppvResource) = 0;
    // Without heaps and placed resources, CreateCommittedResource is the way to get memory here:
    // one call makes a resource together with its own heap.
    STANDIN_PLACEHOLDER(CreateHeap)
    STANDIN_PLACEHOLDER(CreatePlacedResource)
    STANDIN_PLACEHOLDER(CreateReservedResource)
    STANDIN_PLACEHOLDER(CreateSharedHandle)
    STANDIN_PLACEHOLDER(OpenSharedHandle)
    STANDIN_PLACEHOLDER(OpenSharedHandleByName)
    STANDIN_PLACEHOLDER(MakeResident)
    STANDIN_PLACEHOLDER(Evict)
    virtual HRESULT STDMETHODCALLTYPE CreateFence(UINT64 InitialValue, D3D12_FENCE_FLAGS Flags, REFIID riid,
                                                  void** ppFence) = 0;
    STANDIN_PLACEHOLDER(GetDeviceRemovedReason)
    // Subresource 0 of a 2D texture only (FirstSubresource 0, NumSubresources 1); each output may be null.
    virtual void STDMETHODCALLTYPE GetCopyableFootprints(D3D12_RESOURCE_DESC const* pResourceDesc,
                                                         UINT FirstSubresource, UINT NumSubresources, UINT64 BaseOffset,
                                                         D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts, UINT* pNumRows,
                                                         UINT64* pRowSizeInBytes, UINT64* pTotalBytes) = 0;

protected:
    ~ID3D12Device() = default;
};

#ifdef __cplusplus
extern "C" {
#endif

// A device on pAdapter (an adapter of the driver's own DXGI factory) for MinimumFeatureLevel or below
// what the adapter supports; ppDevice null only asks whether the device could be made (S_FALSE).
DXAPI HRESULT WINAPI D3D12CreateDevice(IUnknown* pAdapter, D3D_FEATURE_LEVEL MinimumFeatureLevel, REFIID riid,
                                       void** ppDevice);
// The debug layer's switch (ID3D12Debug, d3d12sdklayers.h).
DXAPI HRESULT WINAPI D3D12GetDebugInterface(REFIID riid, void** ppvDebug);
// On success ppBlob receives the bytes for CreateRootSignature, and the description and its arrays
// are no longer needed. On failure ppErrorBlob, which may be null, receives the message as text.
// Blobs that are returned belong to the caller, who releases them.
DXAPI HRESULT WINAPI D3D12SerializeRootSignature(D3D12_ROOT_SIGNATURE_DESC const* pRootSignature,
                                                 D3D_ROOT_SIGNATURE_VERSION Version, ID3DBlob** ppBlob,
                                                 ID3DBlob** ppErrorBlob);
// riid is IID_ID3D12RootSignatureDeserializer. The bytes may be a serialized root signature or a
// compiled shader; a shader that carries no root signature fails with E_INVALIDARG.
DXAPI HRESULT WINAPI D3D12CreateRootSignatureDeserializer(LPCVOID pSrcData, SIZE_T SrcDataSizeInBytes,
                                                          REFIID pRootSignatureDeserializerInterface,
                                                          void** ppRootSignatureDeserializer);

#ifdef __cplusplus
}
#endif
