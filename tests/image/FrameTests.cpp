// The operation frame on fake devices: what it looks up, refuses and launches.
#include "image/frame/LaunchPerPixel.h"
#include "support/FakeDevice.h"

#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>

#include <gtest/gtest.h>

#include <cstring>

namespace KR::Testing {
namespace {

// Knows the module "Fills" and makes a kernel handle at every lookup.
class CountingModuleManager : public FakeModuleManager {
public:
    void* FindModule(std::string inName) override
    {
        mFound.push_back(inName);
        return mHasModule ? this : nullptr;
    }
    void* GetKernel(void*, void*, char const* inKernelName, char const*) override
    {
        mKernels.push_back(inKernelName);
        return &mKernels;
    }

    bool mHasModule = true;
    std::vector<std::string> mFound;
    std::vector<std::string> mKernels;
};

struct FrameDevice {
    explicit FrameDevice(DeviceVendor inVendor, DeviceFramework inFramework = kDeviceFramework_OpenCL, u32 inIndex = 0)
        : mDevice(MakeFakeDevice(inIndex, 0, inFramework)), mQueue(boost::make_shared<FakeQueue>()),
          mModules(boost::make_shared<CountingModuleManager>())
    {
        mDevice->mVendor = inVendor;
        mDevice->mType = kDeviceType_GPU;
        mDevice->mDefaultCommandQueue = mQueue;
        mDevice->mModuleManager = mModules;
        mDevice->mContextGeneration = 1000 + inIndex;
    }

    int Fill(qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, int inRowBytes = 4096)
    {
        static char sImage[16];
        return FillWithColor(mDevice, sImage, inRowBytes, inFormat, 0, 0, inWidth, inHeight, {1, 2, 3, 4});
    }

    boost::shared_ptr<FakeDevice> mDevice;
    boost::shared_ptr<FakeQueue> mQueue;
    boost::shared_ptr<CountingModuleManager> mModules;
};

TEST(OperationFrame, AFailedLookupIsRememberedUntilTheDeviceIsInitialisedAgain)
{
    FrameDevice device(kDeviceVendor_NVIDIA, kDeviceFramework_OpenCL, 1);
    device.mModules->mHasModule = false;
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Failure);
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Failure);
    ASSERT_EQ(device.mModules->mFound.size(), 1u);
    EXPECT_EQ(device.mModules->mFound[0], "..\\..\\Src\\ImageProcessing\\Fills");

    device.mModules->mHasModule = true;
    device.mDevice->mContextGeneration += 7;
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Success);
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Success);
    EXPECT_EQ(device.mModules->mFound.size(), 2u);
    EXPECT_EQ(device.mModules->mKernels, std::vector<std::string>{"FillWithColorKernel_32"});
    EXPECT_EQ(device.mQueue->mLaunches.size(), 2u);
}

TEST(OperationFrame, LaunchShapesFollowTheFrameworkAndVendor)
{
    struct Case {
        DeviceVendor mVendor;
        DeviceFramework mFramework;
        int mWidth, mHeight;
        std::array<i32, 4> mLaunch; // groups x, y, local x, y
    };
    for (Case const& c : {Case{kDeviceVendor_AMD, kDeviceFramework_OpenCL, 65, 9, {2, 9, 64, 1}},
                          Case{kDeviceVendor_NVIDIA, kDeviceFramework_OpenCL, 17, 16, {2, 1, 16, 16}},
                          Case{kDeviceVendor_Intel, kDeviceFramework_OpenCL, 17, 5, {17, 5, 1, 1}},
                          Case{kDeviceVendor_NVIDIA, kDeviceFramework_DirectX, 17, 5, {17, 5, 1, 1}},
                          Case{kDeviceVendor_AMD, kDeviceFramework_DirectX, 65, 3, {65, 3, 1, 1}}}) {
        FrameDevice device(c.mVendor, c.mFramework);
        ASSERT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, c.mWidth, c.mHeight), kResult_Success);
        ASSERT_EQ(device.mQueue->mLaunches.size(), 1u);
        FakeLaunch const& launch = device.mQueue->mLaunches[0];
        EXPECT_EQ((std::array{launch.mGroupsX, launch.mGroupsY, launch.mLocalX, launch.mLocalY}), c.mLaunch)
            << "vendor " << c.mVendor << ", framework " << c.mFramework;
    }
}

TEST(OperationFrame, PitchesReachTheKernelInPixelsAndFormatsAsTheirStorage)
{
    FrameDevice device(kDeviceVendor_NVIDIA);
    ASSERT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 3, 3, 100), kResult_Success);
    ASSERT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_16f, 3, 3, 100), kResult_Success);
    ASSERT_EQ(device.mQueue->mLaunches.size(), 2u);
    auto value = [&](size_t inLaunch, size_t inCall) {
        FakeArgument const& call = device.mQueue->mLaunches[inLaunch].mCommand->mCalls[inCall];
        i32 v = 0;
        std::memcpy(&v, call.mBytes.data(), sizeof(v));
        return v;
    };
    EXPECT_EQ(value(0, 1), 6);  // 100 bytes of 16-byte pixels, truncated
    EXPECT_EQ(value(0, 2), 1);  // kDevicePixelFormat_BGRA_4444_32f
    EXPECT_EQ(value(1, 1), 12); // 100 bytes of 8-byte pixels
    EXPECT_EQ(value(1, 2), 0);  // kDevicePixelFormat_BGRA_4444_16f
    EXPECT_EQ(device.mQueue->mLaunches[0].mCommand->mScalarBytes, 48u);
}

TEST(OperationFrame, RefusesWhatTheKernelCannotStoreBeforeAnyLookup)
{
    FrameDevice device(kDeviceVendor_AMD);
    device.mDevice->mInstructionWidth = 4; // an AMD device of this kind stores no halves
    ASSERT_FALSE(device.mDevice->Supports16F());
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_16f, 8, 8), kResult_Failure);
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_YUV_422_16u, 8, 8), kResult_Failure);
    EXPECT_EQ(device.Fill(kPixelFormat_RGB_444_12u_PQ_709, 8, 8), kResult_Failure);
    EXPECT_TRUE(device.mModules->mFound.empty());
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 0, 8), kResult_Success);
    EXPECT_TRUE(device.mQueue->mLaunches.empty());
}

TEST(OperationFrame, ADeviceWithoutASlotGetsNoKernel)
{
    FrameDevice device(kDeviceVendor_NVIDIA, kDeviceFramework_DirectX, 4); // slot 4 * 4 + 4 = 20
    EXPECT_EQ(device.Fill(kPixelFormat_GPU_BGRA_4444_32f, 8, 8), kResult_Failure);
    EXPECT_TRUE(device.mModules->mFound.empty());
}

} // namespace
} // namespace KR::Testing
