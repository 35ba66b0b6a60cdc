// Contexts of vendor GPUs through the vendor layer: sharing with OpenGL and Direct3D 11, the Intel
// rules, and the retry without OpenGL.

#include "opencl-vendors/DeviceVendorSupport.h"
#include "opencl/DeviceTestSupport.h"
#include "opencl/OpenCLInterop.h"
#include "support/Assertions.h"

#include "core/device/OffscreenContextHandler.h"

#include <Korrin/OpenCL/OpenCLQuery.h>

#include <WindowsStandIn/LiveObjects.h>
#include <WindowsStandIn/OpenGL.h>

#include <d3d11.h>
#include <dxgi1_4.h>

#include <CL/cl_d3d11.h>
#include <CL/cl_gl.h>
#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <mutex>

namespace KR::Testing {
namespace {

using Properties = std::vector<cl_context_properties>;

// OpenCL property lists hold handles as integers of pointer size, so a handle is stored by its
// bits.
template <class Handle>
cl_context_properties Property(Handle inHandle)
{
    return reinterpret_cast<cl_context_properties>(inHandle);
}

Properties ContextProperties(cl_context inContext)
{
    std::size_t bytes = 0;
    // The first call asks for the size in bytes, the second fills the list. The closing 0 is part
    // of it: a context with a platform alone gives three entries, the key, the handle and 0.
    CL().clGetContextInfo(inContext, CL_CONTEXT_PROPERTIES, 0, nullptr, &bytes);
    Properties properties(bytes / sizeof(cl_context_properties));
    CL().clGetContextInfo(inContext, CL_CONTEXT_PROPERTIES, bytes, properties.data(), nullptr);
    return properties;
}

// "Korrin" traces while it lives.
class KorrinTraces {
public:
    KorrinTraces()
    {
        // The level is raised before the sink goes in, so that detailed messages reach it.
        qelcore::debug::Trace::SetLevel("Korrin", 6);
        mPrevious = qelcore::debug::Trace::SetSink([this](std::string_view inCategory, int, std::string_view inText) {
            // A trace may come from another thread while the test searches the list.
            std::lock_guard<std::mutex> lock(mMutex);
            if (inCategory == "Korrin")
                mMessages.emplace_back(inText);
        });
    }
    ~KorrinTraces()
    {
        // The sink captured this object, so the previous one has to be back before the members are
        // destroyed.
        qelcore::debug::Trace::SetSink(mPrevious);
        qelcore::debug::Trace::SetLevel("Korrin", -1);
    }
    bool Holds(std::string const& inStart)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // rfind from position 0 can match only at the start, so this is a prefix test; whatever
        // follows in the message is left open.
        for (std::string const& message : mMessages)
            if (message.rfind(inStart, 0) == 0)
                return true;
        return false;
    }

private:
    std::mutex mMutex;
    std::vector<std::string> mMessages;
    qelcore::debug::Trace::Sink mPrevious;
};

// A Direct3D 11 device of the host's, made on this system's adapter.
struct HostD3D11Device {
    HostD3D11Device()
    {
        IDXGIFactory4* factory = nullptr;
        IDXGIAdapter1* adapter = nullptr;
        EXPECT_EQ(CreateDXGIFactory2(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory)), S_OK);
        EXPECT_EQ(factory->EnumAdapters1(0, &adapter), S_OK);
        // Direct3D requires the driver type UNKNOWN when an adapter is passed; a hardware type
        // together with an adapter is refused.
        EXPECT_EQ(D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                    &mDevice, nullptr, nullptr),
                  S_OK);
        // The device keeps what it needs of the adapter, so the local references can go at once.
        adapter->Release();
        factory->Release();
    }
    ~HostD3D11Device() { mDevice->Release(); }
    // Release returns the count that is left, so the pair reads the count without changing it:
    // from 1, AddRef makes 2 and Release returns 1.
    ULONG References() const { return (mDevice->AddRef(), mDevice->Release()); }

    ID3D11Device* mDevice = nullptr;
};

// Checks for leaks around each test: the live system objects are counted as the fixture is built
// and must be the same at teardown. A test therefore has to let go of its devices by the end of
// its body.
class OpenCLVendorDeviceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Undoes a vendor string set by a test, which would decide about OpenGL sharing in the
        // next one.
        WindowsStandIn::SetOpenGLVendor("Stand-in OpenGL");
        // The locals of the test body are gone by now, so a device still counted here is held by
        // something else.
        EXPECT_EQ(WindowsStandIn::GetLiveObjects(), mLiveBefore);
    }

    // The one device of inVendor, initialised as the first of the framework.
    boost::shared_ptr<OpenCLDevice> Initialized(void* inD3D11Device = nullptr)
    {
        boost::shared_ptr<OpenCLDevice> device = FirstOpenCLDevice();
        if (device)
            device->Initialize(kKernelLoadAction_None, nullptr, nullptr, inD3D11Device);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded here and the caller stops on the null pointer.
        EXPECT_TRUE(device && device->mInitialized);
        return device && device->mInitialized ? device : nullptr;
    }

    // Counted while the fixture is built, before the test body makes anything.
    WindowsStandIn::LiveObjects const mLiveBefore = WindowsStandIn::GetLiveObjects();
    // Holds for the whole test; a test that needs other flags puts a second ScopedFlags on top for
    // its own scope.
    ScopedFlags const mFlags{DefaultTestFlags()};
};

TEST_F(OpenCLVendorDeviceTest, TheFirstAMDDeviceSharesWithOpenGLAndItsOwnDirect3D11Device)
{
    // Declared before the device, so the layer is in place when the device is looked up and is
    // still configured when the device is destroyed.
    ScopedLayer const layer("amd");
    boost::shared_ptr<OpenCLDevice> device = Initialized();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->mGLSharing);
    ASSERT_NE(device->GetD3D11Device(), nullptr);
    EXPECT_NE(device->GetD3D11DeviceContext(), nullptr);
    EXPECT_NE(device->GetD3D11ContextMutex(), nullptr);
    // No host device was passed, so the one extra device is the library's own.
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Devices, mLiveBefore.mD3D11Devices + 1);
    // The whole list is compared, which fixes the order as well: four pairs and the closing 0,
    // nine entries.
    EXPECT_EQ(ContextProperties(device->mContext),
              (Properties{CL_CONTEXT_PLATFORM, Property(device->mPlatform), CL_GL_CONTEXT_KHR,
                          Property(device->GetOffscreenOpenGLContextHandle()), CL_WGL_HDC_KHR,
                          Property(device->GetOffscreenOpenGLDeviceHandle()), CL_CONTEXT_D3D11_DEVICE_KHR,
                          Property(device->GetD3D11Device()), 0}));
    EXPECT_FALSE(device->SupportsIntelSubgroups());
    EXPECT_FALSE(device->mForceHostMemory);
    EXPECT_TRUE(device->SupportsTextureAccessMode(kAccessMode_Write)) << "the layer offers images over buffers";
    device->Shutdown(true);
    device.reset(); // releases the Direct3D 11 device: the fixture checks that nothing is left
}

TEST_F(OpenCLVendorDeviceTest, ALaterDeviceOfTheFrameworkDoesNotShareWithOpenGL)
{
    ScopedLayer const layer("amd");
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    // Initialize is bypassed so that the argument can be false, as for a device that is not the
    // framework's first.
    ASSERT_TRUE(device->CreateContext(false));
    // The device does offer the extension, so the missing sharing comes from the argument and not
    // from the device.
    EXPECT_TRUE(device->HasExtension("cl_khr_gl_sharing"));
    EXPECT_FALSE(device->mGLSharing);
    Properties const properties = ContextProperties(device->mContext);
    EXPECT_EQ(std::count(properties.begin(), properties.end(), CL_GL_CONTEXT_KHR), 0);
    // Only the context was made, without Initialize, so it is undone by its own counterpart and
    // not by Shutdown.
    device->DestroyContext();
}

TEST_F(OpenCLVendorDeviceTest, IntelSharesWithOpenGLOnlyWhenTheCurrentContextIsIntels)
{
    ScopedLayer const layer("intel");
    KorrinTraces traces;
    for (char const* const vendor : {"Stand-in OpenGL", "Intel(R) Corporation"}) {
        // Set before the device is initialised, because the vendor is looked at while the context
        // is being made.
        WindowsStandIn::SetOpenGLVendor(vendor);
        boost::shared_ptr<OpenCLDevice> device = Initialized();
        ASSERT_TRUE(device);
        EXPECT_EQ(device->mGLSharing, std::string(vendor).find("Intel") != std::string::npos) << vendor;
        EXPECT_TRUE(device->mSimultaneousSharing);
        EXPECT_TRUE(device->SupportsIntelSubgroups());
        EXPECT_TRUE(device->mForceHostMemory) << "a discrete Intel device with the extension";
        ASSERT_NE(device->GetD3D11Device(), nullptr);
        Properties const properties = ContextProperties(device->mContext);
        // With fewer entries, end() - 5 would point before the start of the list.
        ASSERT_GE(properties.size(), 5u);
        // Only the tail is compared, two pairs and the closing 0, because the OpenGL entries
        // before it are there in one pass and not in the other.
        EXPECT_EQ((Properties{properties.end() - 5, properties.end()}),
                  (Properties{CL_CONTEXT_D3D11_DEVICE_KHR, Property(device->GetD3D11Device()),
                              CL_CONTEXT_INTEROP_USER_SYNC, 1, 0}));
        device->Shutdown(true);
    }
    EXPECT_TRUE(traces.Holds("Created D3D11Device for Intel GPU"));
}

TEST_F(OpenCLVendorDeviceTest, IntelFlagsTurnOffForcedHostMemoryAndUserSync)
{
    ScopedLayer const layer("intel");
    // Laid over the fixture's default flags, before the device reads them.
    ScopedFlags const flags(
        FlagMap{{"KR.OpenCL.IntelDiscrete_UseForceSPM", "false"}, {"KR.CL_CONTEXT_INTEROP_USER_SYNC", "false"}});
    boost::shared_ptr<OpenCLDevice> const device = Initialized();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->mForceHostMemory);
    Properties const properties = ContextProperties(device->mContext);
    ASSERT_GE(properties.size(), 3u);
    // The key stays in the list with the value 0 instead of being left out; the second 0 ends the
    // list.
    EXPECT_EQ((Properties{properties.end() - 3, properties.end()}), (Properties{CL_CONTEXT_INTEROP_USER_SYNC, 0, 0}));
    device->Shutdown(true);
}

TEST_F(OpenCLVendorDeviceTest, TheHostsDirect3D11DeviceIsAdoptedOnlyWithSimultaneousSharing)
{
    HostD3D11Device const host;
    // The baseline for the host's device; each case must come back to it.
    ULONG const references = host.References();
    struct Case {
        char const* mVendor;
        char const* mDisable;
        bool mAdopted;
    };
    // Adoption needs both an Intel device and the flag at "false"; each of the other two cases
    // breaks one of these conditions.
    for (Case const testCase :
         {Case{"intel", "false", true}, Case{"intel", "true", false}, Case{"amd", "false", false}}) {
        ScopedLayer const layer(testCase.mVendor);
        ScopedFlags const flags(FlagMap{{"KR.DisableIntelD3D11_Context_Sharing", testCase.mDisable}});
        boost::shared_ptr<OpenCLDevice> device = Initialized(host.mDevice);
        ASSERT_TRUE(device);
        std::string const label = std::string(testCase.mVendor) + ", disabled " + testCase.mDisable;
        Properties const properties = ContextProperties(device->mContext);
        bool const shared = std::count(properties.begin(), properties.end(), CL_CONTEXT_D3D11_DEVICE_KHR) != 0;
        EXPECT_EQ(shared, testCase.mAdopted) << label;
        // A host device that is not adopted is not replaced by one of the library's own: the
        // getter gives null and the live count below stays at the host's single device.
        EXPECT_EQ(device->GetD3D11Device(), testCase.mAdopted ? host.mDevice : nullptr) << label;
        // Even an adopted device comes without a device context and a mutex, unlike the device the
        // library makes for itself.
        EXPECT_EQ(device->GetD3D11DeviceContext(), nullptr) << label;
        EXPECT_EQ(device->GetD3D11ContextMutex(), nullptr) << label;
        // Adoption takes one reference of its own, which must be given back once the device is
        // gone.
        EXPECT_EQ(host.References(), references + (testCase.mAdopted ? 1 : 0)) << label;
        EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Devices, mLiveBefore.mD3D11Devices + 1) << label;
        device->Shutdown(true);
        // Destroyed here and not at the end of the pass, so that the next line sees the references
        // after the release.
        device.reset();
        EXPECT_EQ(host.References(), references) << label;
    }
}

TEST_F(OpenCLVendorDeviceTest, AFailedContextIsRetriedWithoutOpenGL)
{
    // Makes the first context creation fail; the second one, without OpenGL, goes through.
    ScopedLayer const layer("amd", "clCreateContext:1");
    KorrinTraces traces;
    boost::shared_ptr<OpenCLDevice> const device = Initialized();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->mGLSharing);
    Properties const properties = ContextProperties(device->mContext);
    // The retry drops the OpenGL entries and keeps the Direct3D 11 one, so a failure costs only
    // the OpenGL sharing.
    EXPECT_EQ(std::count(properties.begin(), properties.end(), CL_GL_CONTEXT_KHR), 0);
    EXPECT_EQ(std::count(properties.begin(), properties.end(), CL_CONTEXT_D3D11_DEVICE_KHR), 1);
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Devices, mLiveBefore.mD3D11Devices + 1)
        << "the retry's Direct3D 11 device replaces the first attempt's";
    EXPECT_TRUE(traces.Holds("Warning: CL/GL sharing not available."));
    device->Shutdown(true);
}

TEST_F(OpenCLVendorDeviceTest, WithoutTheGraphicsDebugLayerThereIsNoDirect3D11Sharing)
{
    ScopedLayer const layer("amd");
    ScopedFlags const flags(FlagMap{{"KR.GPUValidationLayers", "true"}});
    boost::shared_ptr<OpenCLDevice> const device = Initialized();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetD3D11Device(), nullptr);
    // The missing Direct3D 11 device does not affect OpenGL: the context is still made and shares
    // with it.
    EXPECT_TRUE(device->mGLSharing);
    EXPECT_EQ(WindowsStandIn::GetLiveObjects().mD3D11Devices, mLiveBefore.mD3D11Devices);
    device->Shutdown(true);
}

// The capabilities of each vendor's device with live OpenGL contexts, and the Direct3D 11 device found
// for it on this system's adapter.
TEST_F(OpenCLVendorDeviceTest, InteropCapabilitiesAndDirect3D11DevicesByVendor)
{
    DeviceOffscreenContextHandler handler;
    // The property lists below carry these OpenGL handles, so they must stay alive until the loop
    // is done.
    handler.Create();
    struct Case {
        char const* mVendor;
        DeviceVendor mDeviceVendor;
        OpenCLInteropCapabilities mCaps;
    };
    Case const cases[] = {
        {"amd", kDeviceVendor_AMD, kOpenCLInterop_D3D11Sharing | kOpenCLInterop_GLSharing},
        {"intel", kDeviceVendor_Intel, 15},
        {"nvidia", kDeviceVendor_NVIDIA, kOpenCLInterop_D3D11Sharing | kOpenCLInterop_GLSharing},
    };
    for (Case const& testCase : cases) {
        ScopedLayer const layer(testCase.mVendor);
        std::vector<cl_platform_id> platforms;
        ASSERT_EQ(GetPlatformIDs(platforms), CL_SUCCESS);
        std::vector<cl_device_id> devices;
        ASSERT_EQ(GetDeviceIDs(platforms.at(0), CL_DEVICE_TYPE_GPU, devices), CL_SUCCESS);
        cl_device_id const device = devices.at(0);
        std::string text;
        GetCLInfo(device, CL_DEVICE_EXTENSIONS, text);
        // c_str() ends the text at its first null character, so that a terminator inside the
        // string does not become part of the last extension's name.
        std::istringstream words(text.c_str());
        // Splits the text at white space; the empty braces are the iterator that marks the end of
        // the stream.
        std::set<std::string> const extensions{std::istream_iterator<std::string>(words), {}};
        Properties const withGL{CL_CONTEXT_PLATFORM,
                                Property(platforms[0]),
                                CL_GL_CONTEXT_KHR,
                                Property(handler.mGLContext),
                                CL_WGL_HDC_KHR,
                                Property(handler.mDeviceContext),
                                0};
        bool const nvidia = testCase.mDeviceVendor == kDeviceVendor_NVIDIA;
        EXPECT_EQ(GetOpenCLInteropCapabilities(extensions, device, withGL, nvidia), testCase.mCaps) << testCase.mVendor;
        // The last argument chooses which vendor's form of the Direct3D 11 extension counts. With
        // the wrong choice the bit must be missing, although the device is the same.
        EXPECT_EQ(GetOpenCLInteropCapabilities(extensions, device, withGL, !nvidia) & kOpenCLInterop_D3D11Sharing, 0u)
            << testCase.mVendor << ": the other vendor's Direct3D 11 extension";
        Properties const withoutGL{CL_CONTEXT_PLATFORM, Property(platforms[0]), 0};
        // Listing the extension is not enough: without OpenGL handles in the properties there is
        // no context to share with.
        EXPECT_EQ(GetOpenCLInteropCapabilities(extensions, device, withoutGL, nvidia) & kOpenCLInterop_GLSharing, 0u);

        ID3D11Device* d3d11 = nullptr;
        ID3D11DeviceContext* context = nullptr;
        // A match hands over a reference to both the device and its context, which the caller
        // releases.
        ASSERT_TRUE(FindOpenCLDeviceForD3D11Adapter(device, platforms[0], testCase.mDeviceVendor, &d3d11, &context))
            << testCase.mVendor;
        EXPECT_TRUE(d3d11 && context);
        context->Release();
        d3d11->Release();
        // The address of a local object, which no platform lists as a device, so the search has to
        // end without a match.
        cl_device_id const stranger = reinterpret_cast<cl_device_id>(&handler);
        EXPECT_FALSE(FindOpenCLDeviceForD3D11Adapter(stranger, platforms[0], testCase.mDeviceVendor, &d3d11, &context));
    }
    handler.Destroy();
}

} // namespace
} // namespace KR::Testing
