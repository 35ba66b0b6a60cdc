/*
 * Runs LowPass on a device and checks the result against a reference computed on the CPU in double
 * precision. The reference starts from the downloaded source, converts it to linear premultiplied
 * light, then convolves rows and columns with normalised Lanczos taps. The device result is
 * compared in that same light, without a conversion back to straight colour. A second test covers
 * calls that must return before writing a pixel.
 */
#include "ImageTestSupport.h"

#include <Korrin/LowPass.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace KR::Testing {
namespace {

class LowPassTest : public DeviceTest {};

double Sinc(double inT)
{
    double const pi = std::acos(-1.0);
    return inT == 0.0 ? 1.0 : std::sin(pi * inT) / (pi * inT);
}

// Lanczos-2 of scale s: radius ceil(2 / s) (63 at most), taps sinc(t) sinc(t / 2) at t = (i - r) s,
// normalised.
std::vector<double> Taps(float inScale)
{
    // Scale 0.5 gives radius 4, so 9 taps; 0.3 gives ceil(6.67) = 7, so 15. Scales of 2/63 (about
    // 0.032) or less go straight to 63, which also keeps a zero scale from casting an infinite
    // quotient to int.
    int const radius = inScale > 2.0f / 63.0f ? std::min(63, static_cast<int>(std::ceil(2.0 / inScale))) : 63;
    std::vector<double> taps;
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        double const t = i * static_cast<double>(inScale);
        // The centre is tested by index because 0 times an infinite scale is NaN. Rounding the
        // radius up can put the outer taps at or past the kernel's end: at scale 0.3, i = 7 gives
        // t = 2.1, hence 0.
        taps.push_back(i == 0 ? 1.0 : std::abs(t) < 2.0 ? Sinc(t) * Sinc(t / 2.0) : 0.0);
        sum += taps.back();
    }
    // Unit sum keeps a flat image flat, even where the radius cap cuts the kernel short: at scale
    // 0.02 the taps stop at t = 1.26, not 2.
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

Pixel LinearPremultiplied(Pixel const& inPixel)
{
    // Colour is multiplied by the clamped alpha, so an alpha of 1.2 counts as 1 in all four
    // channels.
    double const alpha = std::clamp(inPixel[3], 0.0, 1.0);
    return {SignedPower(inPixel[0], 2.4) * alpha, SignedPower(inPixel[1], 2.4) * alpha,
            SignedPower(inPixel[2], 2.4) * alpha, alpha};
}

// One axis of the separable filter, the border pixel repeated; no taps leave the image unchanged.
std::vector<Pixel> Convolve(std::vector<Pixel> const& inImage, int inWidth, int inHeight, bool inHorizontal,
                            std::vector<double> const& inTaps)
{
    if (inTaps.empty())
        return inImage;
    // Taps come in odd numbers, 2r + 1, so the integer division yields r: 9 taps give 4.
    int const radius = static_cast<int>(inTaps.size() / 2);
    // A separate output is needed, since neighbours must still read unfiltered pixels.
    std::vector<Pixel> out(inImage.size(), Pixel{0, 0, 0, 0});
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (int i = -radius; i <= radius; ++i) {
                int const sx = inHorizontal ? std::clamp(x + i, 0, inWidth - 1) : x;
                int const sy = inHorizontal ? y : std::clamp(y + i, 0, inHeight - 1);
                for (size_t c = 0; c < 4; ++c)
                    out[static_cast<size_t>(y * inWidth + x)][c] +=
                        inTaps[static_cast<size_t>(i + radius)] * inImage[static_cast<size_t>(sy * inWidth + sx)][c];
            }
    return out;
}

// Widths off the groups' grid (192 columns, 16 x 64 for the vertical pass), and heights across a group
// of 64 rows; every pass arrangement: horizontal only, vertical only (the conversion to planes), both.
TEST_P(LowPassTest, MatchesTheClosedFormLanczosKernelInLinearPremultipliedLight)
{
    struct Case {
        int mWidth, mHeight;
        float mScaleX, mScaleY;
    };
    Case const cases[] = {{21, 70, 0.5f, 1.0f},
                          {23, 67, 1.0f, 0.4f},
                          {19, 9, 0.3f, 0.45f},
                          {17, 13, 1.0f, 1.0f},
                          {200, 3, 0.25f, 2.0f},
                          {5, 4, 0.02f, 1.0f},
                          {6, 5, 1.5f, 0.01f},
                          {1, 1, 0.5f, 0.5f},
                          {1, 66, 0.7f, 0.6f},
                          // An infinite scale has radius 0: the one tap passes the image.
                          {9, 7, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}};
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.mWidth) + " x " + std::to_string(c.mHeight) + ", scales " +
                         std::to_string(c.mScaleX) + ", " + std::to_string(c.mScaleY) +
                         (format == kPixelFormat_GPU_BGRA_4444_16f ? ", 16f" : ", 32f"));
            // Source and destination share their pitch.
            DeviceImage source(mDevice, format, c.mWidth, c.mHeight, 3);
            DeviceImage destination(mDevice, format, c.mWidth, c.mHeight, 3);
            source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
            // Reading the source back puts the format's own rounding into the reference too, so it
            // does not count as a filter error.
            std::vector<Pixel> image = source.Download();
            for (Pixel& pixel : image)
                pixel = LinearPremultiplied(pixel);
            // An axis is skipped when it does not shrink and the other does. This matters at
            // scales 1.5 and 0.01: the 1.5 kernel has non-zero side taps (t = 1.5), so running it
            // would change the image. At 1 and 1 both passes run.
            bool const horizontalOnly = c.mScaleX < 1.0f && c.mScaleY >= 1.0f;
            bool const verticalOnly = c.mScaleY < 1.0f && c.mScaleX >= 1.0f;
            if (!verticalOnly)
                image = Convolve(image, c.mWidth, c.mHeight, true, Taps(c.mScaleX));
            if (!horizontalOnly)
                image = Convolve(image, c.mWidth, c.mHeight, false, Taps(c.mScaleY));
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(LowPass(mDevice, source.Buffer(), destination.Buffer(), source.RowBytes(), format, c.mWidth,
                                  c.mHeight, c.mScaleX, c.mScaleY),
                          0);
            }
            // Linear light of the wide test colours reaches about 2.5; halves are stored twice on the way
            // when the filter goes through planes.
            Tolerance const tolerance = ToleranceOf(format);
            EXPECT_TRUE(
                PixelsNear(destination.Download(), image, 3.0 * tolerance.mAbsolute, 3.0 * tolerance.mRelative));
            EXPECT_TRUE(destination.PaddingIntact());
        }
}

TEST_P(LowPassTest, EmptySizesAndOtherFormatsLaunchNothing)
{
    DeviceImage image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    {
        DeviceAccess const access(mDevice);
        // An empty size wins over the unsupported format and the null buffers: the result is 0,
        // while the same format with a real size fails below.
        EXPECT_EQ(LowPass(mDevice, nullptr, nullptr, 0, kPixelFormat_GPU_UV_32f, 0, 3, 0.5f, 0.5f), 0);
        EXPECT_EQ(LowPass(mDevice, nullptr, nullptr, 0, kPixelFormat_GPU_UV_32f, 4, -1, 0.5f, 0.5f), 0);
        for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_UV_32f, kPixelFormat_GPU_ARGB_4444_8u})
            EXPECT_EQ(LowPass(mDevice, image.Buffer(), image.Buffer(), image.RowBytes(), format, 5, 3, 0.5f, 0.5f),
                      kResult_Failure);
    }
    // The image was both source and destination and never uploaded to, so intact markers show that
    // the refused calls wrote no pixel.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(image.IsMarker(x, y));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, LowPassTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
