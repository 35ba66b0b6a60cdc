// The RED route of the dispatcher on OpenCL, with the decoder stand-in: its synthetic frames come out
// as the closed formula says (each 12-bit sample over 4095, blue first, alpha 1), straight into a packed
// four-float destination or through an intermediate. The decoder's blocks come from the device's pools
// and return to them; a purge drops an idle decoder; every failure gives an error and the next frame works.

#include "RedTestSupport.h"

#include "raw/red/RedInfo.h"
#include "raw/red/RedMemory.h"
#include "support/ScopedFlags.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include <boost/make_shared.hpp>

#include <cstdlib>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

constexpr mt::PixelFormat kRedFormat{mt::MakeCode("@RDB"), 0};

class RedTest : public RedFixture {
public:
    RedTest() : RedFixture(kDeviceFramework_OpenCL, kRedFormat) {}

    bool NothingRecorded() const override { return Red::CountRedOpenCLRecords(mDevice->mFrameworkIndex) == 0; }
    void PurgeDecoder() override { Red::PurgeCallback(static_cast<int>(mDevice->mFrameworkIndex), 0); }
};

// The decoder asked for again, for the tests after one that went without it.
struct DecoderBackAfterwards {
    DevicePtr mDevice;
    ~DecoderBackAfterwards()
    {
        setenv("KORRIN_SOFTWARE_RAW", "1", 1);
        R3DSDK::InitializeSdk(".", 3);
        DeviceAccess access(mDevice);
        Red::PurgeCallback(static_cast<int>(mDevice->mFrameworkIndex), 0);
    }
};

// Without the decoder asked for, the machine has none: no device is capable and a conversion fails.
// The capability, which is kept for the life of the process, is asked in a process of its own, where no
// other test has asked it first.
TEST(RedWithoutDecoder, NoDeviceIsCapableAndAConversionFails)
{
    unsetenv("KORRIN_SOFTWARE_RAW");
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    DecoderBackAfterwards const back{device};
    R3DSDK::FinalizeSdk(); // in case an earlier test of this process started it
    ASSERT_EQ(R3DSDK::InitializeSdk(".", 3), R3DSDK::kStatus_NotFound);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool decodeOnGPU = true;
            std::_Exit(RedCapable(device, decodeOnGPU) ? 1 : 0); // the child library is never terminated
        },
        ::testing::ExitedWithCode(0), "");
    DeviceAccess access(device);
    Red::PurgeCallback(static_cast<int>(device->mFrameworkIndex), 0);
    RedFrame const frame(device, 4, 3);
    DeviceImage dest(device, kPixelFormat_GPU_BGRA_4444_32f, 4, 3, 0);
    EXPECT_EQ(PixelFormatConvert(device, frame.mSamples.Buffer(), 0, kRedFormat, dest.Buffer(), dest.RowBytes(),
                                 dest.Format(), 4, 3, mt::kRenderQuality_High, false, frame.mMemory, {}, {}),
              kResult_Failure);
    EXPECT_TRUE(dest.IsMarker(0, 0) && dest.IsMarker(3, 2)) << "nothing written";
    EXPECT_FALSE(frame.Converted());
}

TEST_F(RedTest, SyntheticFramesDecodeAsynchronouslyAndSynchronouslyAcrossASizeChange) { CheckSyntheticFrames({9, 4}); }

TEST_F(RedTest, DecoderBlocksComeFromThePoolAndReturnToIt)
{
    u32 const index = mDevice->mFrameworkIndex;
    RedFrame const frame(mDevice, 11, 3);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 11, 3, 0);
    {
        // Completion waits for the event poll, which needs the device's access.
        DeviceAccess access(mDevice);
        ASSERT_EQ(Convert(frame, dest, 11, 3), 0);
        EXPECT_EQ(R3DSDK::GetSdkCounts().mBuffers, 1);
        EXPECT_EQ(Red::ReportRedOpenCLUsage(static_cast<int>(index)), 11u * 3u * 16u);
        EXPECT_EQ(Red::CountRedOpenCLRecords(index), 1u) << "the working buffer alone: source and sub-buffer go";
        EXPECT_GE(mDevice->mDeviceMemoryManager->GetReportedUsage(), 11u * 3u * 16u);
    }
    EXPECT_TRUE(JobsCompleted());
    EXPECT_EQ(Red::ReportRedOpenCLUsage(static_cast<int>(index)), 0u);
    EXPECT_EQ(Red::CountRedOpenCLRecords(index), 0u);
    EXPECT_TRUE(PixelsNear(dest.Download(), RedExpected(11, 3, false), 1e-6));
}

TEST_F(RedTest, MemoryPressurePurgesAnIdleDecoderAndDefersWhileInUse)
{
    RedFrame const frame(mDevice, 5, 5);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 5, 1);
    ASSERT_EQ(Convert(frame, dest, 5, 5), 0);
    ASSERT_TRUE(JobsCompleted());
    ASSERT_EQ(R3DSDK::GetSdkCounts().mApis, 1);
    {
        DeviceAccess access(mDevice);
        // Two users at once: the end of one must not let the purge through.
        auto first = std::make_unique<Red::ScopedRedInfoUse>(Red::GetRedInfo(mDevice));
        auto second = std::make_unique<Red::ScopedRedInfoUse>(Red::GetRedInfo(mDevice));
        mDevice->mDeviceMemoryManager->Purge(~u64{0});
        first.reset();
        EXPECT_EQ(R3DSDK::GetSdkCounts().mApis, 1);
        second.reset();
        EXPECT_EQ(R3DSDK::GetSdkCounts().mApis, 0);
        EXPECT_EQ(Red::PurgeCallback(static_cast<int>(mDevice->mFrameworkIndex), 0), 0u);
    }
    ASSERT_EQ(Convert(frame, dest, 5, 5), 0) << "a new decoder after the purge";
    EXPECT_TRUE(JobsCompleted());
    EXPECT_TRUE(PixelsNear(dest.Download(), RedExpected(5, 5, false), 1e-6));
}

TEST_F(RedTest, EachFailureGivesAnErrorAndTheNextFrameWorks)
{
    CheckFailures({
        {"processing refused", kResult_Failure, Injected(0)},
        {"decoder out of memory", kResult_OutOfMemory, Injected(-5)},
        {"malformed frame", kResult_Failure, ConvertBad(0x12345678, 6)},
        {"frame larger than the destination", kResult_Failure, ConvertBad(R3DSDK::kFrameMagic, 8)},
        {"frame smaller than the destination", kResult_Failure, ConvertBad(R3DSDK::kFrameMagic, 4)},
        {"no frame memory", kResult_Failure, WithoutFrameMemory()},
        {"decoder not loaded", kResult_Failure, WithoutDecoder()},
    });
}

TEST_F(RedTest, CallbackTableServesTheDecoderFromThePoolsAndRefusesTheRest)
{
    R3DSDK::RedOpenCLCallbackTable table;
    R3DSDK::InitializeTable(&table);
    Red::FillOpenCLCallbackTable(table);
    auto const context = static_cast<cl_context>(mDevice->GetContextHandle());
    int const index = static_cast<int>(mDevice->mFrameworkIndex);
    DeviceAccess access(mDevice);
    struct ImageCase {
        cl_channel_order mOrder;
        cl_channel_type mType;
        size_t mRowPitch;
        bool mServed;
    };
    for (ImageCase const& c : {ImageCase{CL_RGBA, CL_FLOAT, 0, true}, ImageCase{CL_R, CL_UNSIGNED_INT16, 0, true},
                               ImageCase{CL_RGBA, CL_HALF_FLOAT, 0, false}, ImageCase{CL_RGBA, CL_FLOAT, 256, false}}) {
        SCOPED_TRACE("order " + std::to_string(c.mOrder) + " type " + std::to_string(c.mType));
        cl_image_format const format{c.mOrder, c.mType};
        cl_int error = 1;
        cl_mem const image =
            table.clCreateImage2D(context, CL_MEM_READ_WRITE, &format, 9, 5, c.mRowPitch, nullptr, &error);
        EXPECT_EQ(image != nullptr, c.mServed);
        EXPECT_EQ(error, c.mServed ? CL_SUCCESS : CL_MEM_OBJECT_ALLOCATION_FAILURE);
        if (!image)
            continue;
        EXPECT_GT(Red::ReportRedOpenCLUsage(index), 0u);
        EXPECT_EQ(table.clReleaseMemObject(image), CL_SUCCESS);
        EXPECT_EQ(table.clReleaseMemObject(image), CL_INVALID_VALUE) << "released once only";
        EXPECT_EQ(Red::ReportRedOpenCLUsage(index), 0u);
    }
    cl_int error = 0;
    cl_mem const host = table.clCreateBuffer(context, CL_MEM_ALLOC_HOST_PTR, 4096, nullptr, &error);
    ASSERT_TRUE(host);
    EXPECT_EQ(Red::ReportRedOpenCLUsage(index), 0u) << "host blocks are not device usage";
    cl_buffer_region const region{0, 64};
    DeviceBlock const unrecorded(mDevice, 256);
    EXPECT_EQ(table.clCreateSubBuffer(static_cast<cl_mem>(unrecorded.Buffer()), CL_MEM_READ_ONLY,
                                      CL_BUFFER_CREATE_TYPE_REGION, &region, &error),
              nullptr)
        << "a parent the decoder was not given";
    EXPECT_EQ(error, CL_INVALID_VALUE);
    EXPECT_EQ(table.clReleaseMemObject(host), CL_SUCCESS);
    EXPECT_EQ(Red::CountRedOpenCLRecords(mDevice->mFrameworkIndex), 0u);
}

TEST_F(RedTest, CapabilityFollowsTheDecoderAndTheSetting)
{
    bool decodeOnGPU = true;
    EXPECT_TRUE(RedCapable(mDevice, decodeOnGPU));
    EXPECT_FALSE(decodeOnGPU) << "never on OpenCL";
    ScopedFlags const flags(FlagMap{{"KR.RedGPUDebayer", "false"}});
    EXPECT_FALSE(RedCapable(mDevice, decodeOnGPU));
}

TEST_F(RedTest, TerminateWithJobsInFlightCompletesAndReleasesThemAll)
{
    {
        RedFrame const frame(mDevice, 13, 7);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 13, 7, 0);
        DeviceAccess access(mDevice); // keeps the event poll from completing the jobs first
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Convert(frame, dest, 13, 7), 0);
        EXPECT_EQ(R3DSDK::GetSdkCounts().mBuffers, 3);
    }
    u32 const index = mDevice->mFrameworkIndex;
    mDevice.reset();
    LibraryStartedAgain const startedAgain;
    Terminate();
    R3DSDK::SdkCounts const counts = R3DSDK::GetSdkCounts();
    EXPECT_EQ(counts.mApis, 0);
    EXPECT_EQ(counts.mJobs, 0);
    EXPECT_EQ(counts.mBuffers, 0);
    EXPECT_EQ(Red::CountRedOpenCLRecords(index), 0u);
}

} // namespace
} // namespace KR::Testing
