#include "directx/DirectXDiscovery.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "directx/DirectXApi.h"
#include "directx/DirectXCreator.h"
#include "directx/DirectXDevice.h"
#include "directx/DirectXResults.h"

#include <d3d12sdklayers.h>

#include <boost/shared_ptr.hpp>

#include <iterator>

namespace KR {
namespace {

// 6.5 down to 5.1, as D3D_SHADER_MODEL values: the major version above the minor one.
constexpr u32 kShaderModels[] = {0x65, 0x64, 0x63, 0x62, 0x61, 0x60, 0x51};
constexpr D3D_FEATURE_LEVEL kFeatureLevels[] = {D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_1,
                                                D3D_FEATURE_LEVEL_11_0};
// Messages of the debug layer that the info queue does not keep.
D3D12_MESSAGE_ID kDeniedMessages[] = {static_cast<D3D12_MESSAGE_ID>(930), static_cast<D3D12_MESSAGE_ID>(931),
                                      static_cast<D3D12_MESSAGE_ID>(907)};

std::string DescriptionOf(DXGI_ADAPTER_DESC1 const& inDesc)
{
    return qelcore::string::UTF16toStdString(qelcore::string::WcharToUTF16(inDesc.Description));
}

void ConfigureInfoQueue(ID3D12Device& inDevice)
{
    ComRef<ID3D12InfoQueue> infoQueue;
    if (FAILED(inDevice.QueryInterface(IID_ID3D12InfoQueue, infoQueue.Out())))
        return;
    infoQueue->SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_CORRUPTION, TRUE);
    infoQueue->SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_ERROR, TRUE);
    D3D12_INFO_QUEUE_FILTER filter{};
    filter.DenyList.NumIDs = static_cast<UINT>(std::size(kDeniedMessages));
    filter.DenyList.pIDList = kDeniedMessages;
    infoQueue->AddStorageFilterEntries(&filter);
}

bool IsIntegrated(ID3D12Device& inDevice, std::string const& inDescription)
{
    D3D12_FEATURE_DATA_ARCHITECTURE1 architecture{};
    HRESULT const result =
        inDevice.CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE1, &architecture, sizeof(architecture));
    if (FAILED(result)) {
        KR_TRACE("Korrin.Directx", 5,
                 "D3D12_FEATURE_ARCHITECTURE1 for adapter failed. " << DirectXResultHex(result)
                                                                    << " Desc: " << inDescription << TraceEndl);
        return false;
    }
    return architecture.UMA == 1 && architecture.CacheCoherentUMA == 1;
}

// The device of one hardware adapter, or null after its trace.
DevicePtr CreateDevice(IDXGIAdapter1& inAdapter, u32 inFrameworkIndex, u32 inGlobalIndex, u32 inAdapterIndex,
                       bool inDebug)
{
    DXGI_ADAPTER_DESC1 desc{};
    if (HRESULT const result = inAdapter.GetDesc1(&desc); FAILED(result)) {
        KR_TRACE("Korrin.DirectX", 5, "GetDesc3 failed " << DirectXResultHex(result) << TraceEndl);
        return {};
    }
    std::string const description = DescriptionOf(desc);
    if (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) {
        KR_TRACE("Korrin.Directx", 5, "Skipping Software Adapters. Desc: " << description << TraceEndl);
        return {};
    }
    ComRef<ID3D12Device> d3dDevice;
    HRESULT const created =
        DX().D3D12CreateDevice(&inAdapter, D3D_FEATURE_LEVEL_12_0, IID_ID3D12Device, d3dDevice.Out());
    if (FAILED(created) || !d3dDevice) {
        KR_TRACE("Korrin.Directx", 5,
                 "Create device for adapter failed. " << DirectXResultHex(created) << " Desc: " << description
                                                      << TraceEndl);
        return {};
    }
    d3dDevice->SetName(L"Korrin Device");
    if (inDebug)
        ConfigureInfoQueue(*d3dDevice);
    bool const integrated = IsIntegrated(*d3dDevice, description);
    double const shaderModel = GetHighestShaderModel(*d3dDevice);
    double const featureLevel = GetMaxFeatureLevel(*d3dDevice);

    boost::shared_ptr<DirectXDevice> const device(new DirectXDevice(inFrameworkIndex, inGlobalIndex, inAdapterIndex));
    device->mD3D12Device = std::move(d3dDevice);
    device->mName = description;
    device->mVendor = GetVendorFromName(description);
    device->mPlatformVendor = kDeviceVendor_Microsoft;
    device->mComputeCapability = shaderModel;
    device->mDriverVersion = featureLevel;
    device->mIntegrated = integrated;
    device->mZeroCopy = false;
    device->mTotalMemory = desc.DedicatedVideoMemory;
    if (int const overrideMB = ReadConfigInt("KR.VideoMemoryMB", 0, 0); overrideMB != 0)
        device->mTotalMemory = static_cast<u64>(overrideMB) << 20;
    return device;
}

} // namespace

void CreateDirectXDevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog)
{
    std::vector<DevicePtr> const devices = EnumerateDirectXDevices(static_cast<u32>(ioDevices.size()));
    ioDevices.insert(ioDevices.end(), devices.begin(), devices.end());
    if (devices.empty())
        ioLog << "No DirectX devices Found" << std::endl;
}

std::vector<DevicePtr> EnumerateDirectXDevices(u32 inFirstGlobalIndex)
{
    std::vector<DevicePtr> devices;
    if (!DX().HasRuntime())
        return devices;
    bool const debug = EnableD3D12DebugLayer();
    ComRef<IDXGIFactory4> factory;
    if (FAILED(DX().CreateDXGIFactory2(debug ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_IDXGIFactory4, factory.Out()))) {
        KR_TRACE("Korrin.DirectX", 5, "DXGIFactory not found. Debug layer " << (debug ? "on" : "off") << TraceEndl);
        return devices;
    }
    ComRef<IDXGIFactory6> factory6;
    if (FAILED(factory->QueryInterface(IID_IDXGIFactory6, factory6.Out()))) {
        KR_TRACE("Korrin.DirectX", 5, "No adapters found" << TraceEndl);
        return devices;
    }
    u32 frameworkIndex = 0;
    for (UINT index = 0;; ++index) {
        ComRef<IDXGIAdapter1> adapter;
        if (FAILED(factory6->EnumAdapterByGpuPreference(index, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1,
                                                        adapter.Out()))) {
            if (index == 0)
                KR_TRACE("Korrin.DirectX", 5, "No adapters found" << TraceEndl);
            break;
        }
        if (DevicePtr device =
                CreateDevice(*adapter.Get(), frameworkIndex, inFirstGlobalIndex + frameworkIndex, index, debug)) {
            devices.push_back(std::move(device));
            ++frameworkIndex;
        }
    }
    return devices;
}

bool EnableD3D12DebugLayer()
{
    if (!ReadConfigBool("KR.GPUValidationLayers", false))
        return false;
    ComRef<ID3D12Debug> debug;
    if (!DX().D3D12GetDebugInterface || FAILED(DX().D3D12GetDebugInterface(IID_ID3D12Debug, debug.Out()))) {
        KR_TRACE("Korrin.DirectX", 5, "WARNING: Direct3D Debug Device is not available\n" << TraceEndl);
        return false;
    }
    debug->EnableDebugLayer();
    return true;
}

double GetHighestShaderModel(ID3D12Device& inDevice)
{
    HRESULT result = E_FAIL;
    for (u32 const model : kShaderModels) {
        D3D12_FEATURE_DATA_SHADER_MODEL data{static_cast<D3D_SHADER_MODEL>(model)};
        result = inDevice.CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &data, sizeof(data));
        if (SUCCEEDED(result)) {
            auto const value = static_cast<u32>(data.HighestShaderModel);
            return (value >> 4) + (value & 15) / 100.0;
        }
    }
    if (result == E_INVALIDARG)
        KR_TRACE("Korrin.Directx", 5, "DirectX Shader model adapter below version 5.1." << TraceEndl);
    else
        KR_TRACE("Korrin.Directx", 5,
                 "D3D12_FEATURE_SHADER_MODEL for adapter failed. " << DirectXResultHex(result) << TraceEndl);
    return 0.0;
}

double GetMaxFeatureLevel(ID3D12Device& inDevice)
{
    D3D12_FEATURE_DATA_FEATURE_LEVELS data{static_cast<UINT>(std::size(kFeatureLevels)), kFeatureLevels,
                                           D3D_FEATURE_LEVEL_11_0};
    HRESULT const result = inDevice.CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &data, sizeof(data));
    if (FAILED(result)) {
        KR_TRACE("Korrin.Directx", 5,
                 "D3D12_FEATURE_FEATURE_LEVELS for adapter failed. " << DirectXResultHex(result) << TraceEndl);
        return 0.0;
    }
    auto const level = static_cast<u32>(data.MaxSupportedFeatureLevel);
    return (level >> 12) + ((level >> 8) & 15) / 100.0 + (level & 255) / 100000.0;
}

} // namespace KR
