// The layer's sharing queries answer only for live objects of the Windows stand-in, as a driver answers
// only for the contexts and adapters of its own system.

#include "opencl-vendors/LayerTestSupport.h"

#include "core/device/OffscreenContextHandler.h"

#include <d3d11.h>
#include <dxgi1_4.h>

#include <CL/cl_d3d11.h>
#include <CL/cl_gl.h>

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

// Asks the layer which device belongs to an OpenGL context or a DXGI adapter, first while that
// object lives and again after it is destroyed. The second question passes the same handle value,
// so the layer has to notice that the object behind it is gone. The entry points come from the
// extension lookup, and their names differ by vendor for Direct3D 11. Handles travel as integers
// in the property list of OpenCL, which is what this conversion is for.
template <class Handle>
cl_context_properties Property(Handle inHandle)
{
    return reinterpret_cast<cl_context_properties>(inHandle);
}

TEST(OpenCLLayerSharing, OpenGLContextsAreAnsweredWhileTheyLive)
{
    ScopedLayer const layer("amd");
    LayerHandles const handles = ReadLayerHandles().at(0);
    // Looked up without a platform; the platform is named in the property list of each call
    // instead.
    auto const getInfo =
        reinterpret_cast<clGetGLContextInfoKHR_fn>(CL().clGetExtensionFunctionAddress("clGetGLContextInfoKHR"));
    ASSERT_NE(getInfo, nullptr);
    DeviceOffscreenContextHandler handler;
    handler.Create();
    // Name and value pairs closed by a zero. The list holds copies of the handle values, so it
    // still names the old context after the handler has destroyed it.
    std::vector<cl_context_properties> const properties{CL_CONTEXT_PLATFORM,
                                                        Property(handles.mPlatform),
                                                        CL_GL_CONTEXT_KHR,
                                                        Property(handler.mGLContext),
                                                        CL_WGL_HDC_KHR,
                                                        Property(handler.mDeviceContext),
                                                        0};
    // There is room for six devices, so a byte count of one handle shows that one device was
    // answered and not that the array was full.
    cl_device_id devices[6] = {};
    std::size_t bytes = 0;
    ASSERT_EQ(getInfo(properties.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, sizeof(devices), devices, &bytes), CL_SUCCESS);
    EXPECT_EQ(bytes, sizeof(cl_device_id));
    EXPECT_EQ(devices[0], handles.mDevice);
    cl_int error = CL_SUCCESS;
    cl_context const shared = CL().clCreateContext(properties.data(), 1, &handles.mDevice, nullptr, nullptr, &error);
    EXPECT_EQ(error, CL_SUCCESS);
    // The shared context is released while the OpenGL context still exists.
    CL().clReleaseContext(shared);

    // From here on the same list must be refused, by the query and by the creation of a context
    // alike.
    handler.Destroy();
    EXPECT_EQ(getInfo(properties.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, sizeof(devices), devices, &bytes),
              CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR);
    EXPECT_EQ(CL().clCreateContext(properties.data(), 1, &handles.mDevice, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR);
}

TEST(OpenCLLayerSharing, Direct3D11AdaptersAreAnsweredWhileTheyLiveAndByTheVendorsEntryPoint)
{
    IDXGIFactory4* factory = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    // The factory and the adapter each come with one reference that this test has to give back.
    ASSERT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
    for (char const* const vendor : {"amd", "nvidia"}) {
        SCOPED_TRACE(vendor);
        // Lives for one pass of the loop, so each vendor is presented alone and the handles are
        // read again for it.
        ScopedLayer const layer(vendor);
        LayerHandles const handles = ReadLayerHandles().at(0);
        bool const nvidia = std::string(vendor) == "nvidia";
        // Both names are called through the KHR function type and with the KHR constants, so one
        // call below serves both vendors.
        auto const find = [&](char const* inName) {
            return reinterpret_cast<clGetDeviceIDsFromD3D11KHR_fn>(
                CL().clGetExtensionFunctionAddressForPlatform(handles.mPlatform, inName));
        };
        // Each comparison holds in both directions: NVIDIA must offer the NV name and lack the KHR
        // one, and AMD the reverse.
        EXPECT_EQ(find("clGetDeviceIDsFromD3D11KHR") == nullptr, nvidia);
        EXPECT_EQ(find("clGetDeviceIDsFromD3D11NV") == nullptr, !nvidia);
        auto const getDevices = find(nvidia ? "clGetDeviceIDsFromD3D11NV" : "clGetDeviceIDsFromD3D11KHR");
        ASSERT_NE(getDevices, nullptr);
        cl_device_id device = nullptr;
        cl_uint count = 0;
        EXPECT_EQ(getDevices(handles.mPlatform, CL_D3D11_DXGI_ADAPTER_KHR, adapter, CL_PREFERRED_DEVICES_FOR_D3D11_KHR,
                             1, &device, &count),
                  CL_SUCCESS);
        EXPECT_EQ(device, handles.mDevice);
        EXPECT_EQ(count, 1u);
        // The factory is a live object of the wrong kind, so being alive is not enough for an
        // answer.
        EXPECT_EQ(getDevices(handles.mPlatform, CL_D3D11_DXGI_ADAPTER_KHR, factory, CL_PREFERRED_DEVICES_FOR_D3D11_KHR,
                             1, &device, &count),
                  CL_INVALID_VALUE)
            << "a factory is no adapter";
    }
    // Gives back the reference from the enumeration. The variable keeps its old value, which is
    // passed once more below.
    adapter->Release();
    // The layers of the loop are gone by now, so a platform has to be presented again before the
    // last question.
    ScopedLayer const layer("amd");
    LayerHandles const handles = ReadLayerHandles().at(0);
    auto const getDevices = reinterpret_cast<clGetDeviceIDsFromD3D11KHR_fn>(
        CL().clGetExtensionFunctionAddressForPlatform(handles.mPlatform, "clGetDeviceIDsFromD3D11KHR"));
    cl_uint count = 0;
    // Zero entries with a null array is a valid way to ask for the count alone, which leaves the
    // adapter as the reason for the refusal.
    EXPECT_EQ(getDevices(handles.mPlatform, CL_D3D11_DXGI_ADAPTER_KHR, adapter, CL_ALL_DEVICES_FOR_D3D11_KHR, 0,
                         nullptr, &count),
              CL_INVALID_VALUE)
        << "the adapter is gone";
    factory->Release();
}

} // namespace
} // namespace KR::Testing
