/*
 * Builds synthetic frames and the pixels expected of them from one sample formula, so the decoded
 * result can be checked without stored images. A frame pairs a host block, holding the header and
 * flags, with a device buffer of samples; the fixture sends both through the dispatcher and
 * compares the downloaded destination. Conversions may finish later, so the checks poll until the
 * decoder's buffers are gone before they look for leftover records. The failure steps are closures
 * over the fixture, run one by one, with a good frame converted after each.
 */
#include "RedTestSupport.h"

#include "support/ScopedFlags.h"

#include <Korrin/EventPoll.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

// Byte offsets in the host block. The flip and converted flags lie below the payload, so writing
// the header there leaves them alone.
constexpr std::size_t kPayloadAt = 512;
constexpr std::size_t kFlipAt = 480;
constexpr std::size_t kConvertedAt = 481;

} // namespace

std::array<int, 3> RedSamples(int inX, int inY)
{
    // The remainder keeps samples within 0 to 4095 for coordinates that are not negative. Pixel
    // (1, 2) gives red 131 + 34 + 5 = 170, green 29 + 502 + 900 = 1431 and blue 7 + 122 + 3001 =
    // 3130.
    return {(inX * 131 + inY * 17 + 5) % 4096, (inX * 29 + inY * 251 + 900) % 4096, (inX * 7 + inY * 61 + 3001) % 4096};
}

// Each pixel takes six bytes, three samples of 16 bits, with no row padding: a 7 x 5 frame has 210
// bytes.
RedFrame::RedFrame(DevicePtr const& inDevice, int inWidth, int inHeight, bool inFlip, u32 inMagic)
    : mMemory(std::make_shared<qelcore::allocator::RecycledMemory>(kPayloadAt + sizeof(R3DSDK::FrameHeader))),
      mSamples(inDevice, static_cast<std::size_t>(inWidth * inHeight * 6))
{
    std::byte* const block = mMemory->Data();
    u64 const payload = kPayloadAt;
    // The block states where its payload begins, as a 64-bit offset from its own start.
    std::memcpy(block + 32, &payload, sizeof(payload));
    block[kFlipAt] = std::byte{inFlip ? u8(1) : u8(0)};
    R3DSDK::FrameHeader const header{inMagic, u32(inWidth), u32(inHeight), 0};
    std::memcpy(block + kPayloadAt, &header, sizeof(header));
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (int const s : RedSamples(x, y)) {
                // Low byte first: 3130 is 0x0C3A and is stored as 0x3A, 0x0C.
                bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(s >> 8));
            }
    mSamples.Write(bytes);
}

bool RedFrame::Converted() const { return mMemory->Data()[kConvertedAt] == std::byte{1}; }

std::vector<Pixel> RedExpected(int inWidth, int inHeight, bool inFlip)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            // With a flip, output row 0 of a frame 5 high comes from source row 4, and row 4 from
            // row 0.
            std::array<int, 3> const s = RedSamples(x, inFlip ? inHeight - 1 - y : y);
            pixels.push_back({s[2] / 4095.0, s[1] / 4095.0, s[0] / 4095.0, 1.0});
        }
    return pixels;
}

RedCase const kRedCases[4] = {
    {"packed 32f", kPixelFormat_GPU_BGRA_4444_32f, 0, false},
    {"padded 32f", kPixelFormat_GPU_BGRA_4444_32f, 3, false},
    {"packed 32f, flipped", kPixelFormat_GPU_BGRX_4444_32f, 0, true},
    {"padded 16f", kPixelFormat_GPU_BGRA_4444_16f, 2, false},
};

RedFixture::RedFixture(DeviceFramework inFramework, mt::PixelFormat inFormat)
    : mFramework(inFramework), mFormat(inFormat)
{
}

void RedFixture::SetUp()
{
    setenv("KORRIN_SOFTWARE_RAW", "1", 1);
    mDevice = DeviceOfFramework(mFramework);
    ASSERT_TRUE(mDevice);
    if (!R3DSDK::IsSdkInitialized()) // the library was started before a test asked for the decoder
        R3DSDK::InitializeSdk(".", 3);
    ASSERT_TRUE(R3DSDK::IsSdkInitialized());
}

void RedFixture::TearDown()
{
    // Null when SetUp failed, since the framework still calls TearDown then, or when a test let
    // the device go before terminating the library.
    if (!mDevice)
        return;
    DeviceAccess access(mDevice);
    // Before the pools are purged, so that pool blocks the decoder gives back are emptied out with
    // the rest.
    PurgeDecoder();
    mDevice->mDeviceMemoryManager->Purge(kAllBytes);
    mDevice->mHostMemoryManager->Purge(kAllBytes);
}

int RedFixture::Convert(RedFrame const& inFrame, DeviceImage& ioDest, int inWidth, int inHeight)
{
    // Tests also call this while they hold an access of their own, so it relies on one thread
    // being able to nest them. A result of 0 does not mean that an asynchronous job has completed.
    DeviceAccess access(mDevice);
    return PixelFormatConvert(mDevice, inFrame.mSamples.Buffer(), 0, mFormat, ioDest.Buffer(), ioDest.RowBytes(),
                              ioDest.Format(), inWidth, inHeight, mt::kRenderQuality_High, false, inFrame.mMemory, {},
                              {});
}

bool RedFixture::JobsCompleted() const
{
    // Gives up after at least ten seconds (2000 sleeps of 5 ms). The access ends before each
    // sleep, so other threads can reach the device meanwhile.
    for (int i = 0; i < 2000 && R3DSDK::GetSdkCounts().mBuffers != 0; ++i) {
        {
            DeviceAccess access(mDevice);
            ServiceEventPoll(mDevice);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return R3DSDK::GetSdkCounts().mBuffers == 0;
}

RedFixture::FailureStep RedFixture::Injected(int inError)
{
    // Armed when the step runs, not when the table of failures is built; otherwise the steps
    // listed before it could use up the failure.
    return [this, inError](DeviceImage& ioDest) {
        R3DSDK::FailProcessingCall(1, inError);
        RedFrame const frame(mDevice, 6, 4);
        return Convert(frame, ioDest, 6, 4);
    };
}

RedFixture::FailureStep RedFixture::ConvertBad(u32 inMagic, int inFrameWidth)
{
    // The destination stays 6 x 4, so a width of 8 or 4 with the right magic tests the size alone,
    // and a width of 6 with another magic tests the header alone.
    return [this, inMagic, inFrameWidth](DeviceImage& ioDest) {
        RedFrame const bad(mDevice, inFrameWidth, 4, false, inMagic);
        return Convert(bad, ioDest, 6, 4);
    };
}

RedFixture::FailureStep RedFixture::WithoutFrameMemory()
{
    // Calls the dispatcher directly because a RedFrame always has a host block. The destination's
    // buffer doubles as the source, as this step needs no samples.
    return [this](DeviceImage& ioDest) {
        DeviceAccess access(mDevice);
        return PixelFormatConvert(mDevice, ioDest.Buffer(), 0, mFormat, ioDest.Buffer(), ioDest.RowBytes(),
                                  ioDest.Format(), 6, 4, mt::kRenderQuality_High, false, {}, {}, {});
    };
}

RedFixture::FailureStep RedFixture::WithoutDecoder()
{
    return [this](DeviceImage& ioDest) {
        R3DSDK::FinalizeSdk();
        // Drops the decoder made by earlier steps, so the conversion has to ask for one while the
        // SDK is down. The second purge clears what that attempt left, and the next frame starts
        // with the SDK running again.
        PurgeDecoder();
        RedFrame const frame(mDevice, 6, 4);
        int const result = Convert(frame, ioDest, 6, 4);
        R3DSDK::InitializeSdk(".", 3);
        PurgeDecoder();
        return result;
    };
}

void RedFixture::CheckSyntheticFrames(std::pair<int, int> inSecondSize)
{
    for (char const* async : {"true", "false"})
        for (RedCase const& c : kRedCases)
            for (auto [width, height] : {std::pair{7, 5}, inSecondSize}) {
                SCOPED_TRACE(std::string(c.mName) + ", async " + async + ", " + std::to_string(width) + "x" +
                             std::to_string(height));
                ScopedFlags const flags(FlagMap{{"KR.RedAsync", async}});
                RedFrame const frame(mDevice, width, height, c.mFlip);
                DeviceImage dest(mDevice, c.mDestFormat, width, height, c.mPadding);
                ASSERT_EQ(Convert(frame, dest, width, height), 0);
                // Half floats cannot hold most multiples of 1/4095 exactly, so the tolerance
                // follows the destination's format.
                Tolerance const tolerance = ToleranceOf(c.mDestFormat);
                EXPECT_TRUE(PixelsNear(dest.Download(), RedExpected(width, height, c.mFlip), tolerance.mAbsolute,
                                       tolerance.mRelative));
                EXPECT_TRUE(dest.PaddingIntact());
                EXPECT_TRUE(frame.Converted());
                EXPECT_TRUE(JobsCompleted());
                EXPECT_TRUE(NothingRecorded()) << "the decoder gave back what it took";
            }
    EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
}

void RedFixture::CheckFailures(std::vector<Failure> const& inFailures)
{
    for (Failure const& failure : inFailures) {
        SCOPED_TRACE(failure.mName);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 6, 4, 0);
        EXPECT_EQ(failure.mRun(dest), failure.mExpected);
        // Disarms the injected failure in case the step ended before using it up; the good frame
        // below would otherwise meet it.
        R3DSDK::FailProcessingCall(0, 0);
        EXPECT_TRUE(JobsCompleted());
        EXPECT_TRUE(NothingRecorded()) << "the failure gave everything back";
        EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
        RedFrame const frame(mDevice, 6, 4);
        ASSERT_EQ(Convert(frame, dest, 6, 4), 0);
        EXPECT_TRUE(PixelsNear(dest.Download(), RedExpected(6, 4, false), 1e-6));
        EXPECT_TRUE(JobsCompleted());
    }
    EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
}

LibraryStartedAgain::~LibraryStartedAgain()
{
    // Runs even when a failed assertion leaves the test early, and does nothing if the library is
    // still running.
    if (!IsInitialized())
        Initialize(true, true, false, false, false, kKernelLoadAction_Discover);
}

} // namespace KR::Testing
