/*
 * Extends the DXGI adapter and factory interfaces by single inheritance, each version appending
 * its slots to the table of the one before. A caller can get a factory from CreateDXGIFactory2,
 * take an adapter from the inherited EnumAdapters1 and query that adapter for IDXGIAdapter3 to
 * read its memory budget. A slot's position is the contract between caller and implementer, so no
 * method may be moved, dropped or inserted between others.
 */
#pragma once
// The DXGI factory and adapters of versions 1.2 to 1.4, and the function that creates factories with flags.

#include <basetsd.h>
#include <dxgi.h>

#define DXGI_CREATE_FACTORY_DEBUG 0x1

extern "C" {
DXAPI extern IID const IID_IDXGIFactory2;
DXAPI extern IID const IID_IDXGIFactory3;
DXAPI extern IID const IID_IDXGIFactory4;
}

typedef enum DXGI_GRAPHICS_PREEMPTION_GRANULARITY {
    DXGI_GRAPHICS_PREEMPTION_DMA_BUFFER_BOUNDARY = 0,
} DXGI_GRAPHICS_PREEMPTION_GRANULARITY;

typedef enum DXGI_COMPUTE_PREEMPTION_GRANULARITY {
    DXGI_COMPUTE_PREEMPTION_DMA_BUFFER_BOUNDARY = 0,
} DXGI_COMPUTE_PREEMPTION_GRANULARITY;

typedef struct DXGI_ADAPTER_DESC2 {
    WCHAR Description[DXGI_MAX_ADAPTER_DESCRIPTION];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    size_t DedicatedVideoMemory; // bytes
    size_t DedicatedSystemMemory;
    size_t SharedSystemMemory;
    LUID AdapterLuid;
    UINT Flags; // DXGI_ADAPTER_FLAG
    // Up to Flags the fields match DXGI_ADAPTER_DESC1; these two make the structure larger, so
    // storage of the older type is too small for GetDesc2.
    DXGI_GRAPHICS_PREEMPTION_GRANULARITY GraphicsPreemptionGranularity;
    DXGI_COMPUTE_PREEMPTION_GRANULARITY ComputePreemptionGranularity;
} DXGI_ADAPTER_DESC2;

typedef enum DXGI_MEMORY_SEGMENT_GROUP {
    DXGI_MEMORY_SEGMENT_GROUP_LOCAL = 0,
    DXGI_MEMORY_SEGMENT_GROUP_NON_LOCAL = 1,
} DXGI_MEMORY_SEGMENT_GROUP;

typedef struct DXGI_QUERY_VIDEO_MEMORY_INFO {
    // Usage can exceed the budget, so compare before subtracting: the unsigned difference would
    // wrap to a huge value. A budget of 3584 MiB reads 3758096384.
    UINT64 Budget; // bytes
    UINT64 CurrentUsage;
    UINT64 AvailableForReservation;
    UINT64 CurrentReservation;
} DXGI_QUERY_VIDEO_MEMORY_INFO;

// Inline constants need no import, unlike the factory identifiers above, and stay one definition
// however many sources include the header.
inline constexpr IID IID_IDXGIAdapter2 = {0x0AA1AE0A, 0xFA0E, 0x4B84, {0x86, 0x44, 0xE0, 0x5F, 0xF8, 0xE5, 0xAC, 0xB5}};
inline constexpr IID IID_IDXGIAdapter3 = {0x645967A4, 0x1392, 0x4310, {0xA7, 0x98, 0x80, 0x53, 0xCE, 0x3E, 0x93, 0xFD}};

struct IDXGIAdapter2 : IDXGIAdapter1 {
    // Pure, unlike GetDesc and GetDesc1 with their E_NOTIMPL defaults: a concrete adapter of this
    // version or later must define it.
    virtual HRESULT STDMETHODCALLTYPE GetDesc2(DXGI_ADAPTER_DESC2* pDesc) = 0;

protected:
    // Protected and not virtual: callers let go with Release, not delete, and the destructor takes
    // no slot in the table.
    ~IDXGIAdapter2() = default;
};

struct IDXGIAdapter3 : IDXGIAdapter2 {
    STANDIN_PLACEHOLDER(RegisterHardwareContentProtectionTeardownStatusEvent)
    STANDIN_PLACEHOLDER(UnregisterHardwareContentProtectionTeardownStatus)
    // The budget and usage of one node's memory segment group; the system's adapter has node 0 only.
    virtual HRESULT STDMETHODCALLTYPE QueryVideoMemoryInfo(UINT NodeIndex, DXGI_MEMORY_SEGMENT_GROUP MemorySegmentGroup,
                                                           DXGI_QUERY_VIDEO_MEMORY_INFO* pVideoMemoryInfo) = 0;
    STANDIN_PLACEHOLDER(SetVideoMemoryReservation)
    STANDIN_PLACEHOLDER(RegisterVideoMemoryBudgetChangeNotificationEvent)
    STANDIN_PLACEHOLDER(UnregisterVideoMemoryBudgetChangeNotification)

protected:
    ~IDXGIAdapter3() = default;
};

struct IDXGIFactory2 : IDXGIFactory1 {
    STANDIN_PLACEHOLDER(IsWindowedStereoEnabled)
    STANDIN_PLACEHOLDER(CreateSwapChainForHwnd)
    STANDIN_PLACEHOLDER(CreateSwapChainForCoreWindow)
    STANDIN_PLACEHOLDER(GetSharedResourceAdapterLuid)
    STANDIN_PLACEHOLDER(RegisterStereoStatusWindow)
    STANDIN_PLACEHOLDER(RegisterStereoStatusEvent)
    STANDIN_PLACEHOLDER(UnregisterStereoStatus)
    STANDIN_PLACEHOLDER(RegisterOcclusionStatusWindow)
    STANDIN_PLACEHOLDER(RegisterOcclusionStatusEvent)
    STANDIN_PLACEHOLDER(UnregisterOcclusionStatus)
    STANDIN_PLACEHOLDER(CreateSwapChainForComposition)

protected:
    ~IDXGIFactory2() = default;
};

struct IDXGIFactory3 : IDXGIFactory2 {
    STANDIN_PLACEHOLDER(GetCreationFlags)

protected:
    ~IDXGIFactory3() = default;
};

// Adds no pure method; of the factory calls, EnumAdapters1 is still the one a concrete class must
// define.
struct IDXGIFactory4 : IDXGIFactory3 {
    STANDIN_PLACEHOLDER(EnumAdapterByLuid)
    STANDIN_PLACEHOLDER(EnumWarpAdapter)

protected:
    ~IDXGIFactory4() = default;
};

#ifdef __cplusplus
extern "C" {
#endif

// A factory for the interface riid (IDXGIFactory1 to IDXGIFactory6, or IUnknown). This system has no
// graphics debug layer: DXGI_CREATE_FACTORY_DEBUG fails with DXGI_ERROR_SDK_COMPONENT_MISSING.
DXAPI HRESULT WINAPI CreateDXGIFactory2(UINT Flags, REFIID riid, void** ppFactory);

#ifdef __cplusplus
}
#endif
