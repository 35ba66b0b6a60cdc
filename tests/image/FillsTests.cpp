/*
 * Checks the fill functions by painting one fixed rectangle inside a larger image and reading
 * everything back. The tests pass the position 2, 3 and the size 5, 5, and ExpectRectangle has the
 * same bounds built in, so the two must be changed together. Expected pixels are given as the
 * format stores them, with its own channel order and number range. The last test makes calls that
 * must leave the image unwritten.
 */
#include "ImageTestSupport.h"

#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>

namespace KR::Testing {
namespace {

class FillsTest : public DeviceTest {};

// Fills columns 2 to 6 and rows 3 to 7 of a 9 x 11 image: everything else keeps the marker.
void ExpectRectangle(DeviceImage const& inImage, Pixel const& inExpected)
{
    std::vector<Pixel> const pixels = inImage.Download();
    for (int y = 0; y < inImage.Height(); ++y)
        for (int x = 0; x < inImage.Width(); ++x) {
            // The upper bounds are exclusive: 2 + 5 = 7 and 3 + 5 = 8.
            bool const inside = x >= 2 && x < 7 && y >= 3 && y < 8;
            if (inside)
                EXPECT_TRUE(PixelsNear({pixels[static_cast<size_t>(y * inImage.Width() + x)]}, {inExpected}, 0.0))
                    << "at " << x << ", " << y;
            else
                EXPECT_TRUE(inImage.IsMarker(x, y)) << "written outside the rectangle at " << x << ", " << y;
        }
    EXPECT_TRUE(inImage.PaddingIntact());
}

TEST_P(FillsTest, FloatFormatsStoreTheColourUnclamped)
{
    // 1.5 and -0.5 lie outside [0, 1] and must come back unchanged. The BGRX formats are held to
    // this in their fourth channel too.
    float4 const color{0.1f, 0.6f, 1.5f, -0.5f};
    for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_BGRX_4444_32f,
                                              kPixelFormat_GPU_BGRA_4444_16f, kPixelFormat_GPU_BGRX_4444_16f_Linear}) {
        DeviceImage image(mDevice, format, 9, 11);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(FillWithColor(mDevice, image.Buffer(), image.RowBytes(), format, 2, 3, 5, 5, color), 0);
        }
        // Halves are narrowed toward zero: 0.6 becomes 0.599609375, not the nearer 0.60009765625.
        ExpectRectangle(image, {StoredTowardZero(format, 0.1), StoredTowardZero(format, 0.6),
                                StoredTowardZero(format, 1.5), StoredTowardZero(format, -0.5)});
    }
}

TEST_P(FillsTest, IntegerFormatsStoreAlphaFirstClampedAndRounded)
{
    struct Case {
        qelmediatypes::PixelFormat mFormat;
        Pixel mExpected;
    };
    // The fourth value, -0.5, is stored first and clamped to 0, and 1.5 is clamped to full scale.
    // In 8 bits 0.5 * 255 = 127.5 becomes 128 and 0.25 * 255 = 63.75 becomes 64. The 15-bit format
    // has 32768 as its full scale, so the same values become 16384 and 8192 exactly.
    float4 const color{0.5f, 0.25f, 1.5f, -0.5f};
    for (Case const& c : {Case{kPixelFormat_GPU_ARGB_4444_8u, {0, 128, 64, 255}},
                          Case{kPixelFormat_GPU_ARGB_4444_15u, {0, 16384, 8192, 32768}}}) {
        DeviceImage image(mDevice, c.mFormat, 9, 11);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(FillWithColor(mDevice, image.Buffer(), image.RowBytes(), c.mFormat, 2, 3, 5, 5, color), 0);
        }
        ExpectRectangle(image, c.mExpected);
    }
}

TEST_P(FillsTest, NamedColours)
{
    using Fill = int (*)(DevicePtr const&, void const*, int, qelmediatypes::PixelFormat, int, int, int, int);
    struct Case {
        Fill mFill;
        qelmediatypes::PixelFormat mFormat;
        Pixel mExpected;
    };
    // The transparent colours differ from the opaque ones only in alpha: transparent white keeps
    // its colour channels at 1, so it is not premultiplied.
    for (Case const& c : {Case{&FillWithOpaqueBlack, kPixelFormat_GPU_BGRA_4444_32f, {0, 0, 0, 1}},
                          Case{&FillWithTransparentBlack, kPixelFormat_GPU_BGRA_4444_16f, {0, 0, 0, 0}},
                          Case{&FillWithOpaqueWhite, kPixelFormat_GPU_ARGB_4444_15u, {32768, 32768, 32768, 32768}},
                          Case{&FillWithOpaqueWhite, kPixelFormat_GPU_ARGB_4444_8u, {255, 255, 255, 255}},
                          Case{&FillWithTransparentWhite, kPixelFormat_GPU_BGRA_4444_32f, {1, 1, 1, 0}}}) {
        DeviceImage image(mDevice, c.mFormat, 9, 11);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(c.mFill(mDevice, image.Buffer(), image.RowBytes(), c.mFormat, 2, 3, 5, 5), 0);
        }
        ExpectRectangle(image, c.mExpected);
    }
}

TEST_P(FillsTest, EmptyRectanglesAndUnsizedFormatsLaunchNothing)
{
    DeviceImage image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    {
        DeviceAccess const access(mDevice);
        EXPECT_EQ(FillWithOpaqueWhite(mDevice, image.Buffer(), image.RowBytes(), image.Format(), 0, 0, 0, 3), 0);
        // The null image and zero pitch do not matter, as a negative height leaves nothing to
        // fill.
        EXPECT_EQ(FillWithOpaqueWhite(mDevice, nullptr, 0, image.Format(), 0, 0, 5, -1), 0);
        // Not four float channels: the kernel would write 16-byte pixels past rows of another size.
        for (qelmediatypes::PixelFormat format :
             {kPixelFormat_GPU_YUV_422_16u, kPixelFormat_GPU_UV_32f, kPixelFormat_RGB_444_12u_HLG})
            EXPECT_EQ(FillWithOpaqueWhite(mDevice, image.Buffer(), image.RowBytes(), format, 0, 0, 5, 3),
                      kResult_Failure);
    }
    // The image was never filled, so one missing marker would mean that a refused or empty call
    // had written to it.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(image.IsMarker(x, y));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, FillsTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
