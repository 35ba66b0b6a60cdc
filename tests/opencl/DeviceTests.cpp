// The OpenCL device on the runtime's CPU device: context, extensions, access modes, requirements and
// the resources of an initialised device.

#include "opencl/DeviceTestSupport.h"
#include "opencl/OpenCLCommandQueue.h"
#include "support/Assertions.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/ModuleManager.h>

#include <WindowsStandIn/LiveObjects.h>

#include <gtest/gtest.h>

#include <boost/smart_ptr/bad_weak_ptr.hpp>

#include <set>
#include <sstream>

namespace KR::Testing {
namespace {

class OpenCLDeviceTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(WindowsStandIn::GetLiveObjects(), mLiveBefore); }

    ScopedFlags const mFlags{DefaultTestFlags()};
    WindowsStandIn::LiveObjects const mLiveBefore = WindowsStandIn::GetLiveObjects();
};

TEST_F(OpenCLDeviceTest, ContextCreationReadsTheExtensionsAndDecidesOnSharing)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    EXPECT_FALSE(device->HasContext());
    device->mExtensions = {"stale"};

    ASSERT_TRUE(device->CreateContext(true));
    EXPECT_TRUE(device->HasContext());
    EXPECT_EQ(device->GetContextHandle(), device->mContext);
    EXPECT_EQ(device->GetDeviceHandle(), device->mDeviceId);
    EXPECT_EQ(device->GetPlatformHandle(), device->mPlatform);
    EXPECT_EQ(device->mExtensions, Words(DeviceText(device->mDeviceId, CL_DEVICE_EXTENSIONS)));
    cl_uint references = 0;
    CL().clGetContextInfo(device->mContext, CL_CONTEXT_REFERENCE_COUNT, sizeof(references), &references, nullptr);
    EXPECT_EQ(references, 1u);
    // The runtime offers neither OpenGL nor Direct3D 11 sharing.
    EXPECT_FALSE(device->mGLSharing);
    EXPECT_EQ(device->GetD3D11Device(), nullptr);
    EXPECT_EQ(device->GetD3D11ContextMutex(), nullptr);
    EXPECT_FALSE(device->SupportsIntelSubgroups());

    device->DestroyContext();
    EXPECT_FALSE(device->HasContext());
    device->DestroyContext(); // without a context: nothing
}

TEST_F(OpenCLDeviceTest, TextureAccessModesFollowTheImageFromBufferExtensions)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    struct Case {
        std::set<std::string> mExtensions;
        bool mWrite;
    };
    Case const cases[] = {
        {{}, false},
        {{"cl_khr_gl_sharing", "cl_khr_image2d_from_buffer_x"}, false},
        {{"cl_khr_image2d_from_buffer"}, true},
        {{"cl_amd_image2d_from_buffer_read_only"}, true},
    };
    for (Case const& testCase : cases) {
        device->mExtensions = testCase.mExtensions;
        EXPECT_TRUE(device->SupportsTextureAccessMode(kAccessMode_Read));
        EXPECT_EQ(device->SupportsTextureAccessMode(kAccessMode_Write), testCase.mWrite)
            << testCase.mExtensions.size() << " extensions";
    }
}

TEST_F(OpenCLDeviceTest, RequirementsReadTheVersions)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    EXPECT_TRUE(MeetsAllRequirements(device, true));
    struct Case {
        double mVersion;
        bool mMeets;
    };
    for (Case const testCase : {Case{1.0, true}, Case{2.1, true}, Case{0.99, false}, Case{0.0, false}}) {
        device->mDriverVersion = testCase.mVersion;
        device->mComputeCapability = 3.0;
        EXPECT_EQ(device->MeetsMinimumDriverRequirements(), testCase.mMeets) << testCase.mVersion;
        EXPECT_TRUE(device->MeetsMinimumComputeCapability());
        device->mComputeCapability = testCase.mVersion;
        device->mDriverVersion = 3.0;
        EXPECT_EQ(device->MeetsMinimumComputeCapability(), testCase.mMeets) << testCase.mVersion;
    }
}

TEST_F(OpenCLDeviceTest, InitializedDeviceHasEveryResourceAndKeepsItsPoolsOnReinitialization)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    ASSERT_TRUE(device->mInitialized);
    ASSERT_TRUE(device->mDefaultCommandQueue);
    EXPECT_TRUE(device->mDeviceMemoryManager && device->mHostMemoryManager && device->mModuleManager &&
                device->mTextureHandler && device->mBufferManager);
    EXPECT_TRUE(device->mGLSharing == false);

    // A buffer from the device pool, written by the queue and read back after Synchronize.
    u64 size = 0;
    void* const buffer = device->mDeviceMemoryManager->Allocate(256, &size, 0);
    ASSERT_NE(buffer, nullptr);
    auto const queue = static_cast<cl_command_queue>(device->mDefaultCommandQueue->GetPlatformHandle());
    cl_uint const pattern = 0x5A5A1234;
    ASSERT_EQ(CL().clEnqueueFillBuffer(queue, static_cast<cl_mem>(buffer), &pattern, sizeof(pattern), 0, 256, 0,
                                       nullptr, nullptr),
              CL_SUCCESS);
    device->Synchronize();
    std::vector<cl_uint> read(64, 0);
    ASSERT_EQ(
        CL().clEnqueueReadBuffer(queue, static_cast<cl_mem>(buffer), CL_TRUE, 0, 256, read.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
    EXPECT_EQ(read, std::vector<cl_uint>(64, pattern));
    device->mDeviceMemoryManager->Release(buffer, {});

    boost::shared_ptr<MemoryManager> const pools[] = {device->mDeviceMemoryManager, device->mHostMemoryManager};
    boost::shared_ptr<CommandQueue> const firstQueue = device->mDefaultCommandQueue;
    {
        ScopedFlags const profiling(FlagMap{{"KR.ProfileKernels", "true"}, {"EnableDogEars", "true"}});
        device->ResetDebugFlags();
    }
    ASSERT_TRUE(device->mInitialized);
    EXPECT_EQ(device->mDeviceMemoryManager, pools[0]);
    EXPECT_EQ(device->mHostMemoryManager, pools[1]);
    EXPECT_NE(device->mDefaultCommandQueue, firstQueue);
    EXPECT_TRUE(device->mProfileKernels);

    device->Shutdown(true);
    EXPECT_FALSE(device->HasContext());
    EXPECT_FALSE(device->mDefaultCommandQueue || device->mDeviceMemoryManager || device->mModuleManager ||
                 device->mTextureHandler);
}

TEST_F(OpenCLDeviceTest, ResourcesNeedADeviceOwnedByASharedPointer)
{
    boost::shared_ptr<OpenCLDevice> const owned = FirstOpenCLDevice();
    ASSERT_TRUE(owned);
    OpenCLDevice loose(0, 9, owned->mDeviceId);
    EXPECT_THROW(loose.InitializeResources(1 << 20, 1 << 21, 1 << 20, 1 << 21), boost::bad_weak_ptr);
}

TEST_F(OpenCLDeviceTest, ContextFailureIsAssertedWithTheResultName)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    device->mPlatform = reinterpret_cast<cl_platform_id>(device.get()); // no platform of the runtime's
    ExpectAssertions assertions;
    EXPECT_FALSE(device->CreateContext(true));
    EXPECT_FALSE(device->HasContext());
    ASSERT_EQ(assertions.Count(), 1u);
    EXPECT_EQ(assertions.Reports()[0], "result == CL_SUCCESS: Context creation failure: CL_INVALID_PLATFORM");
}

TEST_F(OpenCLDeviceTest, WGLSharingInfoIsEmptyByDefault)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    WGL_INTEL_cl_sharing_info const info = device->GetWGL_INTEL_cl_sharing_info_OffscreenGL();
    EXPECT_FALSE(info.mFound);
    EXPECT_EQ(info.mTexture2DFromCLImage, nullptr);
    EXPECT_EQ(info.mAcquireCLObjects, nullptr);
    EXPECT_EQ(info.mReleaseCLObjects, nullptr);
    ScopedFlags const enabled(FlagMap{{"QZ.disable_WGL_INTEL_cl_sharing", "false"}});
    EXPECT_FALSE(device->GetWGL_INTEL_cl_sharing_info_OffscreenGL().mFound) << "this system's WGL lacks the extension";
}

} // namespace
} // namespace KR::Testing
