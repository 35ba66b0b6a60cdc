#include "ComObjects.h"

#include <d3d11.h>

#include <algorithm>
#include <new>

using namespace WindowsStandIn;

namespace {

constexpr UINT kKnownFlags =
    D3D11_CREATE_DEVICE_SINGLETHREADED | D3D11_CREATE_DEVICE_DEBUG | D3D11_CREATE_DEVICE_SWITCH_TO_REF |
    D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS | D3D11_CREATE_DEVICE_BGRA_SUPPORT;
constexpr D3D_FEATURE_LEVEL kAllLevels[] = {D3D_FEATURE_LEVEL_9_1,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_3,
                                            D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
                                            D3D_FEATURE_LEVEL_11_1};
constexpr D3D_FEATURE_LEVEL kDefaultLevel = D3D_FEATURE_LEVEL_11_0;

// A device holds a reference to its adapter.
class DeviceObject final : public ComObject<ID3D11Device> {
public:
    explicit DeviceObject(IDXGIAdapter* inAdapter) : ComObject(kD3D11Device, {&IID_ID3D11Device}), mAdapter(inAdapter)
    {
        mAdapter->AddRef();
    }
    ~DeviceObject() override { mAdapter->Release(); }

private:
    IDXGIAdapter* mAdapter;
};

// The immediate context holds a reference to its device.
class ContextObject final : public ComObject<ID3D11DeviceContext> {
public:
    explicit ContextObject(ID3D11Device* inDevice)
        : ComObject(kD3D11DeviceContext, {&IID_ID3D11DeviceContext, &IID_ID3D11DeviceChild}), mDevice(inDevice)
    {
        mDevice->AddRef();
    }
    ~ContextObject() override { mDevice->Release(); }

private:
    ID3D11Device* mDevice;
};

// The argument that the call refuses, or an empty text.
std::string CheckArguments(IDXGIAdapter* inAdapter, D3D_DRIVER_TYPE inDriverType, HMODULE inSoftware, UINT inFlags,
                           D3D_FEATURE_LEVEL const* inLevels, UINT inLevelCount, UINT inSdkVersion)
{
    if (!inAdapter || !FindComObject(inAdapter, kDXGIAdapter))
        return "the adapter " + HandleText(inAdapter) + " is not a live DXGI adapter (this system has no other)";
    if (inDriverType != D3D_DRIVER_TYPE_UNKNOWN)
        return "with an adapter the driver type must be D3D_DRIVER_TYPE_UNKNOWN";
    if (inSoftware)
        return "a software module needs D3D_DRIVER_TYPE_SOFTWARE";
    if (inFlags & ~kKnownFlags)
        return "unknown flags " + std::to_string(inFlags);
    if (inSdkVersion != D3D11_SDK_VERSION)
        return "SDK version " + std::to_string(inSdkVersion) + " is not D3D11_SDK_VERSION";
    if (!inLevels && inLevelCount)
        return "a count of feature levels without a list";
    for (UINT i = 0; inLevels && i < inLevelCount; ++i)
        if (std::find(std::begin(kAllLevels), std::end(kAllLevels), inLevels[i]) == std::end(kAllLevels))
            return "feature level " + std::to_string(inLevels[i]) + " is not one of Direct3D 11";
    return {};
}

} // namespace

HRESULT WINAPI D3D11CreateDevice(IDXGIAdapter* pAdapter, D3D_DRIVER_TYPE DriverType, HMODULE Software, UINT Flags,
                                 D3D_FEATURE_LEVEL const* pFeatureLevels, UINT FeatureLevels, UINT SDKVersion,
                                 ID3D11Device** ppDevice, D3D_FEATURE_LEVEL* pFeatureLevel,
                                 ID3D11DeviceContext** ppImmediateContext)
{
    if (ppDevice)
        *ppDevice = nullptr;
    if (ppImmediateContext)
        *ppImmediateContext = nullptr;
    std::string const refused =
        CheckArguments(pAdapter, DriverType, Software, Flags, pFeatureLevels, FeatureLevels, SDKVersion);
    if (!refused.empty())
        return Fail(E_INVALIDARG, __func__, ERROR_INVALID_PARAMETER, refused);
    if (Flags & D3D11_CREATE_DEVICE_DEBUG)
        return DXGI_ERROR_SDK_COMPONENT_MISSING; // no graphics debug layer is installed
    // Every level of Direct3D 11 is supported, so the first one asked for is the device's.
    D3D_FEATURE_LEVEL const level = pFeatureLevels && FeatureLevels ? pFeatureLevels[0] : kDefaultLevel;
    if (pFeatureLevel)
        *pFeatureLevel = level;
    if (!ppDevice && !ppImmediateContext)
        return S_FALSE; // the arguments would make a device
    auto* const device = new (std::nothrow) DeviceObject(pAdapter);
    if (!device)
        return E_OUTOFMEMORY;
    if (ppImmediateContext)
        *ppImmediateContext = new (std::nothrow) ContextObject(device);
    if (ppDevice)
        *ppDevice = device;
    else
        device->Release(); // the context keeps it
    return S_OK;
}
