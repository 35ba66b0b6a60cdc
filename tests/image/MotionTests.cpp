#include "ImageTestSupport.h"
#include "support/KeysCubic.h"

#include <Korrin/Motion.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

namespace KR::Testing {
namespace {

class MotionTest : public DeviceTest {};

using qelmediatypes::RenderQuality;

// The placement of one call; everything not named is the identity (aspects 1/1, origins 0, opacity 1,
// Normal, no compositing over).
struct Placement {
    float mPositionX, mPositionY, mAnchorX, mAnchorY;
    float mScaleX, mScaleY, mRotation;
    RenderQuality mQuality;
    bool mCompositeOver = false;
    int mSourceNumerator = 1;
};

int Render(DevicePtr const& inDevice, DeviceImage const& inSource, DeviceImage& ioDest, Placement const& inPlacement)
{
    DeviceAccess const access(inDevice);
    return Motion(inDevice, inSource.Buffer(), inSource.RowBytes(), 0, 0, inSource.Width(), inSource.Height(),
                  inPlacement.mSourceNumerator, 1, ioDest.Buffer(), ioDest.RowBytes(), 0, 0, ioDest.Width(),
                  ioDest.Height(), 1, 1, ioDest.Format(), inPlacement.mPositionX, inPlacement.mPositionY,
                  inPlacement.mAnchorX, inPlacement.mAnchorY, inPlacement.mScaleX, inPlacement.mScaleY,
                  inPlacement.mRotation, 1.0f, QV_BlendMode_Normal, inPlacement.mCompositeOver, false,
                  inPlacement.mQuality);
}

// The anti-aliased edge of the quad lies on pixel borders here: a pixel beside it may keep a coverage of a
// few millionths.
constexpr double kEdgeResidue = 1e-5;

// A destination pixel's source pixel, or nothing where the layer does not reach.
using SourceOf = std::function<std::optional<std::array<int, 2>>(int, int)>;

// Reached pixels hold their source pixel (through inThrough); the others hold inUnreached, or keep the
// marker when it is empty. The padding is never written.
void ExpectMapped(DeviceImage const& inSource, DeviceImage const& inDest, SourceOf const& inSourceOf,
                  std::function<Pixel(Pixel const&)> const& inThrough, std::optional<Pixel> const& inUnreached,
                  Tolerance const& inTolerance)
{
    std::vector<Pixel> const source = inSource.Download();
    std::vector<Pixel> const dest = inDest.Download();
    for (int y = 0; y < inDest.Height(); ++y)
        for (int x = 0; x < inDest.Width(); ++x) {
            Pixel const& actual = dest[static_cast<size_t>(y * inDest.Width() + x)];
            std::optional<std::array<int, 2>> const from = inSourceOf(x, y);
            if (from) {
                Pixel const expected =
                    inThrough(source[static_cast<size_t>((*from)[1] * inSource.Width() + (*from)[0])]);
                EXPECT_TRUE(PixelsNear({actual}, {expected}, inTolerance.mAbsolute, inTolerance.mRelative))
                    << "at " << x << ", " << y;
            } else if (inUnreached) {
                EXPECT_TRUE(PixelsNear({actual}, {*inUnreached}, kEdgeResidue)) << "at " << x << ", " << y;
            } else {
                EXPECT_TRUE(inDest.IsMarker(x, y)) << "written at " << x << ", " << y;
            }
        }
    EXPECT_TRUE(inDest.PaddingIntact());
}

Pixel Same(Pixel const& inPixel) { return inPixel; }

// Alpha of at least 0.5, so that linear light's division by alpha keeps its precision.
Pixel MostlyOpaque(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY);
    pixel[3] = 0.5 + 0.5 * pixel[3];
    return pixel;
}

// Through linear light with premultiplied alpha and back: the colour comes back within Power's error.
Tolerance LinearTolerance(qelmediatypes::PixelFormat inFormat)
{
    Tolerance const tolerance = ToleranceOf(inFormat);
    return {std::max(tolerance.mAbsolute, 2e-4), 2.0 * tolerance.mRelative};
}

// Whole-pixel placements at unit scale take the single launch at every quality, bilinear or nearest:
// pixel centres land on texel centres, so each reached pixel is a source pixel and the rest keep the marker.
TEST_P(MotionTest, WholePixelPlacementsCopyThePixelsAndLeaveTheRest)
{
    struct Case {
        int mSourceWidth, mSourceHeight, mDestWidth, mDestHeight;
        Placement mPlacement;
        SourceOf mSourceOf;
    };
    auto inside = [](int inX, int inY, int inWidth, int inHeight) -> std::optional<std::array<int, 2>> {
        if (inX < 0 || inY < 0 || inX >= inWidth || inY >= inHeight)
            return std::nullopt;
        return std::array<int, 2>{inX, inY};
    };
    std::vector<Case> const cases = {
        // Shifted right by 2 and down by 1 (anchors at the origin, positions 2/9 and 1/6).
        {7,
         5,
         9,
         6,
         {2.0f / 9.0f, 1.0f / 6.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, qelmediatypes::kRenderQuality_Low},
         [&](int x, int y) { return inside(x - 2, y - 1, 7, 5); }},
        {7,
         5,
         9,
         6,
         {2.0f / 9.0f, 1.0f / 6.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, qelmediatypes::kRenderQuality_Draft},
         [&](int x, int y) { return inside(x - 2, y - 1, 7, 5); }},
        // A flip about the centre, at High quality too: whole-pixel offsets stay on the single launch.
        {5,
         3,
         7,
         5,
         {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, -1.0f, 0.0f, qelmediatypes::kRenderQuality_High},
         [&](int x, int y) { return inside(x - 1, 3 - y, 5, 3); }},
        // A single pixel on the centre of a 3 x 3 frame.
        {1,
         1,
         3,
         3,
         {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, qelmediatypes::kRenderQuality_Medium},
         [&](int x, int y) { return inside(x - 1, y - 1, 1, 1); }},
        // A quarter turn about the centre of a square: (x, y) shows source (y, 4 - x).
        {5,
         5,
         5,
         5,
         {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 90.0f, qelmediatypes::kRenderQuality_Low},
         [&](int x, int y) { return inside(y, 4 - x, 5, 5); }},
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : cases) {
            DeviceImage source(mDevice, format, c.mSourceWidth, c.mSourceHeight);
            source.Upload([](int x, int y) { return TestPixel(x, y, true); });
            DeviceImage dest(mDevice, format, c.mDestWidth, c.mDestHeight);
            ASSERT_EQ(Render(mDevice, source, dest, c.mPlacement), 0);
            Tolerance const tolerance = ToleranceOf(format);
            ExpectMapped(source, dest, c.mSourceOf, &Same, std::nullopt,
                         {tolerance.mAbsolute * 4, tolerance.mRelative});
        }
}

// At High quality a rotation is drawn through linear light as an anti-aliased quad, and every other
// pixel of the rectangle becomes transparent. A half turn of a vertically flipped layer is a mirror.
TEST_P(MotionTest, HighQualityDrawsTurnedAndFlippedLayersAndClearsTheRest)
{
    struct Case {
        float mScaleY, mRotation;
        SourceOf mSourceOf;
    };
    auto inside = [](int inX, int inY) -> std::optional<std::array<int, 2>> {
        if (inX < 0 || inY < 0 || inX >= 5 || inY >= 3)
            return std::nullopt;
        return std::array<int, 2>{inX, inY};
    };
    std::vector<Case> const cases = {
        {1.0f, 180.0f, [&](int x, int y) { return inside(5 - x, 3 - y); }},
        {-1.0f, 180.0f, [&](int x, int y) { return inside(5 - x, y - 1); }},
        {-1.0f, 0.0001f, [&](int x, int y) { return inside(x - 1, 3 - y); }},
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : cases) {
            DeviceImage source(mDevice, format, 5, 3);
            source.Upload(&MostlyOpaque);
            DeviceImage dest(mDevice, format, 7, 5);
            Placement const placement{0.5f, 0.5f,      0.5f,        0.5f,
                                      1.0f, c.mScaleY, c.mRotation, qelmediatypes::kRenderQuality_High};
            ASSERT_EQ(Render(mDevice, source, dest, placement), 0);
            ExpectMapped(source, dest, c.mSourceOf, &Same, Pixel{0, 0, 0, 0}, LinearTolerance(format));
        }
}

// Compositing over at High quality: an opaque layer turned by a half turn covers its quad, and the pixels
// around it keep what the destination held.
TEST_P(MotionTest, HighQualityCompositeOverLeavesThePixelsAroundTheQuad)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    source.Upload([](int x, int y) {
        Pixel pixel = TestPixel(x, y);
        pixel[3] = 1.0;
        return pixel;
    });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5);
    dest.Upload([](int x, int y) { return TestPixel(x + 11, y + 7); });
    std::vector<Pixel> const before = dest.Download();
    Placement placement{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 180.0f, qelmediatypes::kRenderQuality_High};
    placement.mCompositeOver = true;
    ASSERT_EQ(Render(mDevice, source, dest, placement), 0);
    std::vector<Pixel> const pixels = source.Download();
    std::vector<Pixel> const after = dest.Download();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            bool const inside = x >= 1 && x < 6 && y >= 1 && y < 4;
            Pixel const expected =
                inside ? pixels[static_cast<size_t>((3 - y) * 5 + 5 - x)] : before[static_cast<size_t>(y * 7 + x)];
            EXPECT_TRUE(PixelsNear({after[static_cast<size_t>(y * 7 + x)]}, {expected}, 2e-4, 2e-5))
                << "at " << x << ", " << y;
        }
    EXPECT_TRUE(dest.PaddingIntact());
}

// Squeezed to nothing, or without a rectangle: cleared to transparent black, or left alone when
// compositing over. An aspect term of 0 is refused and nothing is written.
TEST_P(MotionTest, DegenerateCallsClearOrDoNothing)
{
    struct Case {
        float mScaleX, mScaleY;
        int mSourceWidth;
        int mSourceNumerator;
        int mExpected;
    };
    for (Case const& c : {Case{0.0f, 1.0f, 5, 1, 0}, Case{-2.0f, 1.0f, 5, 1, 0}, Case{1.0f, 0.0f, 5, 1, 0},
                          Case{1.0f, 1.0f, 0, 1, 0}, Case{1.0f, 1.0f, 5, 0, kResult_Failure}})
        for (bool const over : {false, true}) {
            DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
            source.Upload([](int x, int y) { return TestPixel(x, y); });
            DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5);
            int result = 0;
            {
                DeviceAccess const access(mDevice);
                result = Motion(mDevice, source.Buffer(), source.RowBytes(), 0, 0, c.mSourceWidth, 3,
                                c.mSourceNumerator, 1, dest.Buffer(), dest.RowBytes(), 1, 1, 5, 3, 1, 1, dest.Format(),
                                0.5f, 0.5f, 0.5f, 0.5f, c.mScaleX, c.mScaleY, 0.0f, 1.0f, QV_BlendMode_Normal, over,
                                false, qelmediatypes::kRenderQuality_High);
            }
            EXPECT_EQ(result, c.mExpected);
            bool const cleared = !over && c.mExpected == 0;
            std::vector<Pixel> const pixels = dest.Download();
            for (int y = 0; y < dest.Height(); ++y)
                for (int x = 0; x < dest.Width(); ++x) {
                    bool const inRectangle = x >= 1 && x < 6 && y >= 1 && y < 4;
                    if (cleared && inRectangle)
                        EXPECT_TRUE(
                            PixelsNear({pixels[static_cast<size_t>(y * dest.Width() + x)]}, {{0, 0, 0, 0}}, 0.0))
                            << "at " << x << ", " << y;
                    else
                        EXPECT_TRUE(dest.IsMarker(x, y)) << "written at " << x << ", " << y;
                }
            EXPECT_TRUE(dest.PaddingIntact());
        }
}

// Modes without a kernel are refused as Composite refuses them, and parameters that are not finite too.
TEST_P(MotionTest, RefusesUnknownModesAndParametersThatAreNotFinite)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    source.Upload([](int x, int y) { return TestPixel(x, y); });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    struct Case {
        int mMode;
        float mOpacity, mScale;
        int mExpected;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    for (Case const& c :
         {Case{999, 1.0f, 1.0f, kResult_NotImplemented}, Case{-1, 1.0f, 1.0f, kResult_NotImplemented},
          Case{27, 1.0f, 1.0f, kResult_NotImplemented}, Case{QV_BlendMode_Normal, nan, 1.0f, kResult_Failure},
          Case{QV_BlendMode_Screen, infinity, 1.5f, kResult_Failure},
          Case{QV_BlendMode_Normal, 0.5f, nan, kResult_Failure},
          Case{QV_BlendMode_Normal, 0.5f, infinity, kResult_Failure}})
        for (bool const over : {false, true}) {
            DeviceAccess const access(mDevice);
            EXPECT_EQ(Motion(mDevice, source.Buffer(), source.RowBytes(), 0, 0, 5, 3, 1, 1, dest.Buffer(),
                             dest.RowBytes(), 0, 0, 5, 3, 1, 1, dest.Format(), 0.5f, 0.5f, 0.5f, 0.5f, c.mScale, 1.0f,
                             0.0f, c.mOpacity, static_cast<QV_BlendMode>(c.mMode), over, false,
                             qelmediatypes::kRenderQuality_High),
                      c.mExpected)
                << "mode " << c.mMode << ", opacity " << c.mOpacity << ", scale " << c.mScale;
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(dest.IsMarker(x, y)) << "written at " << x << ", " << y;
    EXPECT_TRUE(dest.PaddingIntact());
}

// The identity is a copy at the opacity; without compositing over, another mode is a plain copy.
TEST_P(MotionTest, IdentityCopiesAtTheOpacity)
{
    for (QV_BlendMode const mode : {QV_BlendMode_Normal, QV_BlendMode_Multiply}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
        source.Upload([](int x, int y) { return TestPixel(x, y); });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Motion(mDevice, source.Buffer(), source.RowBytes(), 0, 0, 5, 3, 2, 1, dest.Buffer(),
                             dest.RowBytes(), 0, 0, 5, 3, 2, 1, dest.Format(), 0.3f, 0.6f, 0.3f, 0.6f, 1.0f, 1.0f, 0.0f,
                             0.5f, mode, false, false, qelmediatypes::kRenderQuality_High),
                      0);
        }
        double const gain = mode == QV_BlendMode_Normal ? 0.5 : 1.0;
        ExpectMapped(
            source, dest,
            [](int x, int y) {
                return std::array<int, 2>{x, y};
            },
            [&](Pixel const& p) {
                return Pixel{p[0], p[1], p[2], static_cast<float>(p[3]) * static_cast<float>(gain)};
            },
            std::nullopt, ToleranceOf(dest.Format()));
    }
}

// Scale: a 2:1 reduction below High quality samples each destination centre at the corner of a 2 x 2 block
// of the source, whose straight average the texture's bilinear filter gives.
TEST_P(MotionTest, ScaleReducesByHalfWithTheBlockAverages)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        DeviceImage source(mDevice, format, 10, 6);
        source.Upload([](int x, int y) { return TestPixel(x, y, true); });
        DeviceImage dest(mDevice, format, 5, 3);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Scale(mDevice, source.Buffer(), source.RowBytes(), 10, 6, dest.Buffer(), dest.RowBytes(), 5, 3,
                            format, 0.5f, 0.5f, qelmediatypes::kRenderQuality_Medium, false),
                      0);
        }
        std::vector<Pixel> const pixels = source.Download();
        std::vector<Pixel> expected;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                Pixel sum{0, 0, 0, 0};
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i)
                        for (size_t c = 0; c < 4; ++c)
                            sum[c] += pixels[static_cast<size_t>((2 * y + j) * 10 + 2 * x + i)][c] / 4.0;
                expected.push_back(sum);
            }
        // The sampler's weights are 8-bit fractions on some devices: exact at one half.
        Tolerance const tolerance = ToleranceOf(format);
        EXPECT_TRUE(PixelsNear(dest.Download(), expected, tolerance.mAbsolute * 4, tolerance.mRelative));
        EXPECT_TRUE(dest.PaddingIntact());
    }
}

// At High quality a purely horizontal enlargement is resampled along rows only, bicubically in linear light
// with premultiplied alpha: each pixel against the four taps around its source column.
TEST_P(MotionTest, HighQualityWideningResamplesTheRows)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        DeviceImage source(mDevice, format, 5, 3);
        source.Upload(&MostlyOpaque);
        DeviceImage dest(mDevice, format, 10, 3);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Scale(mDevice, source.Buffer(), source.RowBytes(), 5, 3, dest.Buffer(), dest.RowBytes(), 10, 3,
                            format, 2.0f, 1.0f, qelmediatypes::kRenderQuality_High, false),
                      0);
        }
        std::vector<Pixel> const pixels = source.Download();
        std::vector<Pixel> expected;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 10; ++x) {
                double const column = (x + 0.5 - 5.0) / 2.0 + 2.5; // texture coordinates: centres at i + 0.5
                int const left = static_cast<int>(std::floor(column - 1.5));
                Pixel sum{0, 0, 0, 0};
                double weights = 0;
                for (int k = 0; k < 4; ++k) {
                    double const weight = Keys(column - 0.5 - (left + k), -0.6);
                    weights += weight;
                    // The taps of a sampler clamped to the edge: beyond the row, its end pixels.
                    Pixel const p = pixels[static_cast<size_t>(y * 5 + std::clamp(left + k, 0, 4))];
                    for (size_t c = 0; c < 3; ++c)
                        sum[c] += weight * SignedPower(p[c], 2.4) * p[3];
                    sum[3] += weight * p[3];
                }
                double const alpha = sum[3] / weights;
                Pixel straight{0, 0, 0, 0};
                if (alpha > 0.000008) {
                    double const limit = std::max(alpha, 1.0);
                    for (size_t c = 0; c < 3; ++c)
                        straight[c] = SignedPower(sum[c] / weights / limit / (alpha / limit), 1 / 2.4);
                    straight[3] = std::min(alpha, 1.0);
                }
                expected.push_back(straight);
            }
        Tolerance const tolerance = LinearTolerance(format);
        EXPECT_TRUE(PixelsNear(dest.Download(), expected, tolerance.mAbsolute, tolerance.mRelative));
        EXPECT_TRUE(dest.PaddingIntact());
    }
}

// A flat opaque row stays flat when widened along rows at High quality, its first and last columns too.
TEST_P(MotionTest, HighQualityWideningKeepsAFlatRowFlat)
{
    Pixel const flat{0.25, 0.5, 0.875, 1.0};
    for (int const destWidth : {10, 13}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 1);
        source.Upload([&](int, int) { return flat; });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, destWidth, 1);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Scale(mDevice, source.Buffer(), source.RowBytes(), 5, 1, dest.Buffer(), dest.RowBytes(),
                            destWidth, 1, dest.Format(), static_cast<float>(destWidth) / 5.0f, 1.0f,
                            qelmediatypes::kRenderQuality_High, false),
                      0);
        }
        SCOPED_TRACE("width " + std::to_string(destWidth));
        EXPECT_TRUE(PixelsNear(dest.Download(), std::vector<Pixel>(static_cast<size_t>(destWidth), flat), 2e-4));
        EXPECT_TRUE(dest.PaddingIntact());
    }
}

// Each pixel holds inColour at the alpha that inAlphaAt gives it, or keeps the marker where it gives none;
// the padding is never written.
void ExpectLayerAlpha(DeviceImage const& inDest, Pixel const& inColour,
                      std::function<std::optional<double>(int, int)> const& inAlphaAt)
{
    std::vector<Pixel> const pixels = inDest.Download();
    for (int y = 0; y < inDest.Height(); ++y)
        for (int x = 0; x < inDest.Width(); ++x) {
            std::optional<double> const alpha = inAlphaAt(x, y);
            if (!alpha) {
                EXPECT_TRUE(inDest.IsMarker(x, y)) << "written at " << x << ", " << y;
                continue;
            }
            EXPECT_TRUE(PixelsNear({pixels[static_cast<size_t>(y * inDest.Width() + x)]},
                                   {Pixel{inColour[0], inColour[1], inColour[2], *alpha}}, 1e-5))
                << "at " << x << ", " << y;
        }
    EXPECT_TRUE(inDest.PaddingIntact());
}

// Below High quality the source's border is anti-aliased: a pixel keeps the alpha times the share of it
// that the placed source rectangle covers. The layer lies at (2.25, 2.5) in a 9 x 7 frame, so the border
// columns are covered 0.75 and 0.25 and the border rows 0.5; pixels it does not reach keep the marker.
// Draft quality has no ramp.
TEST_P(MotionTest, TheBorderRampIsTheCoveredShareOfEachPixel)
{
    Pixel const colour{0.25, 0.5, 0.875, 0.75};
    double const left = 2.25, top = 2.5, right = left + 5, bottom = top + 3;
    auto covered = [](double inLow, double inHigh, int inPixel) {
        return std::max(0.0, std::min(inHigh, inPixel + 1.0) - std::max(inLow, static_cast<double>(inPixel)));
    };
    for (RenderQuality const quality : {qelmediatypes::kRenderQuality_Low, qelmediatypes::kRenderQuality_Medium,
                                        qelmediatypes::kRenderQuality_Draft}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
        source.Upload([&](int, int) { return colour; });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 9, 7);
        ASSERT_EQ(
            Render(mDevice, source, dest,
                   {static_cast<float>(left / 9), static_cast<float>(top / 7), 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, quality}),
            0);
        ExpectLayerAlpha(dest, colour, [&](int x, int y) -> std::optional<double> {
            double const share = covered(left, right, x) * covered(top, bottom, y);
            if (share == 0.0)
                return std::nullopt;
            return quality == qelmediatypes::kRenderQuality_Draft ? colour[3] : colour[3] * share;
        });
    }
}

// At High quality the quad's edges cover each pixel by its share, and a pixel that a far reduction maps
// well outside the source still takes the edge's colour: a flat opaque 40 x 24 layer at x0.1 from
// (2.1, 2.5) in a 9 x 7 frame, whose last column is covered 0.1 and has its centre four source pixels past
// the source's last one. Pixels it does not cover become transparent.
TEST_P(MotionTest, HighQualityCoversThePixelsOfAFarReductionWithTheEdgeColour)
{
    Pixel const flat{0.25, 0.5, 0.875, 1.0};
    double const left = 2.1, top = 2.5, scale = 0.1;
    auto covered = [](double inLow, double inHigh, int inPixel) {
        return std::max(0.0, std::min(inHigh, inPixel + 1.0) - std::max(inLow, static_cast<double>(inPixel)));
    };
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 40, 24);
    source.Upload([&](int, int) { return flat; });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 9, 7);
    ASSERT_EQ(Render(mDevice, source, dest,
                     {static_cast<float>(left / 9), static_cast<float>(top / 7), 0.0f, 0.0f, static_cast<float>(scale),
                      static_cast<float>(scale), 0.0f, qelmediatypes::kRenderQuality_High}),
              0);
    std::vector<Pixel> expected;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            double const share = covered(left, left + 40 * scale, x) * covered(top, top + 24 * scale, y);
            expected.push_back(share > 0 ? Pixel{flat[0], flat[1], flat[2], share} : Pixel{0, 0, 0, 0});
        }
    EXPECT_TRUE(PixelsNear(dest.Download(), expected, 1e-4));
    EXPECT_TRUE(dest.PaddingIntact());
}

// A layer magnified inside a larger frame keeps the ramp of one source pixel below High quality: at x1.5
// from (2.25, 2.5) in an 11 x 8 frame, each pixel whose centre maps to source (sx, sy) keeps the alpha
// times saturate(0.5 + sx), saturate(0.5 + 4 - sx) and the like for sy, over more than one destination
// pixel; pixels that map half a source pixel or more outside keep the marker.
TEST_P(MotionTest, AMagnifiedLayerFadesOverOneSourcePixel)
{
    Pixel const colour{0.25, 0.5, 0.875, 0.75};
    int const width = 4, height = 2;
    double const left = 2.25, top = 2.5, scale = 1.5;
    auto ramp = [](double inDistance) { return std::clamp(0.5 + inDistance, 0.0, 1.0); };
    for (RenderQuality const quality : {qelmediatypes::kRenderQuality_Low, qelmediatypes::kRenderQuality_Medium}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
        source.Upload([&](int, int) { return colour; });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 11, 8);
        ASSERT_EQ(Render(mDevice, source, dest,
                         {static_cast<float>(left / 11), static_cast<float>(top / 8), 0.0f, 0.0f,
                          static_cast<float>(scale), static_cast<float>(scale), 0.0f, quality}),
                  0);
        ExpectLayerAlpha(dest, colour, [&](int x, int y) -> std::optional<double> {
            double const sx = (x + 0.5 - left) / scale, sy = (y + 0.5 - top) / scale;
            if (!(sx > -0.5 && sx < width + 0.5 && sy > -0.5 && sy < height + 0.5))
                return std::nullopt;
            return colour[3] * ramp(sx) * ramp(width - sx) * ramp(sy) * ramp(height - sy);
        });
    }
}

// A flat opaque frame scaled up onto a whole frame stays flat to its edges at every quality: no side of
// the layer has anything of the frame beyond it to fade into.
TEST_P(MotionTest, AWholeFrameScaledUpStaysFlatToItsEdges)
{
    Pixel const flat{0.25, 0.5, 0.875, 1.0};
    struct Case {
        int mSourceWidth, mSourceHeight, mDestWidth, mDestHeight;
        bool mFlipped;
    };
    for (Case const& c :
         {Case{6, 4, 9, 4, false}, Case{5, 3, 10, 6, false}, Case{8, 4, 10, 5, false}, Case{6, 4, 9, 6, true}})
        for (RenderQuality const quality : {qelmediatypes::kRenderQuality_Draft, qelmediatypes::kRenderQuality_Low,
                                            qelmediatypes::kRenderQuality_Medium, qelmediatypes::kRenderQuality_High}) {
            SCOPED_TRACE(std::to_string(c.mSourceWidth) + " x " + std::to_string(c.mSourceHeight) + " to " +
                         std::to_string(c.mDestWidth) + " x " + std::to_string(c.mDestHeight) + ", quality " +
                         std::to_string(quality) + (c.mFlipped ? ", flipped" : ""));
            DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, c.mSourceWidth, c.mSourceHeight);
            source.Upload([&](int, int) { return flat; });
            DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, c.mDestWidth, c.mDestHeight);
            float const scaleY = static_cast<float>(c.mDestHeight) / static_cast<float>(c.mSourceHeight);
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(Scale(mDevice, source.Buffer(), source.RowBytes(), c.mSourceWidth, c.mSourceHeight,
                                dest.Buffer(), dest.RowBytes(), c.mDestWidth, c.mDestHeight, dest.Format(),
                                static_cast<float>(c.mDestWidth) / static_cast<float>(c.mSourceWidth),
                                c.mFlipped ? -scaleY : scaleY, quality, false),
                          0);
            }
            EXPECT_TRUE(PixelsNear(dest.Download(),
                                   std::vector<Pixel>(static_cast<size_t>(c.mDestWidth * c.mDestHeight), flat), 1e-5));
            EXPECT_TRUE(dest.PaddingIntact());
        }
}

INSTANTIATE_TEST_SUITE_P(Frameworks, MotionTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
