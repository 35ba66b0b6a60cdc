/*
 * Checks two copies that write alpha into a destination image and a blend that scales an image's
 * alpha by a mask, on the tested frameworks. Their tests upload a pattern and download it again,
 * so that expectations start from the values as the format stores them, then run the call under a
 * DeviceAccess and compare with a result computed on the host. ExpectCopy compares for the two
 * copies; it relies on the marker in pixels never written to. The last test makes calls that must
 * be refused or have nothing to do, and expects the markers intact.
 */
#include "ImageTestSupport.h"

#include <Korrin/Alpha.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>

namespace KR::Testing {
namespace {

class AlphaCopyTest : public DeviceTest {};

struct Sizes {
    int mSourceWidth;
    int mSourceHeight;
    int mDestinationWidth;
    int mDestinationHeight;
};

// Pixels that the copy does not cover keep the marker; the others are compared with inExpected (x, y).
void ExpectCopy(DeviceImage const& inDestination, std::function<bool(int, int)> const& inCovered,
                std::function<Pixel(int, int)> const& inExpected)
{
    // The downloaded pixels lie row after row without padding, so the index is y * width + x.
    std::vector<Pixel> const actual = inDestination.Download();
    Tolerance const tolerance = ToleranceOf(inDestination.Format());
    for (int y = 0; y < inDestination.Height(); ++y)
        for (int x = 0; x < inDestination.Width(); ++x) {
            // inExpected is called only for covered pixels, so the packed test can index its
            // source there without a bounds check of its own.
            if (inCovered(x, y))
                EXPECT_TRUE(PixelsNear({actual[static_cast<size_t>(y * inDestination.Width() + x)]}, {inExpected(x, y)},
                                       tolerance.mAbsolute, tolerance.mRelative))
                    << "at " << x << ", " << y;
            else
                EXPECT_TRUE(inDestination.IsMarker(x, y)) << "written at " << x << ", " << y;
        }
    EXPECT_TRUE(inDestination.PaddingIntact());
}

// Source pixel x holds the alphas of destination columns 4x to 4x + 3 in its blue, green, red and alpha.
// A last pixel only partly inside the destination gives only those columns; rows past the destination's
// height are not read, and columns past four times the source's width are not written.
TEST_P(AlphaCopyTest, PackedAlphaSpreadsOverFourPixels)
{
    // From 2x5 to 7x4, two source pixels could fill 8 columns, so the last gives only columns 4 to
    // 6, and source row 4 goes unread. From 3x3 to 14x5, 12 columns and 3 rows are written;
    // columns 12 and 13 and rows 3 and 4 keep the marker.
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Sizes const& s : {Sizes{2, 5, 7, 4}, Sizes{3, 3, 14, 5}}) {
            DeviceImage source(mDevice, format, s.mSourceWidth, s.mSourceHeight, 2);
            DeviceImage destination(mDevice, format, s.mDestinationWidth, s.mDestinationHeight, 3);
            source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
            std::vector<Pixel> const packed = source.Download();
            {
                // Held for the call only: images are uploaded and downloaded outside this scope.
                DeviceAccess const access(mDevice);
                ASSERT_EQ(CopyPackedAlpha(mDevice, source.Buffer(), source.RowBytes(), format, s.mSourceWidth,
                                          s.mSourceHeight, destination.Buffer(), destination.RowBytes(), format,
                                          s.mDestinationWidth, s.mDestinationHeight),
                          0);
            }
            ExpectCopy(
                destination, [&](int inX, int inY) { return inX < 4 * s.mSourceWidth && inY < s.mSourceHeight; },
                [&](int inX, int inY) {
                    // Column 6 takes source pixel 6 / 4 = 1 and sample 6 % 4 = 2, its red.
                    Pixel const& samples = packed[static_cast<size_t>(inY * s.mSourceWidth + inX / 4)];
                    return Pixel{0, 0, 0, samples[static_cast<size_t>(inX % 4)]};
                });
        }
}

TEST_P(AlphaCopyTest, UnpackedAlphaCopiesAlphaAndClearsTheRest)
{
    // 4x3 into 7x5 leaves columns and rows without a source; 9x6 into 5x4 is cropped.
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Sizes const& s : {Sizes{4, 3, 7, 5}, Sizes{9, 6, 5, 4}}) {
            DeviceImage source(mDevice, format, s.mSourceWidth, s.mSourceHeight, 1);
            DeviceImage destination(mDevice, format, s.mDestinationWidth, s.mDestinationHeight, 4);
            source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
            std::vector<Pixel> const alphas = source.Download();
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(CopyUnpackedAlpha(mDevice, source.Buffer(), source.RowBytes(), format, s.mSourceWidth,
                                            s.mSourceHeight, destination.Buffer(), destination.RowBytes(), format,
                                            s.mDestinationWidth, s.mDestinationHeight),
                          0);
            }
            // Unlike the packed copy, this one may leave no marker: destination pixels beyond the
            // source become zero in all four channels.
            ExpectCopy(
                destination, [](int, int) { return true; },
                [&](int inX, int inY) {
                    bool const inside = inX < s.mSourceWidth && inY < s.mSourceHeight;
                    return Pixel{0, 0, 0, inside ? alphas[static_cast<size_t>(inY * s.mSourceWidth + inX)][3] : 0.0};
                });
        }
}

TEST_P(AlphaCopyTest, BlendUnpackedAlphaScalesAlphaInPlace)
{
    struct Case {
        int mChannel;
        bool mInvert;
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : {Case{3, false}, Case{2, true}, Case{1, false}, Case{0, true}, Case{7, false}}) {
            // The call takes one row pitch for both images, so they are made with the same format
            // and size. The mask's pattern is shifted by 5 columns to set it apart from the
            // image's.
            DeviceImage mask(mDevice, format, 10, 7);
            DeviceImage image(mDevice, format, 10, 7);
            mask.Upload([](int inX, int inY) { return TestPixel(inX + 5, inY, true); });
            // Alphas up to 1.5, so that a product above 1 shows the clamp.
            image.Upload([](int inX, int inY) {
                Pixel pixel = TestPixel(inX, inY, true);
                pixel[3] *= 1.5;
                return pixel;
            });
            // Both are read before the call, which overwrites the image's alpha. The colours in
            // expected stay as downloaded, so a change to them fails too.
            std::vector<Pixel> const masks = mask.Download();
            std::vector<Pixel> expected = image.Download();
            // Memory holds blue, green, red, alpha, while the channel counts from red: 2 reads
            // blue at index 0, and 0 reads red at index 2. The out-of-range 7 is expected to read
            // red as well.
            size_t const memoryChannel = c.mChannel == 3 ? 3 : (c.mChannel == 2 ? 0 : (c.mChannel == 1 ? 1 : 2));
            for (size_t i = 0; i < expected.size(); ++i) {
                double const value = masks[i][memoryChannel];
                // An alpha of 1.2 under a mask value of 0.9 gives 1.08, clamped to 1; inverted, it
                // gives 1.2 * 0.1 = 0.12.
                expected[i][3] = std::clamp(expected[i][3] * (c.mInvert ? 1.0 - value : value), 0.0, 1.0);
            }
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(BlendUnpackedAlpha(mDevice, mask.Buffer(), image.Buffer(), format, 10, 7, image.RowBytes(),
                                             c.mChannel, c.mInvert),
                          0);
            }
            Tolerance const tolerance = ToleranceOf(format);
            EXPECT_TRUE(PixelsNear(image.Download(), expected, tolerance.mAbsolute, tolerance.mRelative))
                << "channel " << c.mChannel << " invert " << c.mInvert;
            EXPECT_TRUE(image.PaddingIntact());
        }
}

// The source is read in the destination's float width: a half source under a float destination would be
// read past its end. An empty destination returns 0 before anything else.
TEST_P(AlphaCopyTest, MismatchedAndOtherFormatsLaunchNothing)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_16f, 4, 3);
    DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 3);
    using Copy = int (*)(DevicePtr const&, void const*, int, qelmediatypes::PixelFormat, int, int, void*, int,
                         qelmediatypes::PixelFormat, int, int);
    {
        DeviceAccess const access(mDevice);
        // Both copies share one parameter list, so a single function pointer type takes them
        // through the same calls.
        for (Copy copy : {Copy{&CopyPackedAlpha}, Copy{&CopyUnpackedAlpha}}) {
            EXPECT_EQ(copy(mDevice, source.Buffer(), source.RowBytes(), kPixelFormat_GPU_BGRA_4444_16f, 4, 3,
                           destination.Buffer(), destination.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f, 4, 3),
                      kResult_Failure);
            // Source and destination agree here in buffer, pitch and format, so the refusal has to
            // come from the format itself.
            EXPECT_EQ(copy(mDevice, destination.Buffer(), destination.RowBytes(), kPixelFormat_GPU_UV_32f, 4, 3,
                           destination.Buffer(), destination.RowBytes(), kPixelFormat_GPU_UV_32f, 4, 3),
                      kResult_Failure);
            EXPECT_EQ(
                copy(mDevice, nullptr, 0, kPixelFormat_GPU_UV_32f, 4, 3, nullptr, 0, kPixelFormat_GPU_UV_32f, 4, 0), 0);
        }
        EXPECT_EQ(BlendUnpackedAlpha(mDevice, destination.Buffer(), destination.Buffer(), kPixelFormat_GPU_YUV_422_16u,
                                     4, 3, destination.RowBytes(), 3, false),
                  kResult_Failure);
        // The blend gives 0 for a width of 0 despite null buffers and a format that is not one of
        // the float formats above.
        EXPECT_EQ(BlendUnpackedAlpha(mDevice, nullptr, nullptr, kPixelFormat_GPU_UV_32f, 0, 3, 0, 3, false), 0);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(destination.IsMarker(x, y));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, AlphaCopyTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
