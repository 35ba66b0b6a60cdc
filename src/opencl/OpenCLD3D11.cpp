#include "opencl/OpenCLInterop.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "core/platform/ComRef.h"

#include <d3d11.h>
#include <dxgi1_4.h>

#include <CL/cl_d3d11.h>
#include <qelcore/Utility.h>

#include <iterator>

namespace KR {
namespace {

D3D_FEATURE_LEVEL const kFeatureLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                            D3D_FEATURE_LEVEL_10_0};

clGetDeviceIDsFromD3D11KHR_fn FindEntryPoint(cl_platform_id inPlatform, DeviceVendor inVendor)
{
    char const* const name =
        inVendor == kDeviceVendor_NVIDIA ? "clGetDeviceIDsFromD3D11NV" : "clGetDeviceIDsFromD3D11KHR";
    return reinterpret_cast<clGetDeviceIDsFromD3D11KHR_fn>(
        CL().clGetExtensionFunctionAddressForPlatform(inPlatform, name));
}

ComRef<IDXGIFactory4> CreateFactory(bool inDebug)
{
    ComRef<IDXGIFactory4> factory;
    if (FAILED(CreateDXGIFactory2(inDebug ? DXGI_CREATE_FACTORY_DEBUG : 0, IID_IDXGIFactory4, factory.Out())))
        factory.Reset();
    return factory;
}

// The OpenCL devices that the runtime prefers for the adapter; empty when it names none.
std::vector<cl_device_id> PreferredDevices(clGetDeviceIDsFromD3D11KHR_fn inEntryPoint, cl_platform_id inPlatform,
                                           IDXGIAdapter1* inAdapter)
{
    cl_uint count = 0;
    if (inEntryPoint(inPlatform, CL_D3D11_DXGI_ADAPTER_KHR, inAdapter, CL_PREFERRED_DEVICES_FOR_D3D11_KHR, 0, nullptr,
                     &count) != CL_SUCCESS ||
        count == 0)
        return {};
    std::vector<cl_device_id> devices(count);
    if (inEntryPoint(inPlatform, CL_D3D11_DXGI_ADAPTER_KHR, inAdapter, CL_PREFERRED_DEVICES_FOR_D3D11_KHR, count,
                     devices.data(), nullptr) != CL_SUCCESS)
        return {};
    return devices;
}

// The outputs are written only on success.
bool CreateDevice(IDXGIAdapter1* inAdapter, UINT inFlags, ID3D11Device** outDevice, ID3D11DeviceContext** outContext)
{
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    HRESULT const result =
        D3D11CreateDevice(inAdapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, inFlags, kFeatureLevels,
                          static_cast<UINT>(std::size(kFeatureLevels)), D3D11_SDK_VERSION, &device, nullptr, &context);
    if (FAILED(result)) {
        KR_TRACE("Korrin", 6,
                 "DX11 device creation failed. Skipping adapter. Error:"
                     << qelcore::utility::GetErrorString(static_cast<int>(result)) << TraceEndl);
        return false;
    }
    *outDevice = device;
    *outContext = context;
    return true;
}

} // namespace

bool FindOpenCLDeviceForD3D11Adapter(cl_device_id inDevice, cl_platform_id inPlatform, DeviceVendor inVendor,
                                     ID3D11Device** outDevice, ID3D11DeviceContext** outContext)
{
    clGetDeviceIDsFromD3D11KHR_fn const entryPoint = FindEntryPoint(inPlatform, inVendor);
    if (!entryPoint)
        return false;
    bool const debug = ReadConfigBool("KR.GPUValidationLayers", false);
    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    if (inVendor != kDeviceVendor_Intel)
        flags |= D3D11_CREATE_DEVICE_SINGLETHREADED;
    if (debug)
        flags |= D3D11_CREATE_DEVICE_DEBUG;
    ComRef<IDXGIFactory4> const factory = CreateFactory(debug);
    if (!factory)
        return false;
    // The list ends with DXGI_ERROR_NOT_FOUND; any other failure ends it too, so that it always ends.
    for (UINT index = 0;; ++index) {
        ComRef<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(index, adapter.OutTyped())) || !adapter)
            return false;
        for (cl_device_id const device : PreferredDevices(entryPoint, inPlatform, adapter.Get())) {
            if (device == inDevice && CreateDevice(adapter.Get(), flags, outDevice, outContext))
                return true;
        }
    }
}

} // namespace KR
