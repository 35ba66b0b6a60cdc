// The two callers of the low-pass prefilter: Motion at High quality filters a layer that shrinks before it
// resamples it bicubically, and the transform does when its preference asks for the Lanczos prefilter.
// Each against a reference that filters and resamples in double precision.

#include "ImageTestSupport.h"
#include "support/KeysCubic.h"

#include "support/ScopedFlags.h"

#include <Korrin/Motion.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/Transform.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace KR::Testing {
namespace {

class LowPassPathTest : public DeviceTest {};

// A plain image of the reference.
struct Image {
    int mWidth, mHeight;
    std::vector<Pixel> mPixels;

    Pixel const& At(int inX, int inY) const { return mPixels[static_cast<size_t>(inY * mWidth + inX)]; }
};

Image Downloaded(DeviceImage const& inImage) { return {inImage.Width(), inImage.Height(), inImage.Download()}; }

// Colour in [0, 1], alpha in [0.5, 1]: linear light divides by alpha.
Pixel Layer(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY);
    pixel[3] = 0.5 + 0.5 * pixel[3];
    return pixel;
}

Image LinearPremultiplied(Image inImage)
{
    for (Pixel& p : inImage.mPixels) {
        double const alpha = std::clamp(p[3], 0.0, 1.0);
        p = {SignedPower(p[0], 2.4) * alpha, SignedPower(p[1], 2.4) * alpha, SignedPower(p[2], 2.4) * alpha, alpha};
    }
    return inImage;
}

// sinc(t) sinc(t / 2) at t = i s for |i| up to ceil(2 / s), normalised; the border pixel repeats.
Image Lanczos(Image const& inImage, bool inHorizontal, double inScale)
{
    double const pi = std::acos(-1.0);
    int const radius = std::min(63, static_cast<int>(std::ceil(2.0 / inScale)));
    std::vector<double> taps;
    for (int i = -radius; i <= radius; ++i) {
        double const t = i * inScale;
        taps.push_back(i == 0               ? 1.0
                       : std::abs(t) >= 2.0 ? 0.0
                                            : 2.0 * std::sin(pi * t) * std::sin(pi * t / 2) / (pi * pi * t * t));
    }
    double sum = 0.0;
    for (double const tap : taps)
        sum += tap;
    Image out{inImage.mWidth, inImage.mHeight, std::vector<Pixel>(inImage.mPixels.size(), Pixel{0, 0, 0, 0})};
    for (int y = 0; y < inImage.mHeight; ++y)
        for (int x = 0; x < inImage.mWidth; ++x)
            for (int i = -radius; i <= radius; ++i) {
                Pixel const& p = inHorizontal ? inImage.At(std::clamp(x + i, 0, inImage.mWidth - 1), y)
                                              : inImage.At(x, std::clamp(y + i, 0, inImage.mHeight - 1));
                for (size_t c = 0; c < 4; ++c)
                    out.mPixels[static_cast<size_t>(y * inImage.mWidth + x)][c] +=
                        taps[static_cast<size_t>(i + radius)] / sum * p[c];
            }
    return out;
}

// The filter's passes for scales (sx, sy), each axis at its own scale: an axis is left alone only when the
// other one alone shrinks.
Image LowPassed(Image const& inImage, double inScaleX, double inScaleY)
{
    Image image = inImage;
    if (!(inScaleY < 1.0 && inScaleX >= 1.0))
        image = Lanczos(image, true, inScaleX);
    if (!(inScaleX < 1.0 && inScaleY >= 1.0))
        image = Lanczos(image, false, inScaleY);
    return image;
}

// The 4 x 4 bicubic sample of a premultiplied image at (x, y) (pixel centres on whole numbers): taps past
// the border repeat it (inClampToEdge) or are transparent. Alpha is then brought into [0, 1] by scaling
// the whole pixel.
Pixel Bicubic(Image const& inImage, double inX, double inY, bool inClampToEdge)
{
    int const left = static_cast<int>(std::floor(inX));
    int const top = static_cast<int>(std::floor(inY));
    Pixel sum{0, 0, 0, 0};
    for (int j = top - 1; j <= top + 2; ++j)
        for (int i = left - 1; i <= left + 2; ++i) {
            bool const inside = i >= 0 && j >= 0 && i < inImage.mWidth && j < inImage.mHeight;
            if (!inside && !inClampToEdge)
                continue;
            Pixel const& p = inImage.At(std::clamp(i, 0, inImage.mWidth - 1), std::clamp(j, 0, inImage.mHeight - 1));
            double const weight = Keys(inX - i, -0.6) * Keys(inY - j, -0.6);
            for (size_t c = 0; c < 4; ++c)
                sum[c] += weight * p[c];
        }
    if (sum[3] < 0)
        return {0, 0, 0, 0};
    double const limit = std::max(sum[3], 1.0);
    return {sum[0] / limit, sum[1] / limit, sum[2] / limit, sum[3] / limit};
}

// A linear premultiplied pixel as stored: straight, back from linear light.
Pixel Stored(Pixel const& inPixel)
{
    if (inPixel[3] <= 0.000008)
        return {0, 0, 0, 0};
    return {SignedPower(inPixel[0] / inPixel[3], 1 / 2.4), SignedPower(inPixel[1] / inPixel[3], 1 / 2.4),
            SignedPower(inPixel[2] / inPixel[3], 1 / 2.4), inPixel[3]};
}

// Halves hold the filtered image between the passes: their steps, magnified by the bicubic taps.
Tolerance ResampledTolerance(qelmediatypes::PixelFormat inFormat)
{
    Tolerance const tolerance = ToleranceOf(inFormat);
    return {std::max(tolerance.mAbsolute, 2e-4), 3.0 * tolerance.mRelative};
}

// Motion at High quality, the layer's centre on the destination's: a layer that shrinks along either axis
// is low-pass filtered at those scales first (both axes for the quad, the rows alone when only they
// shrink), the horizontal one measured in destination pixels; a flipped layer is never filtered. The quad
// and the rows alike repeat the border pixels past the edge.
TEST_P(LowPassPathTest, HighQualityMotionFiltersAShrinkingLayerBeforeItResamples)
{
    struct Case {
        char const* mName;
        int mSourceWidth, mSourceHeight, mDestWidth;
        int mDestNumerator; // destination pixels this many times as wide as high
        float mScaleX, mScaleY;
        bool mFiltered;
    };
    Case const cases[] = {
        {"rows only", 11, 3, 5, 1, 0.48f, 1.0f, true},
        {"rows of wide destination pixels", 11, 3, 7, 2, 1.5f, 1.0f, true},
        {"both axes, drawn as a quad", 11, 7, 5, 1, 0.48f, 0.48f, true},
        {"flipped", 11, 7, 5, 1, 0.48f, -0.48f, false},
    };
    int const height = 3;
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.mName) + (format == kPixelFormat_GPU_BGRA_4444_16f ? ", 16f" : ", 32f"));
            DeviceImage source(mDevice, format, c.mSourceWidth, c.mSourceHeight);
            source.Upload(&Layer);
            DeviceImage dest(mDevice, format, c.mDestWidth, height);
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(Motion(mDevice, source.Buffer(), source.RowBytes(), 0, 0, c.mSourceWidth, c.mSourceHeight, 1,
                                 1, dest.Buffer(), dest.RowBytes(), 0, 0, c.mDestWidth, height, c.mDestNumerator, 1,
                                 format, 0.5f, 0.5f, 0.5f, 0.5f, c.mScaleX, c.mScaleY, 0.0f, 1.0f, QV_BlendMode_Normal,
                                 false, false, qelmediatypes::kRenderQuality_High),
                          0);
            }
            // One source pixel spans mScaleX / mDestNumerator destination pixels.
            double const scaleX = static_cast<double>(c.mScaleX) / c.mDestNumerator;
            Image prepared = LinearPremultiplied(Downloaded(source));
            if (c.mFiltered)
                prepared = LowPassed(prepared, scaleX, c.mScaleY);
            // The layer covers the whole destination, so no edge of the quad fades a pixel.
            std::vector<Pixel> expected;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < c.mDestWidth; ++x) {
                    double const sx = (x + 0.5 - c.mDestWidth / 2.0) / scaleX + c.mSourceWidth / 2.0 - 0.5;
                    double const sy = (y + 0.5 - height / 2.0) / c.mScaleY + c.mSourceHeight / 2.0 - 0.5;
                    expected.push_back(Stored(Bicubic(prepared, sx, sy, true)));
                }
            Tolerance const tolerance = ResampledTolerance(format);
            EXPECT_TRUE(PixelsNear(dest.Download(), expected, tolerance.mAbsolute, tolerance.mRelative));
            EXPECT_TRUE(dest.PaddingIntact());
        }
}

int Transform(DevicePtr const& inDevice, DeviceImage const& inSource, DeviceImage& ioDest, SampleQuality inQuality,
              Matrix const& inMatrix)
{
    TransformOperation const operation(inQuality, {inMatrix}, true,
                                       FrameGeometry({0, 0}, {inSource.Width(), inSource.Height()}),
                                       FrameGeometry({0, 0}, {ioDest.Width(), ioDest.Height()}),
                                       Rect{0, 0, ioDest.Width(), ioDest.Height()}, boost::none, 1.0, false);
    return TransformWithMotionBlur(inDevice, inSource.Buffer(), inSource.RowBytes(), inSource.Width(),
                                   inSource.Height(), ioDest.Buffer(), ioDest.RowBytes(), ioDest.Width(),
                                   ioDest.Height(), ioDest.Format(), operation);
}

Matrix ScaleBy(double inX, double inY)
{
    Matrix matrix;
    matrix(0, 0) = inX;
    matrix(1, 1) = inY;
    return matrix;
}

// With "GPU.MotionBlur.UsingLanczosLowPass" a bilinear transform that halves the width runs the smooth
// Lanczos kernel instead: the source filtered along x at scale 0.5, then sampled bicubically in linear
// light, taps past the border transparent.
TEST_P(LowPassPathTest, LanczosPreferenceFiltersAShrinkingTransform)
{
    ScopedFlags const flags(FlagMap{{"GPU.MotionBlur.UsingLanczosLowPass", "true"}});
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        SCOPED_TRACE(format == kPixelFormat_GPU_BGRA_4444_16f ? "16f" : "32f");
        DeviceImage source(mDevice, format, 13, 5);
        source.Upload(&Layer);
        DeviceImage dest(mDevice, format, 7, 5);
        ASSERT_EQ(
            Transform(mDevice, source, dest, {kSamplingMethod_Bilinear, kSamplingSharpness_NA}, ScaleBy(0.5, 1.0)), 0);
        Image const filtered = LowPassed(LinearPremultiplied(Downloaded(source)), 0.5, 1.0);
        std::vector<Pixel> expected;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                expected.push_back(Stored(Bicubic(filtered, 2 * x + 0.5, y, false)));
        Tolerance const tolerance = ResampledTolerance(format);
        EXPECT_TRUE(PixelsNear(dest.Download(), expected, tolerance.mAbsolute, tolerance.mRelative));
        EXPECT_TRUE(dest.PaddingIntact());
    }
}

// The preference leaves nearest-pixel sampling, and a transform that does not shrink, as they are.
TEST_P(LowPassPathTest, LanczosPreferenceLeavesOtherTransformsAlone)
{
    struct Case {
        SampleQuality mQuality;
        Matrix mMatrix;
    };
    Case const cases[] = {{{kSamplingMethod_NearestNeighbor, kSamplingSharpness_NA}, ScaleBy(0.5, 1.0)},
                          {{kSamplingMethod_Bilinear, kSamplingSharpness_NA}, ScaleBy(1.5, 1.25)}};
    for (Case const& c : cases) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 13, 5);
        source.Upload(&Layer);
        DeviceImage plain(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5);
        DeviceImage preferred(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5);
        ASSERT_EQ(Transform(mDevice, source, plain, c.mQuality, c.mMatrix), 0);
        {
            ScopedFlags const flags(FlagMap{{"GPU.MotionBlur.UsingLanczosLowPass", "true"}});
            ASSERT_EQ(Transform(mDevice, source, preferred, c.mQuality, c.mMatrix), 0);
        }
        EXPECT_EQ(preferred.Bytes(), plain.Bytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Frameworks, LowPassPathTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
