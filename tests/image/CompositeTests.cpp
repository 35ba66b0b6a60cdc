// The composite: every blend mode on a device of each framework against a double-precision reference of
// the blend formulas, and the operation's frame (kernel, arguments, errors) on a fake device.
#include "ImageTestSupport.h"
#include "support/FakeDevice.h"

#include <Korrin/Composite.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

namespace KR::Testing {
namespace {

// ---- the reference: pixels in memory order (blue, green, red, alpha) ----

constexpr double kZeroAlpha = 0.000008;
// The tests cast the integers 0 to 26 to a blend mode, and 27 serves as the first refused value
// further down, so both places depend on this count.
constexpr int kModeCount = 27;

double Clamp(double inValue, double inLow, double inHigh) { return std::min(std::max(inValue, inLow), inHigh); }
double Sat(double inValue) { return Clamp(inValue, 0.0, 1.0); }
double ToLinear(double inValue) { return SignedPower(inValue, 2.4); }
double FromLinear(double inValue) { return SignedPower(inValue, 1.0 / 2.4); }

// Here a is the upper layer's channel and b the lower one's, both straight colour. Some modes
// clamp their inputs or result and others pass values outside 0 to 1 through, so each clamp is
// part of the mode being checked and cannot be added or dropped for tidiness.
double Channel(QV_BlendMode inMode, double a, double b)
{
    switch (inMode) {
    case QV_BlendMode_Normal:
        return a;
    case QV_BlendMode_Darken:
        return std::min(a, b);
    case QV_BlendMode_Lighten:
        return std::max(a, b);
    case QV_BlendMode_Multiply:
        return a * b;
    case QV_BlendMode_Screen:
        // The lower clamp of 1e-7 leaves a trace: two zeros give about 2e-7, which is far below
        // what the tolerances need to notice.
        return Sat(1.0 - (1.0 - Clamp(a, 1e-7, 1.0)) * (1.0 - Clamp(b, 1e-7, 1.0)));
    case QV_BlendMode_ColorBurn:
        // With a = 0 the divisor is 1e-7, so b = 0.5 gives a huge negative number that clamps to
        // 0, while b = 1 has a zero numerator and stays 1.
        return Sat(1.0 - (1.0 - Sat(b)) / Clamp(a, 1e-7, 1.0));
    case QV_BlendMode_ColorDodge:
        // The cap of 0.99999 keeps the divisor at 1e-5 or more: a = 1 and b = 0.5 give 50000,
        // clamped to 1, and b = 0 stays 0.
        return Sat(Sat(b) / (1.0 - Clamp(a, 0.0, 0.99999)));
    case QV_BlendMode_LinearBurn:
        return Sat(Sat(a) + Sat(b) - 1.0);
    case QV_BlendMode_LinearDodgeAdd:
        return a + b;
    case QV_BlendMode_Overlay:
        a = Sat(a), b = Sat(b);
        // The lower layer picks the branch here and the upper layer does in hard light; the
        // formulas are otherwise the same. For a = 0.25 and b = 0.75 this gives 1 - 2 * 0.75 *
        // 0.25 = 0.625, and hard light gives 2 * 0.25 * 0.75 = 0.375.
        return b <= 0.5 ? Sat(2.0 * a * b) : Sat(1.0 - 2.0 * (1.0 - a) * (1.0 - b));
    case QV_BlendMode_HardLight:
        a = Sat(a), b = Sat(b);
        return a <= 0.5 ? Sat(2.0 * a * b) : Sat(1.0 - 2.0 * (1.0 - a) * (1.0 - b));
    case QV_BlendMode_SoftLight:
        a = Sat(a), b = Sat(b);
        // Both branches return b at a = 0.5, so the switch is continuous. At a = 1 the result is
        // the square root of b, for example 0.5 for b = 0.25.
        return a <= 0.5 ? Sat((2.0 * a - 1.0) * (b - b * b) + b) : Sat((2.0 * a - 1.0) * (std::sqrt(b) - b) + b);
    case QV_BlendMode_VividLight:
        // Only a gets the narrower range, because 2a and 2(1 - a) are the divisors below and must
        // not reach zero.
        a = Clamp(a, 0.000001, 0.999999), b = Sat(b);
        return a <= 0.5 ? Sat(1.0 - (1.0 - b) / (2.0 * a)) : Sat(b / (2.0 * (1.0 - a)));
    case QV_BlendMode_LinearLight:
        // The inputs are clamped but the sum is not, so the result runs from -1 (both 0) to 2
        // (both 1).
        return Sat(b) + 2.0 * Sat(a) - 1.0;
    case QV_BlendMode_PinLight:
        a = Sat(a), b = Sat(b);
        // b is held inside the window from 2a - 1 to 2a. For a = 0.75 the window is 0.5 to 1.5, so
        // b = 0.25 rises to 0.5 and b = 0.6 is kept.
        return b < 2.0 * a - 1.0 ? 2.0 * a - 1.0 : (b > 2.0 * a ? 2.0 * a : b);
    case QV_BlendMode_HardMix:
        // The comparison is strict, so a + b = 1 gives 1: 0.5 and 0.5 yield 1, while 0.4 and 0.5
        // yield 0.
        return a < 1.0 - b ? 0.0 : 1.0;
    case QV_BlendMode_Difference:
        return std::abs(a - b);
    case QV_BlendMode_Exclusion:
        a = Sat(a), b = Sat(b);
        return Sat(a + b - 2.0 * a * b);
    case QV_BlendMode_Subtract:
        return b - a;
    case QV_BlendMode_Divide:
        // A divisor closer to zero than 1e-7 becomes +1e-7 whatever its sign, so a = -0.5e-7 and b
        // = 0.3 give +3e6. Larger negative divisors keep their sign.
        return b / (std::abs(a) < 1e-7 ? 1e-7 : a);
    default:
        // PixelFunction sends every mode it does not handle itself through here, so a mode without
        // a formula is reported as a test failure instead of being compared with a made-up colour.
        // The failure is not fatal, hence the return value.
        ADD_FAILURE() << "mode " << inMode << " has no channel function";
        return 0.0;
    }
}

Pixel Separable(QV_BlendMode inMode, Pixel const& inA, Pixel const& inB, double inOpacity)
{
    double const alphaA = inOpacity * inA[3];
    double const alpha = alphaA + inB[3] - alphaA * inB[3];
    // Guards the division below and fixes the result of an invisible pixel as transparent black,
    // whatever colours went in.
    if (alpha <= kZeroAlpha)
        return {0.0, 0.0, 0.0, 0.0};
    double const k = alphaA / alpha;
    Pixel result{0.0, 0.0, 0.0, alpha};
    for (size_t c = 0; c < 3; ++c)
        result[c] = (1.0 - k) * inB[c] + k * ((1.0 - inB[3]) * inA[c] + inB[3] * Channel(inMode, inA[c], inB[c]));
    return result;
}

// In linear light the upper alpha is clamped to [0, 1] again when the colour is premultiplied.
Pixel NormalComposite(Pixel const& inUpper, Pixel const& inLower, bool inLinear, double inGain)
{
    auto colour = [&](double inValue) { return inLinear ? ToLinear(inValue) : inValue; };
    // Alpha is clamped before the opacity is applied, unlike in Separable: an alpha of 1.25 at
    // opacity 0.5 counts as 0.5 here and as 0.625 there.
    double const gained = Sat(inUpper[3]) * inGain;
    double const upperAlpha = inLinear ? Sat(gained) : gained;
    // The lower layer contributes only what the upper one leaves uncovered, so the two weights add
    // up to the alpha of the source-over rule.
    double const lowerWeight = Sat(inLower[3]) * (1.0 - upperAlpha);
    double const alpha = lowerWeight + upperAlpha;
    if (alpha <= kZeroAlpha)
        return {0.0, 0.0, 0.0, 0.0};
    double const straightAlpha = Sat(alpha);
    Pixel result{0.0, 0.0, 0.0, straightAlpha};
    for (size_t c = 0; c < 3; ++c) {
        // The colours are weighted in the chosen light and divided by alpha before going back
        // through FromLinear. Converting first would apply the power to a premultiplied value and
        // change the colour.
        double const straight = (colour(inUpper[c]) * upperAlpha + colour(inLower[c]) * lowerWeight) / straightAlpha;
        result[c] = inLinear ? FromLinear(straight) : straight;
    }
    return result;
}

// Index 2 is red and index 0 blue, following the memory order. The result is clamped, and
// ClipColor relies on that.
double Luma601(Pixel const& inPixel) { return Sat(0.299 * inPixel[2] + 0.587 * inPixel[1] + 0.114 * inPixel[0]); }
double Luma709(Pixel const& inPixel) { return Sat(0.2126 * inPixel[2] + 0.7152 * inPixel[1] + 0.0722 * inPixel[0]); }

// Pulls the channels towards the luma until they fit 0 to 1: a channel at the minimum n lands on
// 0, one at the maximum x on 1, and one equal to the luma stays. Neither divisor can be zero,
// because the luma lies in 0 to 1 and each is used only when n is below 0 or x above 1.
Pixel ClipColor(Pixel inColor)
{
    // Luma, minimum and maximum are taken once, before either loop changes the colour. The second
    // loop therefore uses the maximum of the incoming colour even when the first has already moved
    // the channels; recomputing it between the loops would give another reference.
    double const l = Luma601(inColor);
    double const n = std::min({inColor[0], inColor[1], inColor[2]});
    double const x = std::max({inColor[0], inColor[1], inColor[2]});
    for (size_t c = 0; c < 3; ++c) {
        if (n < 0.0)
            inColor[c] = l + (inColor[c] - l) * l / (l - n);
    }
    for (size_t c = 0; c < 3; ++c) {
        if (x > 1.0)
            inColor[c] = l + (inColor[c] - l) * (1.0 - l) / (x - l);
    }
    return inColor;
}

// Adding one offset to all three channels keeps their differences and moves the luma, since the
// weights add up to 1. White set to luma 0.299 gets the offset -0.701 and becomes grey 0.299. The
// shift can leave the range, so the clip has to come last.
Pixel SetLuma(Pixel inColor, double inLuma)
{
    double const d = inLuma - Luma601(inColor);
    for (size_t c = 0; c < 3; ++c)
        inColor[c] += d;
    return ClipColor(inColor);
}

// The spread is clamped because the test colours run from -20/128 to 142/128 and can lie more than
// 1 apart.
double Saturation(Pixel const& inColor)
{
    return Sat(std::max({inColor[0], inColor[1], inColor[2]}) - std::min({inColor[0], inColor[1], inColor[2]}));
}

// Each channel's place between min and max, scaled to the saturation.
Pixel SetSaturation(Pixel inColor, double inSaturation)
{
    double const lowest = std::min({inColor[0], inColor[1], inColor[2]});
    double const highest = std::max({inColor[0], inColor[1], inColor[2]});
    // The lowest channel goes to 0 and the highest to the saturation: 0.2, 0.4, 0.6 at saturation
    // 0.5 become 0, 0.25, 0.5. A grey has no spread, so it becomes black instead of dividing zero
    // by zero; SetLuma then restores its brightness.
    for (size_t c = 0; c < 3; ++c)
        inColor[c] = highest > lowest ? (inColor[c] - lowest) * inSaturation / (highest - lowest) : 0.0;
    return inColor;
}

Pixel WithAlpha(Pixel inPixel, double inAlpha)
{
    inPixel[3] = inAlpha;
    return inPixel;
}

// The general compositing formula of the W3C's compositing and blending model, for a blended colour T:
// the source colour shows as (1 - ab) Cs + ab T, so T only where the backdrop is; then source over, and
// back to straight colour.
Pixel GeneralComposite(Pixel const& inSource, Pixel const& inBackdrop, double inSourceAlpha, Pixel const& inBlended)
{
    // The source alpha comes in separately with the opacity already multiplied in; the alpha
    // stored in inSource is not read.
    double const as = inSourceAlpha, ab = inBackdrop[3];
    double const ao = as + ab * (1.0 - as);
    if (ao <= kZeroAlpha)
        return {0.0, 0.0, 0.0, 0.0};
    Pixel result{0.0, 0.0, 0.0, ao};
    for (size_t c = 0; c < 3; ++c) {
        // Opaque red over white at alpha 0.5 with the blended grey 0.299 shows 0.1495 in blue and
        // green and 0.6495 in red. As the source alpha is 1, the next line adds nothing of the
        // backdrop.
        double const shown = (1.0 - ab) * inSource[c] + ab * inBlended[c];
        result[c] = (as * shown + ab * inBackdrop[c] * (1.0 - as)) / ao;
    }
    return result;
}

// The lookup2 mix and two steps of the linear congruential generator, on 32-bit unsigned values.
int Rand2D(std::uint32_t inX, std::uint32_t inY)
{
    std::uint32_t a = inX, b = inY, c = 1;
    // One step subtracts the other two values from x and then mixes in a shifted copy of z. The
    // arithmetic relies on unsigned wrap-around, so the types must stay 32-bit unsigned.
    auto step = [&](std::uint32_t& x, std::uint32_t& y, std::uint32_t& z, int inShift, bool inLeft) {
        x -= y;
        x -= z;
        x ^= inLeft ? (z << inShift) : (z >> inShift);
    };
    // Each step reads what the ones before it wrote, and the roles of a, b and c rotate, so
    // neither the order nor the shifts can change without changing every number drawn.
    step(a, b, c, 13, false);
    step(b, c, a, 8, true);
    step(c, a, b, 13, false);
    step(a, b, c, 12, false);
    step(b, c, a, 16, true);
    step(c, a, b, 5, false);
    step(a, b, c, 3, false);
    step(b, c, a, 10, true);
    step(c, a, b, 15, false);
    std::uint32_t seed = c * 1103515245u + 12345u;
    // Each generator step gives 8 bits, taken from bit 16 up. The first byte shifted by 7 reaches
    // 32640 and overlaps the second in one bit; the exclusive or of both stays within 0 to 32767,
    // the range the dissolve threshold is scaled to.
    std::uint32_t value = (seed >> 16) & 0xFFu;
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((value << 7) ^ ((seed >> 16) & 0xFFu));
}

// What the kernel of a mode writes for one pixel; mAmbiguous where float and double may take different
// sides of a comparison of lumas.
struct Expected {
    Pixel mPixel;
    bool mAmbiguous = false;
};

// inA is the upper layer and inB the lower. The width matters only to the two colour comparisons,
// and the position only to dissolve.
Expected PixelFunction(QV_BlendMode inMode, Pixel const& inA, Pixel const& inB, double inOpacity, int inWidth, int inX,
                       int inY)
{
    double const alphaA = inOpacity * inA[3];
    switch (inMode) {
    case QV_BlendMode_Hue:
        // Saturation is set before luma in this mode and the next, because SetSaturation moves the
        // lowest channel to 0 and so changes the luma. The luma is the backdrop's in hue,
        // saturation and color, and the layer's in luminosity.
        return {GeneralComposite(inA, inB, alphaA, SetLuma(SetSaturation(inA, Saturation(inB)), Luma601(inB)))};
    case QV_BlendMode_Saturation:
        return {GeneralComposite(inA, inB, alphaA, SetLuma(SetSaturation(inB, Saturation(inA)), Luma601(inB)))};
    case QV_BlendMode_Color:
        return {GeneralComposite(inA, inB, alphaA, SetLuma(inA, Luma601(inB)))};
    case QV_BlendMode_Luminosity:
        return {GeneralComposite(inA, inB, alphaA, SetLuma(inB, Luma601(inA)))};
    case QV_BlendMode_Dissolve:
        // Without this exit the threshold would be 0, and a pixel whose draw is 0 would still show
        // an invisible layer.
        if (alphaA <= kZeroAlpha)
            return {inB};
        // Just below 1 the threshold truncates to 32766, so a draw of 32767 would let the lower
        // layer through; this exit gives the upper one everywhere.
        if (alphaA >= 1.0 - kZeroAlpha)
            return {inA};
        // Dissolve picks one whole pixel with its own alpha and mixes nothing; the opacity only
        // changes the odds. At alpha 0.5 the threshold is 16383.5, truncated to 16383.
        return {Rand2D(static_cast<std::uint32_t>(inX), static_cast<std::uint32_t>(inY)) <=
                        static_cast<int>(alphaA * 32767.0)
                    ? inA
                    : inB};
    case QV_BlendMode_DarkerColor:
    case QV_BlendMode_LighterColor: {
        if (alphaA <= kZeroAlpha)
            return {inB};
        // A transparent backdrop has no colour worth comparing, so the layer shows with its scaled
        // alpha. Both exits come before the lumas, so these pixels are not marked ambiguous.
        if (inB[3] <= kZeroAlpha)
            return {WithAlpha(inA, alphaA)};
        double const lumaA = inWidth <= 720 ? Luma601(inA) : Luma709(inA);
        double const lumaB = inWidth <= 720 ? Luma601(inB) : Luma709(inB);
        // Both comparisons are strict, so equal lumas keep the lower pixel in either mode.
        bool const upper = inMode == QV_BlendMode_DarkerColor ? lumaA < lumaB : lumaA > lumaB;
        // When the layer wins it is composited as a normal layer at its opacity; when it loses,
        // the lower pixel is returned unchanged.
        return {upper ? Separable(QV_BlendMode_Normal, inA, inB, inOpacity) : inB, std::abs(lumaA - lumaB) < 1e-5};
    }
    default:
        return {Separable(inMode, inA, inB, inOpacity)};
    }
}

// Only Normal takes the linear flag into account; for the other modes the reference is the same
// with and without it.
Expected Reference(QV_BlendMode inMode, Pixel const& inA, Pixel const& inB, double inOpacity, bool inLinear,
                   bool inPreserveAlpha, int inWidth, int inX, int inY)
{
    Expected expected = inMode == QV_BlendMode_Normal ? Expected{NormalComposite(inA, inB, inLinear, inOpacity)}
                                                      : PixelFunction(inMode, inA, inB, inOpacity, inWidth, inX, inY);
    // The alpha kept is the upper layer's stored one, without the opacity: alpha 0.75 at opacity
    // 0.375 is written as 0.75, not 0.28125. The colours stay as composited, including the black
    // of an invisible result.
    if (inPreserveAlpha)
        expected.mPixel[3] = inA[3];
    return expected;
}

// ---- the images: values in 1/128 steps, so that halves hold them exactly and the comparisons of the
// modes fall the same way in float and in double ----

double Step(int inSeed) { return static_cast<double>((inSeed * 37 + 11) % 163 - 20) / 128.0; }

Pixel LayerPixel(int inX, int inY, int inLayer)
{
    // The second layer reads this table four entries further on, so at each position the two
    // alphas form one of nine pairs. Among them are a transparent layer over an opaque one, a
    // layer of 0.875 over a transparent one, and 1.25, which tells modes that clamp alpha from
    // those that do not.
    static constexpr double kAlphas[] = {1.0, 0.75, 0.0, 0.5, 1.25, 0.25, 1.0, 0.875, 0.125};
    int const seed = inX * 7 + inY * 19 + inLayer * 53;
    // The offsets 5 and 11 give the three channels different values, so swapped channels or a
    // wrong luma weight show up.
    Pixel pixel{Step(seed), Step(seed + 5), Step(seed + 11), kAlphas[(inX + 2 * inY + 4 * inLayer) % 9]};
    for (size_t c = 0; c < 3; ++c)
        if (pixel[c] == 0.0)
            pixel[c] = 3.0 / 128.0; // Divide by zero is tested on its own
    return pixel;
}

class CompositeTest : public DeviceTest {
protected:
    // Size and format are taken from the destination, so both layers must have its format and at
    // least its size.
    int Run(DeviceImage const& inUpper, DeviceImage const& inLower, DeviceImage& ioDest, float inOpacity,
            QV_BlendMode inMode, bool inLinear = false, bool inPreserveAlpha = false)
    {
        // Held for the length of the call only; the uploads and downloads of the tests lie outside
        // its scope.
        DeviceAccess const access(mDevice);
        return Composite(mDevice, inUpper.Buffer(), inUpper.RowBytes(), inLower.Buffer(), inLower.RowBytes(),
                         ioDest.Buffer(), ioDest.RowBytes(), ioDest.Format(), ioDest.Width(), ioDest.Height(),
                         inOpacity, inMode, inLinear, inPreserveAlpha);
    }
};

TEST_P(CompositeTest, EveryBlendModeMatchesTheReference)
{
    // The opacities used are exact binary fractions (1, 5/8, 3/8), so the float given to the
    // operation and the double given to the reference are the same number.
    struct Setting {
        float mOpacity;
        bool mLinear;
        bool mPreserveAlpha;
    };
    for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_BGRA_4444_16f}) {
        // 13 pixels is below the 720 limit, so this sweep covers only the Rec. 601 side of the
        // colour comparisons; another test covers the switch.
        int const width = 13, height = 7;
        DeviceImage upper(mDevice, format, width, height, 2);
        DeviceImage lower(mDevice, format, width, height, 5);
        upper.Upload([](int x, int y) { return LayerPixel(x, y, 0); });
        lower.Upload([](int x, int y) { return LayerPixel(x, y, 1); });
        // The reference starts from the layers as read back, so it works on what the format stored
        // and not on the values that were uploaded.
        std::vector<Pixel> const a = upper.Download();
        std::vector<Pixel> const b = lower.Download();
        Tolerance const tolerance = ToleranceOf(format);
        for (int m = 0; m < kModeCount; ++m)
            for (Setting const& s :
                 {Setting{1.0f, false, false}, Setting{0.625f, true, false}, Setting{0.375f, false, true}}) {
                QV_BlendMode const mode = static_cast<QV_BlendMode>(m);
                SCOPED_TRACE("mode " + std::to_string(m) + ", opacity " + std::to_string(s.mOpacity) +
                             (s.mLinear ? ", linear" : "") + (s.mPreserveAlpha ? ", alpha kept" : "") +
                             (format == kPixelFormat_GPU_BGRA_4444_16f ? ", 16f" : ", 32f"));
                DeviceImage dest(mDevice, format, width, height);
                ASSERT_EQ(Run(upper, lower, dest, s.mOpacity, mode, s.mLinear, s.mPreserveAlpha), 0);
                std::vector<Pixel> actual = dest.Download();
                std::vector<Pixel> expected;
                int ambiguous = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        size_t const i = static_cast<size_t>(y * width + x);
                        Expected const e =
                            Reference(mode, a[i], b[i], s.mOpacity, s.mLinear, s.mPreserveAlpha, width, x, y);
                        expected.push_back(e.mPixel);
                        // Where the lumas are too close to call, the expected pixel replaces the
                        // actual one so that the comparison passes. The limit of 2 in 91 pixels
                        // below keeps this exception from hiding a wrong kernel.
                        if (e.mAmbiguous) {
                            actual[i] = e.mPixel;
                            ++ambiguous;
                        }
                    }
                EXPECT_LE(ambiguous, 2);
                EXPECT_TRUE(PixelsNear(actual, expected, tolerance.mAbsolute, tolerance.mRelative));
                EXPECT_TRUE(dest.PaddingIntact());
            }
    }
}

// Opaque layers at opacity 1 give the channel function itself.
TEST_P(CompositeTest, ChannelFunctionsAtTheirEdges)
{
    struct Case {
        QV_BlendMode mMode;
        double mA, mB, mExpected;
    };
    // The cases sit where a formula changes or needs its guard: the tie of hard mix, divisors of
    // zero and of a tiny negative value, burn at 0 and dodge at 1. Multiply gives -0.75 to show
    // that its inputs and result are not clamped.
    for (Case const& c : {Case{QV_BlendMode_HardMix, 0.5, 0.5, 1.0}, Case{QV_BlendMode_HardMix, 0.4, 0.5, 0.0},
                          Case{QV_BlendMode_Divide, 0.0, 0.3, 0.3e7}, Case{QV_BlendMode_Divide, -0.5e-7, 0.3, 0.3e7},
                          Case{QV_BlendMode_ColorBurn, 0.0, 0.5, 0.0}, Case{QV_BlendMode_ColorDodge, 1.0, 0.5, 1.0},
                          Case{QV_BlendMode_Multiply, 1.5, -0.5, -0.75}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mMode) + ", A " + std::to_string(c.mA));
        DeviceImage upper(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 1);
        DeviceImage lower(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 1);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 1);
        upper.Upload([&](int, int) { return Pixel{c.mA, c.mA, c.mA, 1.0}; });
        lower.Upload([&](int, int) { return Pixel{c.mB, c.mB, c.mB, 1.0}; });
        ASSERT_EQ(Run(upper, lower, dest, 1.0f, c.mMode), 0);
        Pixel const expected{c.mExpected, c.mExpected, c.mExpected, 1.0};
        // The relative tolerance is needed for the divide cases: near 3e6 neighbouring floats are
        // 0.25 apart, far more than the absolute 1e-5.
        EXPECT_TRUE(PixelsNear(dest.Download(), {expected, expected, expected}, 1e-5, 1e-5));
    }
}

TEST_P(CompositeTest, DissolveTakesTheSameHalfOfThePixelsOnEveryCall)
{
    int const width = 61, height = 17;
    DeviceImage upper(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    DeviceImage lower(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    // The layers differ in alpha, 1 against 0.5, and dissolve copies whole pixels, so alpha alone
    // tells below which layer a pixel came from.
    upper.Upload([](int, int) { return Pixel{0.25, 0.5, 0.75, 1.0}; });
    lower.Upload([](int, int) { return Pixel{0.125, 0.375, 0.625, 0.5}; });
    DeviceImage first(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    DeviceImage second(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    ASSERT_EQ(Run(upper, lower, first, 0.5f, QV_BlendMode_Dissolve), 0);
    ASSERT_EQ(Run(upper, lower, second, 0.5f, QV_BlendMode_Dissolve), 0);
    std::vector<Pixel> const pixels = first.Download();
    // The draw depends on the coordinates alone, so two calls must agree exactly, without a
    // tolerance.
    EXPECT_EQ(pixels, second.Download());
    int upperCount = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Pixel const& pixel = pixels[static_cast<size_t>(y * width + x)];
            bool const isUpper = pixel[3] == 1.0;
            EXPECT_EQ(isUpper, Rand2D(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) <= 16383)
                << "at " << x << ", " << y;
            upperCount += isUpper ? 1 : 0;
        }
    // Of 1037 pixels, 518 are expected from the upper layer, give or take 103. This checks that
    // the generator spreads its values, which the comparison with Rand2D alone would not show.
    EXPECT_NEAR(upperCount, width * height / 2, width * height / 10);
}

// The non-separable modes over a transparent or partly transparent backdrop: an opaque layer over a
// transparent pixel is itself, whatever colour the transparent pixel hides; over a half-transparent pixel
// the layer's colour and the blended colour share it evenly.
TEST_P(CompositeTest, NonSeparableModesShowTheLayerWhereTheBackdropIsTransparent)
{
    Pixel const red{0.0, 0.0, 1.0, 1.0};
    struct Case {
        QV_BlendMode mMode;
        Pixel mBackdrop;
        Pixel mExpected;
    };
    std::vector<Case> cases;
    // Three hidden colours for each mode: at backdrop alpha 0 the blended colour has weight 0, so
    // all of them must give the same red, and a kernel that lets the hidden colour through differs
    // in at least one.
    for (QV_BlendMode const mode :
         {QV_BlendMode_Hue, QV_BlendMode_Saturation, QV_BlendMode_Color, QV_BlendMode_Luminosity})
        for (double const hidden : {0.0, 1.0, 0.4})
            cases.push_back({mode, {hidden, hidden, hidden, 0.0}, red});
    // Luminosity over white at alpha 0.5: half red, half white at red's luma 0.299.
    cases.push_back({QV_BlendMode_Luminosity, {1.0, 1.0, 1.0, 0.5}, {0.1495, 0.1495, 0.6495, 1.0}});
    // Saturation over white at alpha 0.5: white has no saturation to take, so half red, half white.
    cases.push_back({QV_BlendMode_Saturation, {1.0, 1.0, 1.0, 0.5}, {0.5, 0.5, 1.0, 1.0}});
    for (Case const& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mMode) + ", backdrop " + std::to_string(c.mBackdrop[0]) + " at " +
                     std::to_string(c.mBackdrop[3]));
        DeviceImage upper(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 1);
        DeviceImage lower(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 1);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 1);
        upper.Upload([&](int, int) { return red; });
        lower.Upload([&](int, int) { return c.mBackdrop; });
        ASSERT_EQ(Run(upper, lower, dest, 1.0f, c.mMode), 0);
        EXPECT_TRUE(PixelsNear(dest.Download(), std::vector<Pixel>(3, c.mExpected), 1e-6));
    }
}

// Pure green over grey 0.65: Rec. 601 luma 0.587 is darker, Rec. 709 luma 0.7152 lighter.
TEST_P(CompositeTest, DarkerAndLighterColorSwitchLumaAbove720Pixels)
{
    Pixel const green{0.0, 1.0, 0.0, 1.0};
    Pixel const grey{0.65, 0.65, 0.65, 1.0};
    struct Case {
        int mWidth;
        QV_BlendMode mMode;
        Pixel mExpected;
    };
    // Grey has luma 0.65 under both sets of weights, as each adds up to 1, so only green's luma
    // moves. At 720 it is 0.587 and darker picks green; at 721 it is 0.7152 and lighter does. The
    // limit itself belongs to the Rec. 601 side.
    for (Case const& c : {Case{720, QV_BlendMode_DarkerColor, green}, Case{721, QV_BlendMode_DarkerColor, grey},
                          Case{720, QV_BlendMode_LighterColor, grey}, Case{721, QV_BlendMode_LighterColor, green}}) {
        SCOPED_TRACE("width " + std::to_string(c.mWidth) + ", mode " + std::to_string(c.mMode));
        DeviceImage upper(mDevice, kPixelFormat_GPU_BGRA_4444_32f, c.mWidth, 1);
        DeviceImage lower(mDevice, kPixelFormat_GPU_BGRA_4444_32f, c.mWidth, 1);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, c.mWidth, 1);
        upper.Upload([&](int, int) { return green; });
        lower.Upload([&](int, int) { return grey; });
        ASSERT_EQ(Run(upper, lower, dest, 1.0f, c.mMode), 0);
        EXPECT_TRUE(PixelsNear(dest.Download(), std::vector<Pixel>(static_cast<size_t>(c.mWidth), c.mExpected), 1e-6));
    }
}

// A mode out of range and an unsupported format return different codes, so the format cases use
// the valid mode Multiply to leave the format as the only reason for refusal.
TEST_P(CompositeTest, ModesOutOfRangeAndOtherFormatsLaunchNothing)
{
    DeviceImage upper(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    for (int mode : {27, -1, 99})
        EXPECT_EQ(Run(upper, upper, dest, 1.0f, static_cast<QV_BlendMode>(mode)), kResult_NotImplemented) << mode;
    {
        DeviceAccess const access(mDevice);
        // The size comes first: nothing else is examined.
        EXPECT_EQ(Composite(mDevice, nullptr, 0, nullptr, 0, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 0, 3, 1.0f,
                            static_cast<QV_BlendMode>(99), false, false),
                  0);
        for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_ARGB_4444_8u, kPixelFormat_GPU_YUV_422_16u,
                                                  kPixelFormat_RGB_444_12u_HLG, kPixelFormat_GPU_UV_32f})
            EXPECT_EQ(Composite(mDevice, upper.Buffer(), upper.RowBytes(), upper.Buffer(), upper.RowBytes(),
                                dest.Buffer(), dest.RowBytes(), format, 5, 3, 1.0f, QV_BlendMode_Multiply, false,
                                false),
                      kResult_Failure);
    }
    // Nothing was uploaded to the destination, so a marker in each of its 15 pixels shows that
    // none of the calls wrote to it.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(dest.IsMarker(x, y));
}

// The invisible Normal layer: the lower layer is copied, whatever the flags; a copy onto itself does
// nothing. Only Normal has the shortcut. A lower layer of alpha 0 and visible colour tells a copy from a
// composite, which makes such pixels transparent black.
TEST_P(CompositeTest, AnInvisibleNormalLayerCopiesTheLowerLayer)
{
    int const width = 7, height = 5;
    DeviceImage upper(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    DeviceImage lower(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    upper.Upload([](int x, int y) { return TestPixel(x, y); });
    lower.Upload([](int x, int y) { return WithAlpha(TestPixel(x + 3, y), 0.0); });
    std::vector<Pixel> const lowerPixels = lower.Download();
    std::vector<Pixel> const transparent(lowerPixels.size(), Pixel{0.0, 0.0, 0.0, 0.0});
    struct Case {
        float mOpacity;
        QV_BlendMode mMode;
        bool mCopies;
    };
    // The second and fourth opacities are neighbouring floats on either side of 0.000008, so they
    // pin the limit to the last bit. A negative opacity counts as invisible too.
    for (Case const& c : {Case{0.0f, QV_BlendMode_Normal, true}, Case{7.99999998e-06f, QV_BlendMode_Normal, true},
                          Case{-1.0f, QV_BlendMode_Normal, true}, Case{8.00000089e-06f, QV_BlendMode_Normal, false},
                          Case{0.0f, QV_BlendMode_Multiply, false}}) {
        SCOPED_TRACE("opacity " + std::to_string(c.mOpacity) + ", mode " + std::to_string(c.mMode));
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
        // Both flags are on, so a shortcut that honoured them would write the upper layer's alpha
        // and fail the comparison with the lower pixels.
        ASSERT_EQ(Run(upper, lower, dest, c.mOpacity, c.mMode, true, true), 0);
        if (c.mCopies)
            EXPECT_TRUE(PixelsNear(dest.Download(), lowerPixels, 0.0)); // the lower alpha, not the upper one
        else
            EXPECT_FALSE(PixelsNear(dest.Download(), lowerPixels, 0.0));
    }
    // The lower layer is also the destination here; its pixels and its padding must both come
    // through unchanged.
    ASSERT_EQ(Run(upper, lower, lower, 0.0f, QV_BlendMode_Normal), 0);
    EXPECT_TRUE(PixelsNear(lower.Download(), lowerPixels, 0.0));
    EXPECT_TRUE(lower.PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Frameworks, CompositeTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

// ---- the frame on a fake device ----

// Knows the module "Composite" with every kernel but those in mMissing.
class CompositeModules : public FakeModuleManager {
public:
    // Answers any name with a non-null handle and records it, so an empty mFound proves that no
    // module was asked for.
    void* FindModule(std::string inName) override
    {
        mFound.push_back(inName);
        return this;
    }
    // The lookup is recorded before the missing set is consulted, so failed lookups count as well.
    // The address returned serves only as a non-null kernel handle.
    void* GetKernel(void*, void*, char const* inKernelName, char const* inModuleName) override
    {
        mLookups.push_back(std::string(inModuleName) + "/" + inKernelName);
        return mMissing.count(inKernelName) ? nullptr : &mLookups;
    }

    std::set<std::string> mMissing;
    std::vector<std::string> mFound;
    std::vector<std::string> mLookups;
};

// Sets up a device whose queue and modules record what is asked of them, so a test can compare
// lookups and launches without running a kernel.
struct FakeCompositeDevice {
    FakeCompositeDevice()
        : mDevice(MakeFakeDevice(3, 0)), mQueue(boost::make_shared<FakeQueue>()),
          mModules(boost::make_shared<CompositeModules>())
    {
        static u64 sGeneration = 70000; // a generation of its own for each device object
        mDevice->mVendor = kDeviceVendor_NVIDIA;
        mDevice->mDefaultCommandQueue = mQueue;
        mDevice->mModuleManager = mModules;
        mDevice->mContextGeneration = ++sGeneration;
        mDevice->mInitialized = true;
    }

    // The mode is a plain integer so that tests can pass values outside the enumeration. The
    // pitches differ from each other to reveal swapped arguments, and 300 is not a multiple of 16
    // or 8, which shows the rounding.
    int Composite(int inMode, qelmediatypes::PixelFormat inFormat = kPixelFormat_GPU_BGRA_4444_32f, int inWidth = 17)
    {
        // The namespace is needed because this member hides the free function of the same name.
        return KR::Composite(mDevice, &mImages[0], 300, &mImages[1], 400, &mImages[2], 4096, inFormat, inWidth, 16,
                             0.5f, static_cast<QV_BlendMode>(inMode), true, false);
    }

    boost::shared_ptr<FakeDevice> mDevice;
    boost::shared_ptr<FakeQueue> mQueue;
    boost::shared_ptr<CompositeModules> mModules;
    // One byte for each image: only the three distinct addresses matter, as the pitches describe
    // far more memory than there is.
    char mImages[3] = {};
};

// Copies at most four bytes into a zeroed value, so a shorter argument leaves the remaining bytes
// zero and nothing is read past its end.
i32 IntArgument(FakeLaunch const& inLaunch, size_t inCall)
{
    std::vector<unsigned char> const& bytes = inLaunch.mCommand->mCalls[inCall].mBytes;
    i32 value = 0;
    std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(value)));
    return value;
}

TEST(CompositeFrame, EachModeLaunchesItsKernelWithTheArgumentBlock)
{
    FakeCompositeDevice device;
    ASSERT_EQ(device.Composite(QV_BlendMode_Divide), kResult_Success);
    ASSERT_EQ(device.Composite(QV_BlendMode_Color, kPixelFormat_GPU_BGRA_4444_16f), kResult_Success);
    EXPECT_EQ(device.mModules->mLookups, (std::vector<std::string>{"Composite/BlendMode_kBlendMode_Divide_Kernel",
                                                                   "Composite/BlendMode_kBlendMode_Color_Kernel"}));
    ASSERT_EQ(device.mQueue->mLaunches.size(), 2u);
    FakeLaunch const& launch = device.mQueue->mLaunches[0];
    // Groups of 16 by 16 over 17 by 16 pixels: the width rounds up to 2 groups and the height
    // needs 1.
    EXPECT_EQ((std::array{launch.mGroupsX, launch.mGroupsY, launch.mLocalX, launch.mLocalY}),
              (std::array{2, 1, 16, 16}));
    // Nine scalars of 4 bytes, the arguments 3 to 11. Argument 9 is the opacity, which is read as
    // a float here and left out of the integer list below.
    EXPECT_EQ(launch.mCommand->mScalarBytes, 36u);
    float opacity = 0.0f;
    std::memcpy(&opacity, launch.mCommand->mCalls[9].mBytes.data(), sizeof(opacity));
    EXPECT_EQ(opacity, 0.5f);
    // Pitches in 16-byte pixels, the storage, the size and the flags, each 4 bytes.
    std::vector<i32> values;
    for (size_t call : {3, 4, 5, 6, 7, 8, 10, 11})
        values.push_back(IntArgument(launch, call));
    // The pitches are whole pixels, rounded down: 300 / 16 = 18, 400 / 16 = 25 and 4096 / 16 =
    // 256. The last two values are the linear flag, on, and the alpha flag, off.
    EXPECT_EQ(values, (std::vector<i32>{18, 25, 256, 1, 17, 16, 1, 0}));
    EXPECT_EQ(IntArgument(device.mQueue->mLaunches[1], 3), 37); // 300 bytes of 8-byte pixels
    EXPECT_EQ(IntArgument(device.mQueue->mLaunches[1], 6), 0);  // half floats
}

TEST(CompositeFrame, AMissingKernelFailsItsModeAloneUntilTheDeviceIsInitialisedAgain)
{
    FakeCompositeDevice device;
    device.mModules->mMissing = {"BlendMode_kBlendMode_Screen_Kernel"};
    EXPECT_EQ(device.Composite(QV_BlendMode_Screen), kResult_NotImplemented);
    EXPECT_EQ(device.Composite(QV_BlendMode_Screen), kResult_NotImplemented);
    EXPECT_EQ(device.Composite(QV_BlendMode_Multiply), kResult_Success);
    // Three calls but two lookups, one for Screen and one for Multiply: the failure of Screen is
    // remembered and not asked for again.
    EXPECT_EQ(device.mModules->mLookups.size(), 2u);

    device.mModules->mMissing.clear();
    // A new generation stands for a device initialised again and makes the remembered failure
    // void. The jump of 1000 keeps clear of the numbers handed to the next device objects, which
    // rise by one.
    device.mDevice->mContextGeneration += 1000;
    EXPECT_EQ(device.Composite(QV_BlendMode_Screen), kResult_Success);
    EXPECT_EQ(device.mModules->mLookups.size(), 3u);
    // The launches are Multiply and the later Screen; the two refused calls added none.
    EXPECT_EQ(device.mQueue->mLaunches.size(), 2u);
}

TEST(CompositeFrame, RefusalsComeBeforeAnyLookup)
{
    FakeCompositeDevice device;
    // The mode is invalid too, so success shows that an empty size is decided before the mode is
    // looked at.
    EXPECT_EQ(device.Composite(99, kPixelFormat_GPU_BGRA_4444_32f, 0), kResult_Success);
    EXPECT_EQ(device.Composite(27), kResult_NotImplemented);
    EXPECT_EQ(device.Composite(-1), kResult_NotImplemented);
    EXPECT_EQ(device.Composite(QV_BlendMode_Multiply, kPixelFormat_GPU_ARGB_4444_15u), kResult_Failure);
    device.mDevice->mVendor = kDeviceVendor_AMD;
    device.mDevice->mInstructionWidth = 4; // an AMD device of this kind stores no halves
    EXPECT_EQ(device.Composite(QV_BlendMode_Multiply, kPixelFormat_GPU_BGRA_4444_16f), kResult_Failure);
    // No module was requested, so each refusal above was decided from the arguments and the
    // device's properties alone.
    EXPECT_TRUE(device.mModules->mFound.empty());
    EXPECT_TRUE(device.mQueue->mLaunches.empty());
}

} // namespace
} // namespace KR::Testing
