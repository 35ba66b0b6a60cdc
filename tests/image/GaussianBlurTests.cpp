/*
 * Checks GaussianBlur and SingleChannelBlur on the tested frameworks against a slow model that
 * runs the same recursions in double precision. WeightsOf takes the coefficients from
 * RecursiveGaussianCoefficients, Recursions runs them forwards and backwards along one line, and
 * GaussianPass and GrayPass apply that to whole images, rounding to the storage format where the
 * model stores a value. The matching tests upload a pattern, read it back as the model's input,
 * run the blur while holding a DeviceAccess, then compare the result within the format's
 * tolerance. The model runs its vertical pass before its horizontal one, and since results are
 * rounded or clamped between the two, that order is part of what is compared. Further tests cover
 * flat frames, a step edge, degenerate radii, refused calls and the coefficients themselves, and
 * marker bytes around the images show writes outside the result.
 */
#include "ImageTestSupport.h"

#include "image/blur/RecursiveGaussian.h"

#include <Korrin/Blur.h>
#include <Korrin/PixelFormats.h>

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace KR::Testing {
namespace {

// The TEST_P cases use the fixture's mDevice and run once for each value of TestedFrameworks(),
// through the instantiation at the end. The coefficient test is a plain TEST, as it needs no
// device.
class GaussianBlurTest : public DeviceTest {};

constexpr int kExtraRows = 2; // below the image in every destination buffer, which must keep the marker

// ---- the recursions in double precision ----

struct Weights {
    // The order is fixed by Recursions, which reads both arrays by index. The last two weights of
    // each are the feedback terms, stored already negated, so the recursions add them.
    double mCausal[4];     // x[n], x[n - 1], y[n - 1], y[n - 2]
    double mAnticausal[4]; // x[n + 1], x[n + 2], y[n + 1], y[n + 2]
};

// The weights come from the code under test, so a comparison with the model shows how they are
// applied and not whether they are good. The coefficient test and the step responses cover that
// second question. Widening float to double is exact, so the model starts from the same numbers.
Weights WeightsOf(float inSigma)
{
    RecursiveGaussianWeights const w = RecursiveGaussianCoefficients(inSigma);
    return {{w.n_plus0, w.n_plus1, w.neg_d_plus1, w.neg_d_plus2},
            {w.n_minus1, w.n_minus2, w.neg_d_minus1, w.neg_d_minus2}};
}

struct LineParts {
    std::vector<double> mCausal;
    std::vector<double> mAnticausal;
};

// Both recursions along inX, each started from zero inPad samples beyond its edge: with inPad 0 the line
// is transparent beyond its ends; with more, it continues with its edge samples over that many.
LineParts Recursions(std::vector<double> const& inX, Weights const& inWeights, size_t inPad = 0)
{
    // inX needs at least one sample, because front() and back() are read even when inPad is 0.
    size_t const n = inX.size();
    std::vector<double> x(inPad, inX.front());
    x.insert(x.end(), inX.begin(), inX.end());
    x.insert(x.end(), inPad, inX.back());
    size_t const length = x.size();
    std::vector<double> causal(length), anticausal(length);
    double const* c = inWeights.mCausal;
    // Zero history stands for nothing before the first sample. x2 is not used in this sweep; it is
    // declared here for the backward one.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < length; ++i) {
        double const y = c[0] * x[i] + c[1] * x1 + c[2] * y1 + c[3] * y2;
        x1 = x[i];
        y2 = y1;
        y1 = y;
        causal[i] = y;
    }
    double const* a = inWeights.mAnticausal;
    // The backward sweep must start from zero as well; history left from the forward sweep would
    // leak the line's end into it.
    x1 = x2 = y1 = y2 = 0.0;
    // Testing before decrementing lets the unsigned index visit length - 1 down to 0 and stop
    // without wrapping into the body.
    for (size_t i = length; i-- > 0;) {
        // y is computed before x[i] enters the history, so this part covers the samples after i
        // and leaves out i itself. The centre sample is counted once, in the causal part: for a
        // line holding just 1 with no padding, causal is c[0], anticausal is 0 and their sum is
        // c[0].
        double const y = a[0] * x1 + a[1] * x2 + a[2] * y1 + a[3] * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y;
        anticausal[i] = y;
    }
    // Cuts the padding off again, so both parts have the length of inX and index i means the same
    // sample in each.
    auto const middle = [&](std::vector<double> const& inAll) {
        return std::vector<double>(inAll.begin() + static_cast<std::ptrdiff_t>(inPad),
                                   inAll.begin() + static_cast<std::ptrdiff_t>(inPad + n));
    };
    return {middle(causal), middle(anticausal)};
}

// Samples enough for either recursion to forget its start to double precision: its poles have the
// magnitude exp(-1.26 / sigma).
size_t EdgeReach(bool inRepeat, float inSigma)
{
    // For sigma 2 this gives 30 * 2 + 30 = 90 samples, over which the poles decay to exp(-1.26 *
    // 90 / 2), about 2e-25. For large sigma the decay approaches exp(-37.8), about 4e-17, still
    // below double precision's epsilon. The added 30 keeps some padding at radius 0, and the clamp
    // bounds the padding for radii beyond kMaxGaussianSigma.
    return inRepeat ? static_cast<size_t>(30.0 * std::clamp(inSigma, 0.0f, kMaxGaussianSigma)) + 30 : 0;
}

// The model rounds with this wherever it stands for a value written to an image, so that rounding
// between passes is part of the expected result.
double Store(qelmediatypes::PixelFormat inFormat, double inValue) { return StoredTowardZero(inFormat, inValue); }

double Saturate(double inValue) { return std::clamp(inValue, 0.0, 1.0); }

// ---- the four-channel blur ----

struct Size {
    int mWidth;
    int mHeight;
};

// What both passes of one blur have in common; radius, direction and sizes change from pass to
// pass and are separate arguments of GaussianPass.
struct BlurSettings {
    qelmediatypes::PixelFormat mFormat;
    bool mRepeatEdge;
    bool mLinearize;
};

Pixel Premultiplied(Pixel inPixel, bool inLinearize)
{
    // Alpha must be clamped before the loop, which multiplies colour by it. Without linearizing it
    // stays as stored, so an alpha above 1 enters the recursion unclamped and is clamped later in
    // Straight.
    if (inLinearize)
        inPixel[3] = Saturate(inPixel[3]);
    // The power comes before the multiplication, since raising colour times alpha to 2.4 would
    // raise alpha too. With linearizing, colour 0.5 at alpha 0.5 becomes about 0.189 * 0.5 =
    // 0.095.
    for (size_t c = 0; c < 3; ++c)
        inPixel[c] = (inLinearize ? SignedPower(inPixel[c], 2.4) : inPixel[c]) * inPixel[3];
    return inPixel;
}

Pixel Straight(Pixel inPixel, bool inLinearize)
{
    // Undoes Premultiplied after the sums are formed, dividing by the clamped alpha: {0.1, 0.2,
    // 0.3, 0.5} gives {0.2, 0.4, 0.6, 0.5}. Colour itself is not clamped.
    double const alpha = Saturate(inPixel[3]);
    // A nearly transparent pixel becomes zero in all four channels, alpha included, which avoids
    // dividing by zero or by a value that is mostly rounding.
    if (alpha <= 8e-6)
        return {0, 0, 0, 0};
    // Here the division comes before the power, the reverse of the order in Premultiplied, so the
    // two cancel.
    for (size_t c = 0; c < 3; ++c)
        inPixel[c] = inLinearize ? SignedPower(inPixel[c] / alpha, 1.0 / 2.4) : inPixel[c] / alpha;
    inPixel[3] = alpha;
    return inPixel;
}

// The shift rounds down for negative differences too, where division by 2 would round toward zero.
// A 33 wide source in a 26 wide destination gives -7 >> 1 = -4, not -3; in a 54 wide one it gives
// 21 >> 1 = 10.
int Centring(int inDestination, int inSource) { return (inDestination - inSource) >> 1; }

// One pass over the centred source: every column (vertical) or row of the destination, each channel.
std::vector<Pixel> GaussianPass(std::vector<Pixel> const& inSource, Size inFrom, Size inTo, bool inVertical,
                                float inSigma, BlurSettings const& inSettings)
{
    // The offsets apply in both directions whichever way the pass runs, so one pass already crops
    // or extends the image to the destination's size. A following pass from that size to itself
    // then has offsets of 0.
    int const ox = Centring(inTo.mWidth, inFrom.mWidth);
    int const oy = Centring(inTo.mHeight, inFrom.mHeight);
    // Takes destination coordinates. Positions outside the centred source are transparent, and
    // this happens before Recursions pads the line, so repeating the edge repeats the
    // destination's outermost sample. That sample is zero where the destination is larger than the
    // source, and a source pixel where it crops.
    auto const input = [&](int inX, int inY) {
        int const x = inX - ox;
        int const y = inY - oy;
        if (x < 0 || y < 0 || x >= inFrom.mWidth || y >= inFrom.mHeight)
            return Pixel{0, 0, 0, 0};
        return Premultiplied(inSource[static_cast<size_t>(y * inFrom.mWidth + x)], inSettings.mLinearize);
    };
    int const lines = inVertical ? inTo.mWidth : inTo.mHeight;
    int const length = inVertical ? inTo.mHeight : inTo.mWidth;
    Weights const weights = WeightsOf(inSigma);
    // The padding is 0 without repeat edge, which leaves the line starting from zero history at
    // both of its ends.
    size_t const pad = EdgeReach(inSettings.mRepeatEdge, inSigma);
    std::vector<Pixel> sums(static_cast<size_t>(inTo.mWidth * inTo.mHeight));
    for (int line = 0; line < lines; ++line)
        for (size_t c = 0; c < 4; ++c) {
            std::vector<double> x(static_cast<size_t>(length));
            for (int i = 0; i < length; ++i)
                x[static_cast<size_t>(i)] = inVertical ? input(line, i)[c] : input(i, line)[c];
            LineParts const parts = Recursions(x, weights, pad);
            for (int i = 0; i < length; ++i) {
                // Lines run across the image in the vertical pass and down it in the horizontal
                // one, but sums is row-major for both.
                size_t const at = static_cast<size_t>(inVertical ? i * inTo.mWidth + line : line * inTo.mWidth + i);
                // The causal result waits in the destination's storage.
                sums[at][c] = Store(inSettings.mFormat, parts.mCausal[static_cast<size_t>(i)]) +
                              parts.mAnticausal[static_cast<size_t>(i)];
            }
        }
    // This waits until the four channels are summed, because Straight needs the blurred alpha to
    // divide the blurred colour. A pass therefore returns straight, rounded pixels, and a second
    // pass multiplies by alpha again on reading them.
    for (Pixel& pixel : sums) {
        pixel = Straight(pixel, inSettings.mLinearize);
        for (double& channel : pixel)
            channel = Store(inSettings.mFormat, channel);
    }
    return sums;
}

// Colour compared premultiplied by its alpha: where the blur fades out, unpremultiplying magnifies the
// rounding of both without mattering.
std::vector<Pixel> Weighted(std::vector<Pixel> inPixels)
{
    for (Pixel& pixel : inPixels) {
        // Alpha itself stays in the result, so errors in it are still compared directly; the clamp
        // matches the one in Straight.
        double const alpha = Saturate(pixel[3]);
        for (size_t c = 0; c < 3; ++c)
            pixel[c] *= alpha;
    }
    return inPixels;
}

std::vector<Pixel> FirstRows(std::vector<Pixel> inPixels, Size inSize)
{
    // Drops the marker rows below the image. This relies on row-major pixels of an image exactly
    // inSize.mWidth wide, which is how the tests create their destinations.
    inPixels.resize(static_cast<size_t>(inSize.mWidth * inSize.mHeight));
    return inPixels;
}

// Whether every byte from row inRow on still holds the marker.
bool RowsUntouchedFrom(DeviceImage const& inImage, int inRow)
{
    // Looks at raw bytes, not pixels, so the unused end of each row counts too. With inRow 0 it
    // covers the whole buffer.
    std::vector<std::uint8_t> const bytes = inImage.Bytes();
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(inRow) * inImage.RowBytes(), bytes.end(),
                       [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; });
}

// One call to GaussianBlur. A radius can be positive although the direction leaves it unused,
// which checks that it is ignored.
struct BlurCase {
    Size mSource;
    Size mDestination;
    QV_BlurDirection mDirection;
    float mHorizontal;
    float mVertical;
    bool mRepeatEdge;
    bool mLinearize;
    double mTolerance; // beyond the format's, for the rounding the recursions gather over long radii
};

std::string Describe(BlurCase const& inCase, qelmediatypes::PixelFormat inFormat)
{
    // The direction is printed as its number; the format is named because each case runs once per
    // storage format.
    return std::to_string(inCase.mSource.mWidth) + "x" + std::to_string(inCase.mSource.mHeight) + " into " +
           std::to_string(inCase.mDestination.mWidth) + "x" + std::to_string(inCase.mDestination.mHeight) +
           " direction " + std::to_string(inCase.mDirection) + " radii " + std::to_string(inCase.mHorizontal) + ", " +
           std::to_string(inCase.mVertical) + (inCase.mRepeatEdge ? " repeat" : "") +
           (inCase.mLinearize ? " linear" : "") +
           (ToDevicePixelFormat(inFormat) == kDevicePixelFormat_BGRA_4444_16f ? " 16f" : " 32f");
}

// Against the recursions in double precision: sizes of 1, odd sizes off the 32-wide and 8-high groups,
// destinations larger and smaller than the source (by odd differences, rounded down as the kernels
// centre), each direction, both storages; nothing is written beyond the destination's rows and columns.
TEST_P(GaussianBlurTest, MatchesTheRecursionsInDoublePrecision)
{
    BlurCase const cases[] = {
        {{37, 23}, {37, 23}, QV_BlurDirection_Both, 2.0f, 2.0f, false, false, 0.0},
        {{37, 23}, {37, 23}, QV_BlurDirection_Both, 0.7f, 3.5f, true, false, 0.0},
        {{1, 1}, {1, 1}, QV_BlurDirection_Both, 2.0f, 2.0f, true, false, 0.0},
        {{1, 9}, {1, 9}, QV_BlurDirection_Vertical, 0.0f, 1.5f, true, false, 0.0},
        {{40, 1}, {40, 1}, QV_BlurDirection_Horizontal, 2.5f, 0.0f, false, false, 0.0},
        {{33, 17}, {54, 28}, QV_BlurDirection_Both, 2.0f, 3.0f, false, false, 0.0},
        {{33, 17}, {26, 12}, QV_BlurDirection_Both, 2.0f, 1.0f, true, false, 0.0},
        {{33, 17}, {40, 11}, QV_BlurDirection_Horizontal, 2.0f, 9.0f, false, false, 0.0},
        {{33, 17}, {28, 24}, QV_BlurDirection_Vertical, 9.0f, 2.0f, true, false, 0.0},
        {{65, 19}, {65, 19}, QV_BlurDirection_Both, 3.0f, 2.0f, false, true, 0.0},
        {{70, 45}, {70, 45}, QV_BlurDirection_Both, 50.0f, 50.0f, true, false, 1e-4},
        // A vertical radius of 0 leaves the horizontal pass alone, straight from the source.
        {{21, 13}, {25, 13}, QV_BlurDirection_Both, 2.0f, 0.0f, false, false, 0.0},
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (BlurCase const& c : cases) {
            SCOPED_TRACE(Describe(c, format));
            DeviceImage source(mDevice, format, c.mSource.mWidth, c.mSource.mHeight, 2);
            DeviceImage destination(mDevice, format, c.mDestination.mWidth, c.mDestination.mHeight + kExtraRows, 3);
            source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
            // The model starts from what the format really stored, so rounding at upload does not
            // count as an error of the blur.
            std::vector<Pixel> expected = source.Download();
            BlurSettings const settings{format, c.mRepeatEdge, c.mLinearize};
            // A pass runs when the direction includes it and its radius is above 0. With direction
            // Horizontal and radii 2 and 9, the vertical 9 has no effect.
            bool const vertical = c.mDirection != QV_BlurDirection_Horizontal && c.mVertical > 0.0f;
            bool const horizontal = c.mDirection != QV_BlurDirection_Vertical && c.mHorizontal > 0.0f;
            Size from = c.mSource;
            // The vertical pass comes first and also does the centring. For 33x17 into 26x12 it
            // keeps source columns 4 to 29, so the columns cropped away never reach the horizontal
            // pass.
            if (vertical) {
                expected = GaussianPass(expected, from, c.mDestination, true, c.mVertical, settings);
                // The next pass reads the intermediate result, already at the destination's size;
                // keeping the source's size here would centre it twice and index it with the wrong
                // row length.
                from = c.mDestination;
            }
            if (horizontal)
                expected = GaussianPass(expected, from, c.mDestination, false, c.mHorizontal, settings);
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(GaussianBlur(mDevice, source.Buffer(), source.RowBytes(), c.mSource.mWidth, c.mSource.mHeight,
                                       destination.Buffer(), destination.RowBytes(), c.mDestination.mWidth,
                                       c.mDestination.mHeight, format, c.mHorizontal, c.mVertical, c.mRepeatEdge,
                                       c.mDirection, c.mLinearize),
                          0);
            }
            // The relative part is doubled because the weighted colour is a product of two rounded
            // values, colour and alpha, whose relative errors add up.
            Tolerance const tolerance = ToleranceOf(format);
            EXPECT_TRUE(PixelsNear(Weighted(FirstRows(destination.Download(), c.mDestination)), Weighted(expected),
                                   tolerance.mAbsolute + c.mTolerance, 2.0 * tolerance.mRelative + c.mTolerance));
            EXPECT_TRUE(destination.PaddingIntact());
            EXPECT_TRUE(RowsUntouchedFrom(destination, c.mDestination.mHeight));
        }
}

// The continuous Gaussian's response to a step between pixels 200 and 201, far from the borders.
double GaussianStep(int inX, double inSigma) { return 0.5 * std::erfc(-(inX - 200.5) / (inSigma * std::sqrt(2.0))); }

TEST_P(GaussianBlurTest, StepResponseIsCloseToATrueGaussian)
{
    for (float sigma : {2.0f, 5.0f, 20.0f}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 401, 3);
        DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 401, 3);
        // Alpha is 1 on both sides of the step, so premultiplying changes nothing and the colour
        // channels show the plain response of the filter.
        source.Upload([](int inX, int) { return inX > 200 ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 1}; });
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(GaussianBlur(mDevice, source.Buffer(), source.RowBytes(), 401, 3, destination.Buffer(),
                                   destination.RowBytes(), 401, 3, kPixelFormat_GPU_BGRA_4444_32f, sigma, 0.0f, true,
                                   QV_BlurDirection_Horizontal, false),
                      0);
        }
        std::vector<Pixel> const pixels = destination.Download();
        // The range reaches about 80 pixels to either side of the step, 4 sigma at the largest
        // radius, and stays 120 pixels from the borders. The index 401 + x picks the middle one of
        // the three rows.
        for (int x = 120; x <= 280; ++x)
            ASSERT_NEAR(pixels[static_cast<size_t>(401 + x)][1], GaussianStep(x, sigma), 0.01)
                << "sigma " << sigma << " at " << x;
    }
}

// With no pass to run, the source is copied centred as the passes centre it (half the difference,
// rounded down), clipped to the destination, into transparent black; in halves too at an odd pixel offset.
TEST_P(GaussianBlurTest, WithoutAPassCopiesTheSourceCentredAndClipped)
{
    struct Case {
        Size mDestination;
        QV_BlurDirection mDirection;
        float mHorizontal;
        float mVertical;
    };
    // NaN fails a comparison with 0 like a radius that does not blur, so it must not start a pass
    // either.
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Size const sourceSize{13, 9};
    // Each case leaves no pass for a different reason: both radii 0 or less, or a positive radius
    // in a direction that is not asked for. The sizes cover equal, larger, smaller, and wider but
    // lower destinations.
    Case const cases[] = {{{13, 9}, QV_BlurDirection_Both, 0.0f, -1.0f},
                          {{16, 12}, QV_BlurDirection_Horizontal, 0.0f, 2.0f},
                          {{33, 19}, QV_BlurDirection_Both, -2.0f, 0.0f},
                          {{8, 6}, QV_BlurDirection_Vertical, 2.0f, nan},
                          {{18, 4}, QV_BlurDirection_Vertical, 2.0f, nan}};
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.mDestination.mWidth) + "x" + std::to_string(c.mDestination.mHeight));
            DeviceImage source(mDevice, format, sourceSize.mWidth, sourceSize.mHeight, 1);
            DeviceImage destination(mDevice, format, c.mDestination.mWidth, c.mDestination.mHeight + kExtraRows, 2);
            source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
            std::vector<Pixel> const pixels = source.Download();
            // For 13x9 into 8x6 the offsets are -5 >> 1 = -3 and -3 >> 1 = -2, so destination
            // pixel (0, 0) shows source pixel (3, 2).
            int const ox = Centring(c.mDestination.mWidth, sourceSize.mWidth);
            int const oy = Centring(c.mDestination.mHeight, sourceSize.mHeight);
            std::vector<Pixel> expected;
            for (int y = 0; y < c.mDestination.mHeight; ++y)
                for (int x = 0; x < c.mDestination.mWidth; ++x) {
                    bool const inside =
                        x - ox >= 0 && x - ox < sourceSize.mWidth && y - oy >= 0 && y - oy < sourceSize.mHeight;
                    expected.push_back(inside ? pixels[static_cast<size_t>((y - oy) * sourceSize.mWidth + x - ox)]
                                              : Pixel{0, 0, 0, 0});
                }
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(GaussianBlur(mDevice, source.Buffer(), source.RowBytes(), sourceSize.mWidth,
                                       sourceSize.mHeight, destination.Buffer(), destination.RowBytes(),
                                       c.mDestination.mWidth, c.mDestination.mHeight, format, c.mHorizontal,
                                       c.mVertical, true, c.mDirection, false),
                          0);
            }
            // The tolerance is 0 because a copy has nothing to round. Repeat edge was passed as
            // true, yet the area around the source is expected to be transparent black.
            EXPECT_TRUE(PixelsNear(FirstRows(destination.Download(), c.mDestination), expected, 0.0));
            EXPECT_TRUE(destination.PaddingIntact());
            EXPECT_TRUE(RowsUntouchedFrom(destination, c.mDestination.mHeight));
        }
}

// Radii too large for single precision blur as the largest it takes, never as NaN; a transparent image
// stays transparent black.
TEST_P(GaussianBlurTest, DegenerateInputGivesFiniteResults)
{
    float const infinity = std::numeric_limits<float>::infinity();
    auto const blur = [&](DeviceImage const& inSource, float inRadius) {
        DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 19, 11);
        DeviceAccess const access(mDevice);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a lambda that returns the pixels.
        EXPECT_EQ(GaussianBlur(mDevice, inSource.Buffer(), inSource.RowBytes(), 19, 11, destination.Buffer(),
                               destination.RowBytes(), 19, 11, kPixelFormat_GPU_BGRA_4444_32f, inRadius, inRadius, true,
                               QV_BlurDirection_Both, true),
                  0);
        return destination.Download();
    };
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 19, 11);
    source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
    // The result at kMaxGaussianSigma is the reference for the larger radii, so it is first
    // checked to be finite on its own.
    std::vector<Pixel> const largest = blur(source, kMaxGaussianSigma);
    for (Pixel const& pixel : largest)
        for (double channel : pixel)
            ASSERT_TRUE(std::isfinite(channel));
    // These must match the reference exactly: a radius cut down to the largest one runs the same
    // computation.
    for (float radius : {infinity, 1e30f, 3e5f})
        EXPECT_TRUE(PixelsNear(blur(source, radius), largest, 0.0)) << radius;

    DeviceImage transparent(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 19, 11);
    transparent.Upload([](int inX, int inY) {
        Pixel pixel = TestPixel(inX, inY);
        // The colour is kept while alpha is 0, so colour that got through without being weighted
        // by alpha would show in the result.
        pixel[3] = 0.0;
        return pixel;
    });
    EXPECT_TRUE(PixelsNear(blur(transparent, 3.0f), std::vector<Pixel>(19 * 11, Pixel{0, 0, 0, 0}), 0.0));
}

// The largest difference of any channel from inValue's.
double LargestDeviation(std::vector<Pixel> const& inPixels, Pixel const& inValue)
{
    double largest = 0.0;
    // NaN needs its own value: std::max(largest, NaN) returns largest, so a NaN channel would
    // otherwise pass unnoticed.
    for (Pixel const& pixel : inPixels)
        for (size_t c = 0; c < 4; ++c)
            largest = std::max(largest, std::isnan(pixel[c]) ? 1e30 : std::abs(pixel[c] - inValue[c]));
    return largest;
}

// A flat opaque frame stays flat with repeat edge, alpha and colour, at every radius the weights take:
// each recursion starts where a constant line of its edge sample would have brought it. Without repeat
// edge its alpha fades at the borders as the recursions from zero say, and its colour stays.
TEST_P(GaussianBlurTest, FlatFramesStayFlatWithRepeatEdge)
{
    Size const size{37, 23};
    // With alpha 1 the fading case is easy to predict: the channels fade by one common factor, and
    // dividing by alpha restores the colour. Where alpha has dropped to 0.5, the third channel is
    // 0.45 / 0.5 = 0.9 again.
    Pixel const flat{0.25, 0.5, 0.9, 1.0};
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        DeviceImage source(mDevice, format, size.mWidth, size.mHeight, 2);
        source.Upload([&](int, int) { return flat; });
        double const storage = ToleranceOf(format).mRelative;
        for (bool repeat : {true, false})
            for (float sigma : {0.5f, 1.0f, 10.0f, 50.0f, 1000.0f}) {
                SCOPED_TRACE(std::string(repeat ? "repeat" : "fading") + " sigma " + std::to_string(sigma) +
                             (format == kPixelFormat_GPU_BGRA_4444_16f ? " 16f" : " 32f"));
                DeviceImage destination(mDevice, format, size.mWidth, size.mHeight + kExtraRows, 3);
                {
                    DeviceAccess const access(mDevice);
                    ASSERT_EQ(GaussianBlur(mDevice, source.Buffer(), source.RowBytes(), size.mWidth, size.mHeight,
                                           destination.Buffer(), destination.RowBytes(), size.mWidth, size.mHeight,
                                           format, sigma, sigma, repeat, QV_BlurDirection_Both, false),
                              0);
                }
                std::vector<Pixel> const actual = FirstRows(destination.Download(), size);
                if (repeat) {
                    // The 1e-4 governs where storage is finer than that, and twice the storage
                    // rounding where it is coarser.
                    EXPECT_LE(LargestDeviation(actual, flat), std::max(1e-4, 2.0 * storage));
                } else if (sigma <= 50.0f) {
                    // The fading result is compared with the model for radii up to 50. At 1000
                    // without repeat edge, the checks are the return value and the intact padding.
                    BlurSettings const settings{format, false, false};
                    // The inner call is the vertical pass and the outer one the horizontal, the
                    // same order as in the matching test.
                    std::vector<Pixel> const expected = GaussianPass(
                        GaussianPass(std::vector<Pixel>(actual.size(), flat), size, size, true, sigma, settings), size,
                        size, false, sigma, settings);
                    EXPECT_TRUE(PixelsNear(actual, expected, 1e-4 + ToleranceOf(format).mAbsolute, 2.0 * storage));
                }
                EXPECT_TRUE(destination.PaddingIntact());
            }
    }
}

// One pass would read the source while writing it; two go through the scratch image and may run in place.
// Passes need four-channel floats; empty sizes do nothing. Nothing refused touches the image.
TEST_P(GaussianBlurTest, RefusesWhatItCannotBlur)
{
    DeviceImage image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 9, 7);
    image.Upload([](int inX, int inY) { return TestPixel(inX, inY); });
    // Taken before the refused calls, to prove afterwards that none of them changed a pixel.
    std::vector<Pixel> const original = image.Download();
    void* const buffer = image.Buffer();
    int const rowBytes = image.RowBytes();
    {
        DeviceAccess const access(mDevice);
        for (QV_BlurDirection direction : {QV_BlurDirection_Horizontal, QV_BlurDirection_Vertical})
            EXPECT_EQ(GaussianBlur(mDevice, buffer, rowBytes, 9, 7, buffer, rowBytes, 9, 7,
                                   kPixelFormat_GPU_BGRA_4444_32f, 2.0f, 2.0f, false, direction, false),
                      kResult_Failure);
        // With a vertical radius of 0, Both comes down to a single pass and is refused in place
        // like the single directions above.
        EXPECT_EQ(GaussianBlur(mDevice, buffer, rowBytes, 9, 7, buffer, rowBytes, 9, 7, kPixelFormat_GPU_BGRA_4444_32f,
                               2.0f, 0.0f, false, QV_BlurDirection_Both, false),
                  kResult_Failure);
        // Without a pass, at another size, the fill would wipe the source first.
        EXPECT_EQ(GaussianBlur(mDevice, buffer, rowBytes, 9, 7, buffer, rowBytes, 8, 6, kPixelFormat_GPU_BGRA_4444_32f,
                               0.0f, 0.0f, false, QV_BlurDirection_Both, false),
                  kResult_Failure);
        // Two passes in place are accepted for 32-bit floats further down, so the format alone is
        // the reason for the failure here.
        EXPECT_EQ(GaussianBlur(mDevice, buffer, rowBytes, 9, 7, buffer, rowBytes, 9, 7, kPixelFormat_GPU_ARGB_4444_8u,
                               2.0f, 2.0f, false, QV_BlurDirection_Both, false),
                  kResult_Failure);
        // Null buffers with a result of 0 show that an empty size is settled before the buffers
        // matter: first a source width of 0 with passes, then a destination height of -1 without.
        EXPECT_EQ(GaussianBlur(mDevice, nullptr, 0, 0, 7, nullptr, 0, 9, 7, kPixelFormat_GPU_BGRA_4444_32f, 2.0f, 2.0f,
                               false, QV_BlurDirection_Both, false),
                  0);
        EXPECT_EQ(GaussianBlur(mDevice, nullptr, 0, 9, 7, nullptr, 0, 9, -1, kPixelFormat_GPU_BGRA_4444_32f, 0.0f, 0.0f,
                               false, QV_BlurDirection_Both, false),
                  0);
    }
    EXPECT_TRUE(PixelsNear(image.Download(), original, 0.0));

    DeviceImage expected(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 9, 7);
    {
        DeviceAccess const access(mDevice);
        // The separate destination must be filled first, because the call in place after it
        // overwrites the source that both start from.
        ASSERT_EQ(GaussianBlur(mDevice, buffer, rowBytes, 9, 7, expected.Buffer(), expected.RowBytes(), 9, 7,
                               kPixelFormat_GPU_BGRA_4444_32f, 2.0f, 3.0f, true, QV_BlurDirection_Both, false),
                  0);
        ASSERT_EQ(GaussianBlur(mDevice, buffer, rowBytes, 9, 7, buffer, rowBytes, 9, 7, kPixelFormat_GPU_BGRA_4444_32f,
                               2.0f, 3.0f, true, QV_BlurDirection_Both, false),
                  0);
    }
    // Both ways do the same arithmetic, so the results must be identical. A pass reading pixels it
    // had already overwritten would differ.
    EXPECT_TRUE(PixelsNear(image.Download(), expected.Download(), 0.0));
}

TEST(RecursiveGaussianCoefficients, ApproximateTheGaussianWithAGainOfOne)
{
    // Reference values to five decimals, with a tolerance of half a unit in the last one.
    RecursiveGaussianWeights const two = RecursiveGaussianCoefficients(2.0f);
    EXPECT_NEAR(two.n_plus0, 0.19542, 5e-6);
    EXPECT_NEAR(two.n_plus1, -0.00888, 5e-6);
    EXPECT_NEAR(two.neg_d_plus1, 0.97156, 5e-6);
    EXPECT_NEAR(two.neg_d_plus2, -0.28365, 5e-6);
    EXPECT_NEAR(two.n_minus1, 0.18098, 5e-6);
    EXPECT_NEAR(two.n_minus2, -0.05543, 5e-6);
    RecursiveGaussianWeights const one = RecursiveGaussianCoefficients(1.0f);
    EXPECT_NEAR(one.n_plus0, 0.39649, 6e-6);
    EXPECT_NEAR(one.neg_d_plus1, 0.37663, 6e-6);
    for (float sigma : {0.3f, 1.0f, 2.0f, 7.5f, 50.0f, 400.0f, kMaxGaussianSigma}) {
        RecursiveGaussianWeights const w = RecursiveGaussianCoefficients(sigma);
        // The feedback terms must be exactly equal, as both recursions share their poles and
        // differ in the input weights alone.
        EXPECT_EQ(w.neg_d_minus1, w.neg_d_plus1);
        EXPECT_EQ(w.neg_d_minus2, w.neg_d_plus2);
        // On a constant line each recursion settles at the sum of its input weights divided by 1
        // minus its feedback, and the two share that divisor. For sigma 2 the weights sum to
        // 0.19542 - 0.00888 + 0.18098 - 0.05543 = 0.31209, and 1 - 0.97156 + 0.28365 = 0.31209, a
        // gain of 1. Starting with a double keeps the sum from being rounded to float, which
        // matters at large radii, where the divisor is small.
        double const gain =
            (double{w.n_plus0} + w.n_plus1 + w.n_minus1 + w.n_minus2) / (1.0 - w.neg_d_plus1 - w.neg_d_plus2);
        EXPECT_NEAR(gain, 1.0, 1e-4) << sigma;
    }
    // A radius that does not blur passes x[n] alone.
    for (float sigma : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        RecursiveGaussianWeights const w = RecursiveGaussianCoefficients(sigma);
        // The models depend on this identity: GrayPass called with a radius of 0 or less then just
        // clamps and stores its values.
        EXPECT_EQ(w.n_plus0, 1.0f);
        for (float other : {w.n_plus1, w.neg_d_plus1, w.neg_d_plus2, w.n_minus1, w.n_minus2})
            EXPECT_EQ(other, 0.0f);
    }
}

// ---- the single-channel blur ----

// A plane of one value per element in the rows of a four-channel image of the format: inWidth values a
// row, a row pitch of whole pixels, kExtraRows rows beyond the plane's height.
class DevicePlane {
public:
    // The width is rounded up to whole four-value pixels: 45 values take (45 + 3) / 4 = 12 pixels,
    // or 48 elements. The 3 left over belong to no value and must keep the marker.
    DevicePlane(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
        : mImage(inDevice, inFormat, (inWidth + 3) / 4, inHeight + kExtraRows, 2), mWidth(inWidth), mHeight(inHeight),
          mHalves(ToDevicePixelFormat(inFormat) == kDevicePixelFormat_BGRA_4444_16f)
    {
    }

    void* Buffer() const { return mImage.Buffer(); }
    int RowBytes() const { return mImage.RowBytes(); }

    void Upload(std::vector<double> const& inValues)
    {
        // Starts from the current bytes and replaces the plane's own values, so the marker
        // survives at the row ends and below the plane, where OutsideIntact looks for it. inValues
        // is row-major and needs mWidth * mHeight entries.
        std::vector<std::uint8_t> bytes = mImage.Bytes();
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                double const value = inValues[static_cast<size_t>(y * mWidth + x)];
                std::uint8_t* const at = &bytes[Offset(x, y)];
                if (mHalves) {
                    // The conversion to half rounds, which is why the tests take the model's input
                    // from Download. Copying with memcpy avoids treating the byte buffer as an
                    // array of another type.
                    std::uint16_t const bits = Imath::half(static_cast<float>(value)).bits();
                    std::memcpy(at, &bits, 2);
                } else {
                    float const single = static_cast<float>(value);
                    std::memcpy(at, &single, 4);
                }
            }
        mImage.WriteBytes(bytes);
    }

    // Returns the values in the order Upload takes them. Widening a half or a float to double is
    // exact, so results can be compared with EXPECT_EQ.
    std::vector<double> Download() const
    {
        std::vector<std::uint8_t> const bytes = mImage.Bytes();
        std::vector<double> values;
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x) {
                std::uint8_t const* const at = &bytes[Offset(x, y)];
                if (mHalves) {
                    std::uint16_t bits;
                    std::memcpy(&bits, at, 2);
                    Imath::half value;
                    value.setBits(bits);
                    values.push_back(static_cast<float>(value));
                } else {
                    float value;
                    std::memcpy(&value, at, 4);
                    values.push_back(value);
                }
            }
        return values;
    }

    bool Untouched() const { return RowsUntouchedFrom(mImage, 0); }

    // Whether every byte beyond the plane's values, in its rows and below them, holds the marker.
    bool OutsideIntact() const
    {
        std::vector<std::uint8_t> const bytes = mImage.Bytes();
        // The end of the values in a row, in bytes: 45 halves end at byte 90 of a row whose 12
        // pixels take 96.
        size_t const rowEnd = static_cast<size_t>(mWidth) * (mHalves ? 2 : 4);
        for (size_t i = 0; i < bytes.size(); ++i) {
            size_t const row = i / static_cast<size_t>(mImage.RowBytes());
            bool const inside =
                row < static_cast<size_t>(mHeight) && i % static_cast<size_t>(mImage.RowBytes()) < rowEnd;
            if (!inside && bytes[i] != DeviceImage::kMarker)
                return false;
        }
        return true;
    }

private:
    // A byte offset. Rows advance by the image's pitch, which can be longer than the values, and
    // elements by 2 or 4 bytes.
    size_t Offset(int inX, int inY) const
    {
        return static_cast<size_t>(inY) * static_cast<size_t>(mImage.RowBytes()) +
               static_cast<size_t>(inX) * (mHalves ? 2u : 4u);
    }

    DeviceImage mImage;
    int mWidth;
    int mHeight;
    bool mHalves;
};

// One pass: every value clamped where it is read and written, the causal part stored between the sweeps.
std::vector<double> GrayPass(std::vector<double> const& inValues, Size inSize, bool inVertical, float inSigma,
                             bool inHoldEdge, qelmediatypes::PixelFormat inFormat)
{
    int const lines = inVertical ? inSize.mWidth : inSize.mHeight;
    int const length = inVertical ? inSize.mHeight : inSize.mWidth;
    Weights const weights = WeightsOf(inSigma);
    std::vector<double> result(inValues.size());
    for (int line = 0; line < lines; ++line) {
        // Maps a position along the current line to the row-major index; reading and writing share
        // it, so the result keeps the layout of the input.
        auto const at = [&](int inI) {
            return static_cast<size_t>(inVertical ? inI * inSize.mWidth + line : line * inSize.mWidth + inI);
        };
        std::vector<double> x(static_cast<size_t>(length));
        // Clamping on reading bounds what enters the recursion: a stored 1.2 blurs as 1 and a
        // stored -0.2 as 0.
        for (int i = 0; i < length; ++i)
            x[static_cast<size_t>(i)] = Saturate(inValues[at(i)]);
        LineParts const parts = Recursions(x, weights, EdgeReach(inHoldEdge, inSigma));
        for (int i = 0; i < length; ++i) {
            // Clamping the causal part before the addition changes the result. A causal part of
            // -0.05 is held as 0, so with an anticausal 0.3 the value is 0.3, where clamping the
            // sum alone would give 0.25.
            double const causal = Store(inFormat, Saturate(parts.mCausal[static_cast<size_t>(i)]));
            result[at(i)] = Store(inFormat, Saturate(causal + parts.mAnticausal[static_cast<size_t>(i)]));
        }
    }
    return result;
}

// Values beyond [0, 1] too, each distinct.
std::vector<double> GrayValues(Size inSize)
{
    std::vector<double> values;
    for (int y = 0; y < inSize.mHeight; ++y)
        for (int x = 0; x < inSize.mWidth; ++x)
            values.push_back(std::fmod(0.137 * x + 0.291 * y + 0.05, 1.0) * 1.4 - 0.2);
    return values;
}

// Against the recursions in double precision: sizes of 1 and off the groups (32 columns, 32 rows), hold
// edge on and off, in place and into another buffer, both storages. A radius of 0 or less leaves its
// direction as it is.
TEST_P(GaussianBlurTest, SingleChannelMatchesTheRecursionsInDoublePrecision)
{
    struct Case {
        Size mSize;
        float mHorizontal;
        float mVertical;
        bool mHoldEdge;
        bool mInPlace;
    };
    // The radii of 0 and -1 need no special case in the model, since their weights pass the input
    // through and the pass then only clamps.
    Case const cases[] = {{{45, 37}, 2.0f, 3.0f, true, false},  {{45, 37}, 2.0f, 3.0f, false, true},
                          {{1, 1}, 2.0f, 2.0f, true, false},    {{70, 5}, 0.8f, 1.5f, false, false},
                          {{3, 66}, 4.0f, 4.0f, true, true},    {{33, 9}, 0.0f, 2.0f, true, false},
                          {{29, 40}, 2.0f, -1.0f, false, false}};
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.mSize.mWidth) + "x" + std::to_string(c.mSize.mHeight) + " radii " +
                         std::to_string(c.mHorizontal) + ", " + std::to_string(c.mVertical) +
                         (c.mHoldEdge ? " hold" : "") + (c.mInPlace ? " in place" : ""));
            DevicePlane image(mDevice, format, c.mSize.mWidth, c.mSize.mHeight);
            DevicePlane output(mDevice, format, c.mSize.mWidth, c.mSize.mHeight);
            image.Upload(GrayValues(c.mSize));
            std::vector<double> const stored = image.Download();
            std::vector<double> const expected =
                GrayPass(GrayPass(stored, c.mSize, true, c.mVertical, c.mHoldEdge, format), c.mSize, false,
                         c.mHorizontal, c.mHoldEdge, format);
            {
                DeviceAccess const access(mDevice);
                // A null output pointer asks for the result in the source's own buffer, which is
                // why the result is read from image in that case.
                ASSERT_EQ(SingleChannelBlur(mDevice, image.Buffer(), image.RowBytes(), format, c.mSize.mWidth,
                                            c.mSize.mHeight, c.mHorizontal, c.mVertical, c.mHoldEdge,
                                            c.mInPlace ? nullptr : output.Buffer()),
                          0);
            }
            DevicePlane const& result = c.mInPlace ? image : output;
            std::vector<double> const actual = result.Download();
            Tolerance const tolerance = ToleranceOf(format);
            ASSERT_EQ(actual.size(), expected.size());
            // The relative part scales with the expected value, which the model has clamped to 0
            // or more, so the tolerance cannot become negative.
            for (size_t i = 0; i < actual.size(); ++i)
                ASSERT_NEAR(actual[i], expected[i], tolerance.mAbsolute + 2.0 * tolerance.mRelative * expected[i])
                    << "value " << i;
            EXPECT_TRUE(result.OutsideIntact());
            // With a separate output the input must come back unchanged, including its values
            // outside [0, 1].
            if (!c.mInPlace) {
                EXPECT_EQ(image.Download(), stored);
            }
        }
}

// A flat plane held at its edges stays flat at every radius; not held, it fades at its borders as the
// recursions from zero say.
TEST_P(GaussianBlurTest, SingleChannelFlatPlanesStayFlatWhenHeld)
{
    Size const size{45, 37};
    // The model gets 0.7 itself, not the stored value, so the rounding of a half at upload has to
    // fit into the tolerance.
    double const flat = 0.7;
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        double const storage = ToleranceOf(format).mRelative;
        for (bool hold : {true, false})
            for (float sigma : {0.5f, 1.0f, 10.0f, 50.0f, 1000.0f}) {
                SCOPED_TRACE(std::string(hold ? "held" : "fading") + " sigma " + std::to_string(sigma) +
                             (format == kPixelFormat_GPU_BGRA_4444_16f ? " 16f" : " 32f"));
                DevicePlane image(mDevice, format, size.mWidth, size.mHeight);
                DevicePlane output(mDevice, format, size.mWidth, size.mHeight);
                std::vector<double> const values(static_cast<size_t>(size.mWidth * size.mHeight), flat);
                image.Upload(values);
                {
                    DeviceAccess const access(mDevice);
                    ASSERT_EQ(SingleChannelBlur(mDevice, image.Buffer(), image.RowBytes(), format, size.mWidth,
                                                size.mHeight, sigma, sigma, hold, output.Buffer()),
                              0);
                }
                std::vector<double> const actual = output.Download();
                std::vector<double> expected = values;
                if (!hold)
                    expected =
                        GrayPass(GrayPass(values, size, true, sigma, false, format), size, false, sigma, false, format);
                double largest = 0.0;
                // NaN becomes a huge deviation for the same reason as in LargestDeviation.
                for (size_t i = 0; i < actual.size(); ++i)
                    largest = std::max(largest, std::isnan(actual[i]) ? 1e30 : std::abs(actual[i] - expected[i]));
                // Held planes are checked at each radius. Fading ones are compared with the model
                // up to 50, and at 1000 only for the return value and the bytes outside.
                if (hold || sigma <= 50.0f) {
                    EXPECT_LE(largest, std::max(1e-4, 2.0 * storage));
                }
                EXPECT_TRUE(output.OutsideIntact());
            }
    }
}

// Radii of 0 or less leave the plane as it is, clamped to [0, 1].
TEST_P(GaussianBlurTest, SingleChannelWithoutRadiiClampsAlone)
{
    Size const size{17, 6};
    DevicePlane image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, size.mWidth, size.mHeight);
    DevicePlane output(mDevice, kPixelFormat_GPU_BGRA_4444_32f, size.mWidth, size.mHeight);
    image.Upload(GrayValues(size));
    std::vector<double> expected = image.Download();
    for (double& value : expected)
        value = Saturate(value);
    {
        DeviceAccess const access(mDevice);
        ASSERT_EQ(SingleChannelBlur(mDevice, image.Buffer(), image.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f,
                                    size.mWidth, size.mHeight, 0.0f, -2.0f, true, output.Buffer()),
                  0);
    }
    // Exact equality holds because the input was read back from 32-bit floats, and clamping leaves
    // a value as it is or makes it 0 or 1, which a float holds exactly.
    EXPECT_EQ(output.Download(), expected);
}

TEST_P(GaussianBlurTest, SingleChannelStepResponseIsCloseToATrueGaussian)
{
    Size const size{401, 2};
    DevicePlane image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, size.mWidth, size.mHeight);
    std::vector<double> values;
    for (int y = 0; y < size.mHeight; ++y)
        for (int x = 0; x < size.mWidth; ++x)
            values.push_back(x > 200 ? 1.0 : 0.0);
    image.Upload(values);
    {
        DeviceAccess const access(mDevice);
        // One horizontal pass in place, which GaussianBlur refuses but SingleChannelBlur must
        // accept. Holding the edge keeps the two ends of the plane at 0 and 1.
        ASSERT_EQ(SingleChannelBlur(mDevice, image.Buffer(), image.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f,
                                    size.mWidth, size.mHeight, 6.0f, 0.0f, true, nullptr),
                  0);
    }
    std::vector<double> const actual = image.Download();
    // Reads the second row, over the same range around the step as in the four-channel test.
    for (int x = 120; x <= 280; ++x)
        ASSERT_NEAR(actual[static_cast<size_t>(size.mWidth + x)], GaussianStep(x, 6.0), 0.01) << "at " << x;
}

TEST_P(GaussianBlurTest, SingleChannelRefusesOtherFormatsAndIgnoresEmptySizes)
{
    DevicePlane image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 9, 4);
    {
        DeviceAccess const access(mDevice);
        for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_ARGB_4444_8u, kPixelFormat_GPU_UV_32f})
            EXPECT_EQ(
                SingleChannelBlur(mDevice, image.Buffer(), image.RowBytes(), format, 9, 4, 2.0f, 2.0f, true, nullptr),
                kResult_Failure);
        // Null buffers are accepted with a width of 0 or a negative height, since there is nothing
        // to blur; the result is 0, not a failure.
        EXPECT_EQ(
            SingleChannelBlur(mDevice, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 0, 4, 2.0f, 2.0f, true, nullptr), 0);
        EXPECT_EQ(
            SingleChannelBlur(mDevice, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 9, -4, 2.0f, 2.0f, true, nullptr),
            0);
    }
    // Nothing was uploaded to this plane, so even the places of its values must still hold the
    // marker after the refused calls.
    EXPECT_TRUE(image.Untouched());
}

INSTANTIATE_TEST_SUITE_P(Frameworks, GaussianBlurTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
