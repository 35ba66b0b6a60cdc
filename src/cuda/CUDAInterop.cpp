/*
 * Links a CUDA ordinal to the DXGI adapter of the same GPU, for reading video memory figures and
 * for creating a Direct3D 11 device. The match walks the adapters in high-performance order and
 * asks the CUDA driver for the device behind each until the ordinal agrees. The budget query runs
 * this match itself and writes its figures to the caller's log; device creation takes an adapter
 * the caller passes in, or null for the default one. The driver entry point is the only state kept
 * between calls.
 */
#include "cuda/CUDADevice.h"

#include "core/config/Trace.h"
#include "core/platform/ComRef.h"

#include <d3d11.h>
#include <dxgi1_6.h>

#include <windows.h>

#include <qelcore/Utility.h>

#include <iomanip>

namespace KR {
namespace {

constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;
// The sole level offered, so device creation fails on hardware below 11.1 instead of settling for
// a lower level.
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1};

using D3D11GetDeviceEntry = CUresult(KR_CUDA_CALL*)(CUdevice*, IDXGIAdapter*);

// Looked up apart from the driver table, so that adapter matching works before and beside a load of it.
// A driver that does not load is asked for again at the next call.
D3D11GetDeviceEntry D3D11GetDevice()
{
    // Cached once found. The library is not released here, which keeps the stored address valid
    // for later calls.
    static D3D11GetDeviceEntry sEntry = nullptr;
    if (!sEntry) {
        if (HMODULE const driver = LoadLibraryW(L"nvcuda.dll"))
            sEntry = reinterpret_cast<D3D11GetDeviceEntry>(
                reinterpret_cast<void*>(GetProcAddress(driver, "cuD3D11GetDevice")));
    }
    return sEntry;
}

ComRef<IDXGIFactory4> CreateFactory(bool inDebug)
{
    ComRef<IDXGIFactory4> factory;
    if (FAILED(CreateDXGIFactory2(inDebug ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_IDXGIFactory4, factory.Out()))) {
        KR_TRACE("Korrin.DirectX", 5, "DXGIFactory not found. Debug layer " << (inDebug ? "on" : "off") << TraceEndl);
        factory.Reset();
    }
    return factory;
}

// "<bytes> bytes, <GB> GB", the gigabytes with three decimals.
void LogBytes(qelcore::UTF8StringStream& ioLog, char const* inLabel, u64 inBytes)
{
    // For example, 1610612736 bytes are logged as "1610612736 bytes, 1.500 GB", since a gigabyte
    // here is 1024 cubed.
    ioLog << inLabel << inBytes << " bytes, " << std::fixed << std::setprecision(3)
          << static_cast<double>(inBytes) / kBytesPerGB << std::defaultfloat << " GB" << std::endl;
}

} // namespace

AdapterMemoryBudget QueryAdapterMemoryBudget(int inOrdinal, qelcore::UTF8StringStream& ioLog)
{
    AdapterMemoryBudget result;
    // Must start as null: the search releases whatever adapter this pointer already holds before
    // it stores the match.
    IDXGIAdapter* rawAdapter = nullptr;
    if (!FindDXGIAdapterForCUDADevice(inOrdinal, rawAdapter, UseGPUValidationLayers()))
        return result;
    ComRef<IDXGIAdapter> const adapter(rawAdapter);
    ComRef<IDXGIAdapter4> const adapter4 = adapter.Query<IDXGIAdapter4>(IID_IDXGIAdapter4);
    if (!adapter4)
        return result;
    DXGI_QUERY_VIDEO_MEMORY_INFO info{};
    // The result is filled in only when this query succeeds. The description read afterwards
    // serves the log alone, so its failure leaves the budget as it is.
    if (SUCCEEDED(adapter4->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info))) {
        result = {true, info.Budget};
        LogBytes(ioLog, "\t\tBudget: ", info.Budget);
        LogBytes(ioLog, "\t\tCanReserve: ", info.AvailableForReservation);
    }
    DXGI_ADAPTER_DESC2 desc{};
    if (SUCCEEDED(adapter4->GetDesc2(&desc)))
        LogBytes(ioLog, "\t\tDedicated GPU Memory: ", desc.DedicatedVideoMemory);
    return result;
}

bool FindDXGIAdapterForCUDADevice(int inOrdinal, IDXGIAdapter*& ioAdapter, bool inDebug)
{
    ComRef<IDXGIFactory4> const factory = CreateFactory(inDebug);
    D3D11GetDeviceEntry const getDevice = D3D11GetDevice();
    if (!factory || !getDevice)
        return false;
    ComRef<IDXGIFactory6> const factory6 = factory.Query<IDXGIFactory6>(IID_IDXGIFactory6);
    if (!factory6)
        return false;
    // The loop has no bound of its own: enumeration fails once the index passes the last adapter,
    // and that ends the search with false.
    for (UINT index = 0;; ++index) {
        ComRef<IDXGIAdapter> adapter;
        if (FAILED(factory6->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter,
                                                        adapter.Out())) ||
            !adapter)
            return false;
        CUdevice device = 0;
        // An adapter without a CUDA device makes the call fail and is passed over.
        if (getDevice(&device, adapter.Get()) == CUDA_SUCCESS && device == inOrdinal) {
            // The caller's earlier adapter is released only on a match; each path that returns
            // false leaves ioAdapter untouched.
            if (ioAdapter)
                ioAdapter->Release();
            // The caller's reference; the loop's own goes with adapter.
            ioAdapter = adapter.Get();
            ioAdapter->AddRef();
            return true;
        }
    }
}

bool CreateD3D11DeviceOnAdapter(IDXGIAdapter* inAdapter, ID3D11Device** outDevice, ID3D11DeviceContext** outContext)
{
    ComRef<IDXGIAdapter> const adapter(inAdapter);
    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    if (UseGPUValidationLayers())
        flags |= D3D11_CREATE_DEVICE_DEBUG;
    // Direct3D requires the unknown driver type with an explicit adapter and rejects the hardware
    // type there; a null adapter needs the hardware type instead, set below.
    D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_UNKNOWN;
    if (!adapter) {
        KR_TRACE("Korrin", 6, "Unable to find associated IDXGIAdapter for CUDA device. Using default." << TraceEndl);
        driverType = D3D_DRIVER_TYPE_HARDWARE;
    }
    D3D_FEATURE_LEVEL level{};
    HRESULT const result = D3D11CreateDevice(adapter.Get(), driverType, nullptr, flags, kFeatureLevels, 1,
                                             D3D11_SDK_VERSION, outDevice, &level, outContext);
    if (FAILED(result)) {
        KR_TRACE("Korrin", 6,
                 "DX11 device creation failed. Error:" << qelcore::utility::GetErrorString(static_cast<int>(result))
                                                       << TraceEndl);
        return false;
    }
    return true;
}

} // namespace KR
