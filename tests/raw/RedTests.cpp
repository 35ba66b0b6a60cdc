// The RED route of the dispatcher on OpenCL, with the decoder stand-in: its synthetic frames come out
// as the closed formula says (each 12-bit sample over 4095, blue first, alpha 1), straight into a packed
// four-float destination or through an intermediate. The decoder's blocks come from the device's pools
// and return to them; a purge drops an idle decoder; every failure gives an error and the next frame works.

#include "ImageTestSupport.h"

#include "raw/red/RedInfo.h"
#include "raw/red/RedMemory.h"
#include "support/ScopedFlags.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/EventPoll.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include <qelcore/RecycledMemory.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstring>
#include <thread>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

constexpr mt::PixelFormat kRedFormat{mt::MakeCode("@RDB"), 0};
constexpr std::size_t kPayloadAt = 512;
constexpr std::size_t kFlipAt = 480;
constexpr std::size_t kConvertedAt = 481;

// Distinct 12-bit red, green and blue samples per pixel.
std::array<int, 3> Samples(int inX, int inY)
{
    return {(inX * 131 + inY * 17 + 5) % 4096, (inX * 29 + inY * 251 + 900) % 4096, (inX * 7 + inY * 61 + 3001) % 4096};
}

// One frame: the host's block, with the decoder's header at its payload, and the samples on the device.
struct RedFrame {
    RedFrame(DevicePtr const& inDevice, int inWidth, int inHeight, bool inFlip = false,
             u32 inMagic = R3DSDK::kFrameMagic)
        : mMemory(std::make_shared<qelcore::allocator::RecycledMemory>(kPayloadAt + sizeof(R3DSDK::FrameHeader))),
          mSamples(inDevice, static_cast<std::size_t>(inWidth * inHeight * 6))
    {
        std::byte* const block = mMemory->Data();
        u64 const payload = kPayloadAt;
        std::memcpy(block + 32, &payload, sizeof(payload));
        block[kFlipAt] = std::byte{inFlip ? u8(1) : u8(0)};
        R3DSDK::FrameHeader const header{inMagic, u32(inWidth), u32(inHeight), 0};
        std::memcpy(block + kPayloadAt, &header, sizeof(header));
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < inHeight; ++y)
            for (int x = 0; x < inWidth; ++x)
                for (int const s : Samples(x, y)) {
                    bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
                    bytes.push_back(static_cast<std::uint8_t>(s >> 8));
                }
        mSamples.Write(bytes);
    }

    bool Converted() const { return mMemory->Data()[kConvertedAt] == std::byte{1}; }

    std::shared_ptr<qelcore::allocator::RecycledMemory> mMemory;
    DeviceBlock mSamples;
};

std::vector<Pixel> Expected(int inWidth, int inHeight, bool inFlip)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            std::array<int, 3> const s = Samples(x, inFlip ? inHeight - 1 - y : y);
            pixels.push_back({s[2] / 4095.0, s[1] / 4095.0, s[0] / 4095.0, 1.0});
        }
    return pixels;
}

class RedTest : public ::testing::Test {
public: // the failure table's steps run on the fixture
    void SetUp() override
    {
        setenv("KORRIN_SOFTWARE_RAW", "1", 1);
        mDevice = DeviceOfFramework(kDeviceFramework_OpenCL);
        ASSERT_TRUE(mDevice);
        ASSERT_TRUE(R3DSDK::IsSdkInitialized());
    }

    int Convert(RedFrame const& inFrame, DeviceImage& ioDest, int inWidth, int inHeight)
    {
        DeviceAccess access(mDevice);
        return PixelFormatConvert(mDevice, inFrame.mSamples.Buffer(), 0, kRedFormat, ioDest.Buffer(), ioDest.RowBytes(),
                                  ioDest.Format(), inWidth, inHeight, mt::kRenderQuality_High, false, inFrame.mMemory,
                                  {}, {});
    }

    // Waits until the decoder holds no working buffer: its asynchronous jobs have been completed. Services
    // the event poll itself, as a host thread may, so that a loaded machine only makes it slower.
    bool JobsCompleted() const
    {
        for (int i = 0; i < 2000 && R3DSDK::GetSdkCounts().mBuffers != 0; ++i) {
            {
                DeviceAccess access(mDevice);
                ServiceEventPoll(mDevice);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return R3DSDK::GetSdkCounts().mBuffers == 0;
    }

    DevicePtr mDevice;
};

// Without the decoder asked for, the machine has none: no device is capable and a conversion fails.
// First in the file, so that no earlier test has asked the capability of the device.
TEST(RedWithoutDecoder, NoDeviceIsCapableAndAConversionFails)
{
    unsetenv("KORRIN_SOFTWARE_RAW");
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    R3DSDK::FinalizeSdk(); // in case an earlier test of this process started it
    ASSERT_EQ(R3DSDK::InitializeSdk(".", 3), R3DSDK::kStatus_NotFound);
    bool decodeOnGPU = true;
    EXPECT_FALSE(RedCapable(device, decodeOnGPU));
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

struct Case {
    char const* mName;
    mt::PixelFormat mDestFormat;
    int mPadding;
    bool mFlip;
};

// Packed four floats go straight to the destination; padding, a flip or another format go through the
// intermediate and the dispatcher.
constexpr Case kCases[] = {
    {"packed 32f", kPixelFormat_GPU_BGRA_4444_32f, 0, false},
    {"padded 32f", kPixelFormat_GPU_BGRA_4444_32f, 3, false},
    {"packed 32f, flipped", kPixelFormat_GPU_BGRX_4444_32f, 0, true},
    {"padded 16f", kPixelFormat_GPU_BGRA_4444_16f, 2, false},
};

TEST_F(RedTest, SyntheticFramesDecodeAsynchronouslyAndSynchronouslyAcrossASizeChange)
{
    for (char const* async : {"true", "false"})
        for (Case const& c : kCases)
            for (auto [width, height] : {std::pair{7, 5}, std::pair{9, 4}}) {
                SCOPED_TRACE(std::string(c.mName) + ", async " + async + ", " + std::to_string(width) + "x" +
                             std::to_string(height));
                ScopedFlags const flags(FlagMap{{"KR.RedAsync", async}});
                RedFrame const frame(mDevice, width, height, c.mFlip);
                DeviceImage dest(mDevice, c.mDestFormat, width, height, c.mPadding);
                ASSERT_EQ(Convert(frame, dest, width, height), 0);
                Tolerance const tolerance = ToleranceOf(c.mDestFormat);
                EXPECT_TRUE(PixelsNear(dest.Download(), Expected(width, height, c.mFlip), tolerance.mAbsolute,
                                       tolerance.mRelative));
                EXPECT_TRUE(dest.PaddingIntact());
                EXPECT_TRUE(frame.Converted());
                EXPECT_TRUE(JobsCompleted());
            }
    EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
}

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
    EXPECT_TRUE(PixelsNear(dest.Download(), Expected(11, 3, false), 1e-6));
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
    EXPECT_TRUE(PixelsNear(dest.Download(), Expected(5, 5, false), 1e-6));
}

TEST_F(RedTest, EachFailureGivesAnErrorAndTheNextFrameWorks)
{
    struct Failure {
        char const* mName;
        int mExpected;
        std::function<int(RedTest&, DeviceImage&)> mRun;
    };
    auto const convertBad = [](u32 inMagic, int inFrameWidth) {
        return [inMagic, inFrameWidth](RedTest& t, DeviceImage& d) {
            RedFrame const bad(t.mDevice, inFrameWidth, 4, false, inMagic);
            return t.Convert(bad, d, 6, 4);
        };
    };
    auto const injected = [](int inError) {
        return [inError](RedTest& t, DeviceImage& d) {
            R3DSDK::FailProcessingCall(1, inError);
            RedFrame const frame(t.mDevice, 6, 4);
            return t.Convert(frame, d, 6, 4);
        };
    };
    Failure const failures[] = {
        {"processing refused", kResult_Failure, injected(0)},
        {"decoder out of memory", kResult_OutOfMemory, injected(-5)},
        {"malformed frame", kResult_Failure, convertBad(0x12345678, 6)},
        {"frame larger than the destination", kResult_Failure, convertBad(R3DSDK::kFrameMagic, 8)},
        {"no frame memory", kResult_Failure,
         [](RedTest& t, DeviceImage& d) {
             DeviceAccess access(t.mDevice);
             return PixelFormatConvert(t.mDevice, d.Buffer(), 0, kRedFormat, d.Buffer(), d.RowBytes(), d.Format(), 6, 4,
                                       mt::kRenderQuality_High, false, {}, {}, {});
         }},
        {"decoder not loaded", kResult_Failure,
         [](RedTest& t, DeviceImage& d) {
             R3DSDK::FinalizeSdk();
             Red::PurgeCallback(static_cast<int>(t.mDevice->mFrameworkIndex), 0);
             RedFrame const frame(t.mDevice, 6, 4);
             int const result = t.Convert(frame, d, 6, 4);
             R3DSDK::InitializeSdk(".", 3);
             Red::PurgeCallback(static_cast<int>(t.mDevice->mFrameworkIndex), 0);
             return result;
         }},
    };
    for (Failure const& failure : failures) {
        SCOPED_TRACE(failure.mName);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 6, 4, 0);
        EXPECT_EQ(failure.mRun(*this, dest), failure.mExpected);
        R3DSDK::FailProcessingCall(0, 0);
        EXPECT_TRUE(JobsCompleted());
        EXPECT_EQ(Red::CountRedOpenCLRecords(mDevice->mFrameworkIndex), 0u) << "the failure gave everything back";
        RedFrame const frame(mDevice, 6, 4);
        ASSERT_EQ(Convert(frame, dest, 6, 4), 0);
        EXPECT_TRUE(PixelsNear(dest.Download(), Expected(6, 4, false), 1e-6));
    }
    EXPECT_TRUE(JobsCompleted());
    EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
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
    Terminate();
    R3DSDK::SdkCounts const counts = R3DSDK::GetSdkCounts();
    EXPECT_EQ(counts.mApis, 0);
    EXPECT_EQ(counts.mJobs, 0);
    EXPECT_EQ(counts.mBuffers, 0);
    EXPECT_EQ(Red::CountRedOpenCLRecords(index), 0u);
}

} // namespace
} // namespace KR::Testing
