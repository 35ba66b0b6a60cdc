/*
 * Checks what PixelFormatConvert decides around its kernels: which format pairs and arguments it
 * refuses, with which result code, and when it copies bytes instead of converting. The tests build
 * padded device images, call the converter, mostly through the fixture's Convert, and read the
 * destination back. A fresh image holds marker bytes, so a pixel that is still a marker shows that
 * nothing was written there, and intact padding shows that no row ran over its end. Colour values
 * are not compared here.
 */
#include "ConvertReference.h"
#include "Planar420Reference.h"
#include "support/FakeDevice.h"

#include <climits>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

class DispatcherTest : public DeviceTest {
protected:
    // Fixes high quality, a false flag and empty trailing arguments, so a test varies only memory,
    // pitches, formats and size.
    int Convert(void const* inSrc, int inSrcPitch, mt::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                mt::PixelFormat inDestFormat, int inWidth, int inHeight)
    {
        // Lives until the return value has been computed, so it covers the whole conversion and is
        // released before the caller reads an image back.
        DeviceAccess const access(mDevice);
        return PixelFormatConvert(mDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat, inWidth,
                                  inHeight, mt::kRenderQuality_High, false, {}, {}, {});
    }

    // The formats are passed apart from the images, whose own formats are ignored here. A test can
    // thus use a BGRA image as plain memory and present it to the converter as V210.
    int Convert(DeviceImage const& inSrc, mt::PixelFormat inSrcFormat, DeviceImage& ioDest,
                mt::PixelFormat inDestFormat, int inWidth, int inHeight)
    {
        return Convert(inSrc.Buffer(), inSrc.RowBytes(), inSrcFormat, ioDest.Buffer(), ioDest.RowBytes(), inDestFormat,
                       inWidth, inHeight);
    }
};

// Byte i is (37 i + 11) mod 256: 11, 48, 85 and so on. As 37 is odd, the values repeat only after
// 256 bytes, so a copy shifted by less than that shows up.
std::vector<std::uint8_t> DistinctBytes(std::size_t inCount)
{
    std::vector<std::uint8_t> bytes(inCount);
    for (std::size_t i = 0; i < inCount; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
}

TEST_P(DispatcherTest, RefusesFormatsBeforeLookingAtThem)
{
    // Rows wide enough for every source format of the table.
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    mt::PixelFormat const dv = mt::MakePixelFormat("dvsd", mt::properties::kRegular | mt::properties::Class(1));
    mt::PixelFormat const irregular = mt::MakePixelFormat("ABCD", 0);
    struct Case {
        mt::PixelFormat mSrc, mDest;
        int mResult;
    };
    // The converter sees the same two buffers in each case, so only the formats can change the
    // result. "ABCD" and "@y46" both carry no properties and go to the same destination, yet
    // expect different codes: the format code itself counts, not just its properties.
    for (Case const& c : {
             Case{dv, kPixelFormat_GPU_BGRA_4444_32f, kResult_Failure},
             Case{mt::kPixelFormat_BGRA_4444_8u, dv, kResult_Failure},
             Case{dv, dv, kResult_Failure}, // before the equality test
             Case{irregular, kPixelFormat_GPU_BGRA_4444_32f, kResult_Failure},
             Case{mt::kPixelFormat_BGRA_4444_8u, mt::kPixelFormat_Bayer_RGGB_32f, kResult_Failure},
             Case{mt::MakePixelFormat("@y46", 0), kPixelFormat_GPU_BGRA_4444_32f, kResult_NotImplemented},
             // Two host formats, and a packed source with a planar destination, have no converter.
             Case{mt::kPixelFormat_BGRA_4444_8u, mt::kPixelFormat_BGRA_4444_32f, kResult_NotImplemented},
             Case{kPixelFormat_GPU_BGRA_4444_32f, mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601,
                  kResult_NotImplemented},
         }) {
        EXPECT_EQ(Convert(source, c.mSrc, dest, c.mDest, 5, 3), c.mResult) << c.mSrc << " to " << c.mDest;
    }
    // Looked at once after the loop, so a failure here says that some case wrote, not which one.
    EXPECT_TRUE(dest.IsMarker(0, 0));
}

// A library format that is not four float channels, where a kernel would read or write float pixels.
TEST_P(DispatcherTest, TheFloatSideMustHoldFloatPixels)
{
    DeviceImage source(mDevice, mt::kPixelFormat_BGRA_4444_8u, 5, 3);
    DeviceImage dest(mDevice, kPixelFormat_GPU_AVYU_4444_16u, 5, 3);
    EXPECT_EQ(Convert(source, source.Format(), dest, dest.Format(), 5, 3), kResult_NotImplemented);
    // The last row is examined because a kernel that ran over the picture would have reached it
    // too.
    for (int x = 0; x < 5; ++x)
        EXPECT_TRUE(dest.IsMarker(x, 2));

    DeviceImage hlg(mDevice, kPixelFormat_RGB_444_10u_HLG, 5, 3);
    DeviceImage yuv(mDevice, mt::kPixelFormat_VUYA_4444_8u, 5, 3);
    EXPECT_EQ(Convert(hlg, hlg.Format(), yuv, yuv.Format(), 5, 3), kResult_NotImplemented);
    EXPECT_TRUE(yuv.IsMarker(4, 2));
}

// Bad arguments are refused before anything runs, each with a trace line naming it; nothing is written.
// Sizes that no 32-bit pitch or kernel index can reach overflow.
TEST_P(DispatcherTest, RefusesBadArgumentsBeforeAnythingRuns)
{
    constexpr int kWidth = 5, kHeight = 3;
    DeviceImage source(mDevice, mt::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    mt::PixelFormat const nv12 = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709;
    DevicePtr const none;
    // A device that was never initialised, and has no queue.
    DevicePtr const queueless = boost::make_shared<FakeDevice>(0u, 0u);
    // mDevice is a reference, so the pointers it binds to must be named objects that outlive the
    // loop, as none, queueless and the fixture's own are.
    struct Case {
        char const* mArgument;
        DevicePtr const& mDevice;
        void const* mSrc;
        int mSrcPitch;
        mt::PixelFormat mSrcFormat;
        void* mDest;
        int mDestPitch;
        int mWidth, mHeight;
        int mResult;
    };
    void const* const src = source.Buffer();
    void* const dst = dest.Buffer();
    int const srcPitch = source.RowBytes(), dstPitch = dest.RowBytes();
    mt::PixelFormat const bgra = mt::kPixelFormat_BGRA_4444_8u;
    // Each case spoils one argument of a valid call. The short pitches miss by one byte: 4 * 5 - 1
    // = 19 where a source row needs 20, and 16 * 5 - 1 = 79 where a destination row needs 80. With
    // width INT_MAX the pitches are too short as well, but the overflow result is expected, so
    // that test has to win over the pitch test. Where both sides would overflow, the source is the
    // one named.
    for (Case const& c : {
             Case{"device", none, src, srcPitch, bgra, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"device", queueless, src, srcPitch, bgra, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"source", mDevice, nullptr, srcPitch, bgra, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"destination", mDevice, src, srcPitch, bgra, nullptr, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"source", mDevice, src, 0, bgra, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"source", mDevice, src, -srcPitch, bgra, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"source", mDevice, src, 4 * kWidth - 1, bgra, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"destination", mDevice, src, srcPitch, bgra, dst, 16 * kWidth - 1, kWidth, kHeight, kResult_Failure},
             Case{"destination", mDevice, src, srcPitch, bgra, dst, INT_MIN, kWidth, kHeight, kResult_Failure},
             // A bi-planar row holds whole chroma pairs: six samples for five pixels.
             Case{"source", mDevice, src, kWidth, nv12, dst, dstPitch, kWidth, kHeight, kResult_Failure},
             Case{"source", mDevice, src, srcPitch, bgra, dst, dstPitch, INT_MAX, kHeight, kResult_ArgumentOverflow},
             Case{"source", mDevice, src, srcPitch, bgra, dst, dstPitch, kWidth, INT_MAX, kResult_ArgumentOverflow},
             Case{"destination", mDevice, src, srcPitch, bgra, dst, INT_MAX, kWidth, INT_MAX / 64,
                  kResult_ArgumentOverflow},
         }) {
        std::string const what = std::string(c.mArgument) + " " + std::to_string(c.mSrcPitch) + " " +
                                 std::to_string(c.mDestPitch) + " " + std::to_string(c.mWidth) + " x " +
                                 std::to_string(c.mHeight);
        // Created anew for each case, so the search below cannot match a line left by an earlier
        // refusal.
        TraceCapture trace;
        {
            // Taken on the fixture's device, not the case's, which may be null. PixelFormatConvert
            // is called directly because Convert would always pass the fixture's device.
            DeviceAccess const access(mDevice);
            EXPECT_EQ(PixelFormatConvert(c.mDevice, c.mSrc, c.mSrcPitch, c.mSrcFormat, c.mDest, c.mDestPitch,
                                         kPixelFormat_GPU_BGRA_4444_32f, c.mWidth, c.mHeight, mt::kRenderQuality_High,
                                         false, {}, {}, {}),
                      c.mResult)
                << what;
        }
        EXPECT_NE(trace.mText.find(std::string("refused the ") + c.mArgument), std::string::npos)
            << what << ": " << trace.mText;
        // The destination is not marked again between cases, so one stray write makes the later
        // cases fail too; the first failure reported is the one to follow.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_TRUE(dest.IsMarker(x, y)) << what;
        EXPECT_TRUE(dest.PaddingIntact()) << what;
    }
}

TEST_P(DispatcherTest, EmptySizesLaunchNothing)
{
    DeviceImage source(mDevice, mt::kPixelFormat_BGRA_4444_8u, 5, 3);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    for (auto const& [width, height] : {std::pair{0, 3}, std::pair{5, 0}, std::pair{-4, 3}, std::pair{5, -1}}) {
        EXPECT_EQ(Convert(source, source.Format(), dest, dest.Format(), width, height), 0);
        // Passing the source's format for both sides takes the equal-format route, so the copy
        // must accept empty and negative sizes as well.
        EXPECT_EQ(Convert(source, source.Format(), dest, source.Format(), width, height), 0);
    }
    EXPECT_TRUE(dest.IsMarker(0, 0));
}

// Equal formats move the bytes that the format has, and no more.
TEST_P(DispatcherTest, EqualFormatsCopyTheirOwnBytes)
{
    struct Case {
        mt::PixelFormat mFormat;
        int mWidth;
        int mRowBytes; // of the pixels
    };
    // Row bytes count whole units, even for a partly used one: seven V210 pixels need two 16-byte
    // groups of six, 32 bytes, and five UYVY pixels need three 4-byte pairs, 12 bytes.
    for (Case const& c : {Case{mt::kPixelFormat_BGRA_4444_8u, 5, 20}, Case{kPixelFormat_GPU_ARGB_4444_15u, 5, 40},
                          Case{mt::kPixelFormat_V210_422_10u, 7, 32}, Case{mt::kPixelFormat_UYVY_422_8u, 5, 12},
                          Case{kPixelFormat_GPU_YUV_422_16u, 3, 16}}) {
        // Images of 4-byte words hold the rows, with padding that must keep its marker.
        int const words = c.mRowBytes / 4;
        DeviceImage source(mDevice, mt::kPixelFormat_BGRA_4444_8u, words, 3);
        DeviceImage dest(mDevice, mt::kPixelFormat_BGRA_4444_8u, words, 3);
        // The size includes the padding, so the source's padding is overwritten too. A copy of
        // full pitches would carry those bytes across and destroy the destination's markers.
        std::vector<std::uint8_t> const bytes = DistinctBytes(source.Bytes().size());
        source.WriteBytes(bytes);
        ASSERT_EQ(Convert(source, c.mFormat, dest, c.mFormat, c.mWidth, 3), 0) << c.mFormat;
        std::vector<std::uint8_t> const copied = dest.Bytes();
        for (int y = 0; y < 3; ++y)
            for (int i = 0; i < c.mRowBytes; ++i) {
                // One offset serves both images, which relies on their having the same row pitch;
                // they are built with the same format and size.
                std::size_t const at = static_cast<std::size_t>(y * source.RowBytes() + i);
                EXPECT_EQ(copied[at], bytes[at]) << c.mFormat << " row " << y << " byte " << i;
            }
        EXPECT_TRUE(dest.PaddingIntact()) << c.mFormat;
    }
}

TEST_P(DispatcherTest, EqualPlanarPicturesCopyEveryPlane)
{
    mt::PixelFormat const format = mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601;
    int const size = mt::PixelFormatSize(format, 6, 4);
    ASSERT_GT(size, 0);
    // The whole picture, all planes together, lies in a single row of 4-byte words. This holds it
    // only while size is a multiple of four, so keep that in mind when changing the 6 x 4 picture.
    DeviceImage source(mDevice, mt::kPixelFormat_BGRA_4444_8u, size / 4, 1);
    DeviceImage dest(mDevice, mt::kPixelFormat_BGRA_4444_8u, size / 4, 1);
    std::vector<std::uint8_t> const bytes = DistinctBytes(source.Bytes().size());
    source.WriteBytes(bytes);
    int const pitch = Planar420LumaRowBytes(6);
    ASSERT_EQ(Convert(source.Buffer(), pitch, format, dest.Buffer(), pitch, format, 6, 4), 0);
    std::vector<std::uint8_t> const copied = dest.Bytes();
    EXPECT_TRUE(std::equal(copied.begin(), copied.begin() + size, bytes.begin()));
    EXPECT_TRUE(dest.PaddingIntact());

    // One column has no chroma samples; other pitches do not describe the layout.
    EXPECT_EQ(Convert(source.Buffer(), Planar420LumaRowBytes(1), format, dest.Buffer(), Planar420LumaRowBytes(1),
                      format, 1, 4),
              kResult_Failure);
    // The first call spoils only the source pitch, the second only the destination's. The second
    // is too large rather than too small, so a check for a sufficient pitch would not be enough:
    // it has to match exactly.
    EXPECT_EQ(Convert(source.Buffer(), 6, format, dest.Buffer(), pitch, format, 6, 4), kResult_Failure);
    EXPECT_EQ(Convert(source.Buffer(), pitch, format, dest.Buffer(), 2 * pitch, format, 6, 4), kResult_Failure);
}

// Runs every test above once per framework in the list, with the framework's name in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Frameworks, DispatcherTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
