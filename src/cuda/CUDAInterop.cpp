#include "cuda/CUDADevice.h"

#include "config/Trace.h"

#include <d3d11.h>
#include <dxgi1_6.h>

#include <windows.h>

#include <qelcore/Utility.h>

#include <iomanip>
#include <memory>

namespace KR {
namespace {

IID const kIID_IDXGIFactory4 = {0x1BC6EA02, 0xEF36, 0x464F, {0xBF, 0x0C, 0x21, 0xCA, 0x39, 0xE5, 0x16, 0x8A}};
IID const kIID_IDXGIFactory6 = {0xC1B6694F, 0xFF09, 0x44A9, {0xB0, 0x3C, 0x77, 0x90, 0x0A, 0x0A, 0x1D, 0x17}};
IID const kIID_IDXGIAdapter = {0x2411E7E1, 0x12AC, 0x4CCF, {0xBD, 0x14, 0x97, 0x98, 0xE8, 0x53, 0x4D, 0xC0}};
IID const kIID_IDXGIAdapter4 = {0x3C8D99D1, 0x4FBF, 0x4181, {0xA8, 0x2C, 0xAF, 0x66, 0xBF, 0x7B, 0xD2, 0x4E}};
constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1};

struct ComRelease {
    void operator()(IUnknown* inObject) const { inObject->Release(); }
};
template <class Interface>
using ComOwner = std::unique_ptr<Interface, ComRelease>;

using D3D11GetDeviceEntry = CUresult(KR_CUDA_CALL*)(CUdevice*, IDXGIAdapter*);

// Looked up apart from the driver table, so that adapter matching works before and beside a load of it.
// A driver that does not load is asked for again at the next call.
D3D11GetDeviceEntry D3D11GetDevice()
{
    static D3D11GetDeviceEntry sEntry = nullptr;
    if (!sEntry) {
        if (HMODULE const driver = LoadLibraryW(L"nvcuda.dll"))
            sEntry = reinterpret_cast<D3D11GetDeviceEntry>(
                reinterpret_cast<void*>(GetProcAddress(driver, "cuD3D11GetDevice")));
    }
    return sEntry;
}

ComOwner<IDXGIFactory4> CreateFactory(bool inDebug)
{
    void* factory = nullptr;
    if (FAILED(CreateDXGIFactory2(inDebug ? DXGI_CREATE_FACTORY_DEBUG : 0, kIID_IDXGIFactory4, &factory))) {
        KR_TRACE("Korrin.DirectX", 5, "DXGIFactory not found. Debug layer " << (inDebug ? "on" : "off") << TraceEndl);
        return nullptr;
    }
    return ComOwner<IDXGIFactory4>(static_cast<IDXGIFactory4*>(factory));
}

// "<bytes> bytes, <GB> GB", the gigabytes with three decimals.
void LogBytes(qelcore::UTF8StringStream& ioLog, char const* inLabel, u64 inBytes)
{
    ioLog << inLabel << inBytes << " bytes, " << std::fixed << std::setprecision(3)
          << static_cast<double>(inBytes) / kBytesPerGB << std::defaultfloat << " GB" << std::endl;
}

} // namespace

AdapterMemoryBudget QueryAdapterMemoryBudget(int inOrdinal, qelcore::UTF8StringStream& ioLog)
{
    AdapterMemoryBudget result;
    IDXGIAdapter* rawAdapter = nullptr;
    if (!FindDXGIAdapterForCUDADevice(inOrdinal, rawAdapter, UseGPUValidationLayers()))
        return result;
    ComOwner<IDXGIAdapter> const adapter(rawAdapter);
    void* rawAdapter4 = nullptr;
    if (FAILED(adapter->QueryInterface(kIID_IDXGIAdapter4, &rawAdapter4)) || !rawAdapter4)
        return result;
    ComOwner<IDXGIAdapter4> const adapter4(static_cast<IDXGIAdapter4*>(rawAdapter4));
    DXGI_QUERY_VIDEO_MEMORY_INFO info{};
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
    ComOwner<IDXGIFactory4> const factory = CreateFactory(inDebug);
    D3D11GetDeviceEntry const getDevice = D3D11GetDevice();
    if (!factory || !getDevice)
        return false;
    void* rawFactory6 = nullptr;
    if (FAILED(factory->QueryInterface(kIID_IDXGIFactory6, &rawFactory6)) || !rawFactory6)
        return false;
    ComOwner<IDXGIFactory6> const factory6(static_cast<IDXGIFactory6*>(rawFactory6));
    for (UINT index = 0;; ++index) {
        void* rawAdapter = nullptr;
        if (FAILED(factory6->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, kIID_IDXGIAdapter,
                                                        &rawAdapter)) ||
            !rawAdapter)
            return false;
        ComOwner<IDXGIAdapter> adapter(static_cast<IDXGIAdapter*>(rawAdapter));
        CUdevice device = 0;
        if (getDevice(&device, adapter.get()) == CUDA_SUCCESS && device == inOrdinal) {
            if (ioAdapter)
                ioAdapter->Release();
            ioAdapter = adapter.release();
            return true;
        }
    }
}

bool CreateD3D11DeviceOnAdapter(IDXGIAdapter* inAdapter, ID3D11Device** outDevice, ID3D11DeviceContext** outContext)
{
    ComOwner<IDXGIAdapter> const adapter(inAdapter);
    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    if (UseGPUValidationLayers())
        flags |= D3D11_CREATE_DEVICE_DEBUG;
    D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_UNKNOWN;
    if (!adapter) {
        KR_TRACE("Korrin", 6, "Unable to find associated IDXGIAdapter for CUDA device. Using default." << TraceEndl);
        driverType = D3D_DRIVER_TYPE_HARDWARE;
    }
    D3D_FEATURE_LEVEL level{};
    HRESULT const result = D3D11CreateDevice(adapter.get(), driverType, nullptr, flags, kFeatureLevels, 1,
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
