// The colour-space conversion of the kernels, compiled for the processor as the CPU build of a module is:
// the transfer curves against their closed formulas in double precision, the dispatchers, the matrices
// and the luma/chroma pixel.
#include <Korrin/KernelSupport/ColorSpaceConvert.h>
#include <Korrin/KernelSupport/PixelYUV.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Extends a curve defined for magnitudes to negative inputs. Only the sign of inValue counts, and
// both zeros take the positive branch, which matters for curves whose magnitude at 0 is not 0.
double Mirrored(double inValue, double inMagnitudeResult)
{
    return inValue < 0.0 ? -inMagnitudeResult : inMagnitudeResult;
}
// std::pow gives NaN for a negative base with a fractional exponent, so the power is taken of the
// magnitude and the sign put back afterwards.
double SignedPower(double inValue, double inExponent)
{
    return Mirrored(inValue, std::pow(std::abs(inValue), inExponent));
}

// A signal of 1 gives e = 1, a quotient of 0.1640625 / 0.1640625 = 1 and thus 10000. For small
// signals e falls below 0.8359375 and the numerator turns negative; the std::max holds it at 0 so
// that the power does not become NaN.
double PQEOTF(double c)
{
    double const e = std::pow(std::abs(c), 0.012683313);
    return Mirrored(c, std::pow(std::max((e - 0.8359375) / (18.8515625 - 18.6875 * e), 0.0), 6.277394636) * 10000.0);
}
// The inverse of PQEOTF: 10000 gives y = 1 and 19.6875 / 19.6875 = 1. An input of 0 does not
// return 0 but 0.8359375 to the power 78.84375, about 7e-7.
double PQIEOTF(double c)
{
    double const y = std::pow(std::abs(c) / 10000.0, 0.1593017578125);
    return Mirrored(c, std::pow((18.8515625 * y + 0.8359375) / (18.6875 * y + 1.0), 78.84375));
}
double PQOOTF(double c)
{
    double const a = std::abs(c);
    // The two branches meet at the threshold, where both give about 0.09. An input of 1 reaches e
    // of about 6.81 and a result of about 10000.
    double const e = a > 0.00033608 ? 1.099 * std::pow(59.520834 * a, 0.45) - 0.099 : 267.84 * a;
    return Mirrored(c, std::pow(e, 2.4) * 100.0);
}
double PQIOOTF(double c)
{
    double const e = std::pow(std::abs(c) / 100.0, 1.0 / 2.4);
    // The threshold is the linear branch of PQOOTF evaluated at its own limit, 267.84 *
    // 0.00033608, so each value is inverted by the branch that made it.
    return Mirrored(c, e > 267.84 * 0.00033608 ? std::pow((e + 0.099) / 1.099, 1.0 / 0.45) / 59.520834 : e / 267.84);
}
// The square root and the logarithm meet at 1/12, where both give 0.5. That is why the inverse
// below switches at 0.5.
double HLGOETF(double c)
{
    double const a = std::abs(c);
    return Mirrored(c, a < 1.0 / 12.0 ? std::sqrt(3.0 * a) : 0.17883277 * std::log(12.0 * a - 0.28466892) + 0.55991073);
}
double HLGIOETF(double c)
{
    double const a = std::abs(c);
    return Mirrored(c, a < 0.5 ? a * a / 3.0 : (std::exp((a - 0.55991073) / 0.17883277) + 0.28466892) / 12.0);
}
// The magnitude at 0 is about 0.03, not 0, so the mirrored curve jumps from -0.03 to 0.03 there
// and the sign given to 0 decides the result.
double SLog2OETF(double c) { return Mirrored(c, 0.432699 * std::log10(std::abs(c) + 0.037584) + 0.646596); }
double SLog2IOETF(double c) { return Mirrored(c, std::pow(10.0, (std::abs(c) - 0.646596) / 0.432699) - 0.037584); }
// Not mirrored: negative inputs simply continue the straight segment. An input of 0 gives 95 /
// 1023, about 0.093, and the segments meet at 0.01125 with 171.2102946929 / 1023.
double SLog3OETF(double c)
{
    return c < 0.01125 ? (c * (171.2102946929 - 95.0) / 0.01125 + 95.0) / 1023.0
                       : (std::log10((c + 0.01) / 0.19) * 261.5 + 420.0) / 1023.0;
}
double SLog3IOETF(double c)
{
    double const v = 1023.0 * c;
    return v > 171.2102946929 ? 0.19 * std::pow(10.0, (v - 420.0) / 261.5) - 0.01
                              : 0.01125 * (v - 95.0) / (171.2102946929 - 95.0);
}
// The scale lies outside the power here, so the inverse below has to apply its reciprocal before
// taking the root. An input of 1 gives about 1.091.
double ST428EOTF(double c) { return 52.37 / 48.0 * SignedPower(c, 2.6); }
double ST428IEOTF(double c) { return SignedPower(48.0 / 52.37 * c, 1.0 / 2.6); }
// Only the exponent follows g; the threshold and the slope are fixed. For g = 2.4 both branches
// give about 0.00313 at 0.04045, but for 2.2 the power branch gives about 0.0051, so near the
// threshold the choice of branch shows in the result.
double SrgbEOTF(double c, double g)
{
    double const a = std::abs(c);
    return Mirrored(c, a >= 0.04045 ? std::pow((a + 0.055) / 1.055, g) : a / 12.92);
}
double SrgbIEOTF(double c, double g)
{
    double const a = std::abs(c);
    return Mirrored(c, a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1.0 / g) - 0.055);
}
double CLog2OETF(double c) { return Mirrored(c, 0.241361 * std::log10(1.0 + 96.7771 * std::abs(c))) + 0.0928641; }
double CLog2IOETF(double c)
{
    double const t = (c - 0.0928641) / 0.241361;
    return c < 0.0928641 ? -(std::pow(10.0, -t) - 1.0) / 96.7771 : (std::pow(10.0, t) - 1.0) / 96.7771;
}
// Two logarithmic branches joined by a straight piece between -0.0126 and 0.0126. That piece ends
// at about 0.097465 and 0.152779, which are the limits CLog3IOETF switches at.
double CLog3OETF(double c)
{
    if (c < -0.0126)
        return -0.367268 * std::log10(1.0 - 16.6481 * c) + 0.127839;
    if (c <= 0.0126)
        return 2.19498 * c + 0.125122;
    return 0.367268 * std::log10(1.0 + 16.6481 * c) + 0.122405;
}
double CLog3IOETF(double c)
{
    if (c <= 0.097465252)
        return -(std::pow(10.0, -(c - 0.127839) / 0.367268) - 1.0) / 16.6481;
    if (c <= 0.15277875)
        return (c - 0.125122) / 2.19498;
    return (std::pow(10.0, (c - 0.122405) / 0.367268) - 1.0) / 16.6481;
}
// Both branches give about 0.181 at 0.01, the value at which the inverse changes over. Negative
// inputs stay on the straight piece.
double VLogOETF(double c) { return c < 0.01 ? 5.6 * c + 0.125 : 0.241514 * std::log10(c + 0.00873) + 0.598206; }
double VLogIOETF(double c)
{
    return c < 0.181 ? (c - 0.125) / 5.6 : std::pow(10.0, (c - 0.598206) / 0.241514) - 0.00873;
}

// One row per curve. Both members are plain function pointers, so the curves with a gamma argument
// are wrapped in lambdas without captures, which fix the gamma and convert to such pointers. A
// power multiplies the relative error of its base by the exponent, so rows built on PQEOTF or
// PQIEOTF, with exponents as high as 78.84375, are allowed more than the usual 4e-6.
struct Curve {
    char const* mName;
    float4 (*mKernel)(float4);
    double (*mReference)(double);
    double mLow, mHigh;          // the inputs tried, 0 among them
    double mRelative, mAbsolute; // allowed error: mRelative * |expected| + mAbsolute
};

// clang-format off
Curve const kCurves[] = {
    {"BT2100PQEOTF", BT2100PQEOTF, PQEOTF, -1.0, 1.0, 1e-4, 1e-7},
    {"BT2100PQIEOTF", BT2100PQIEOTF, PQIEOTF, -10000.0, 10000.0, 3e-5, 1e-7},
    {"BT2100PQOOTF", BT2100PQOOTF, PQOOTF, -1.0, 1.0, 4e-6, 1e-7},
    {"BT2100PQIOOTF", BT2100PQIOOTF, PQIOOTF, -10000.0, 10000.0, 4e-6, 1e-9},
    {"BT2100PQOETF", BT2100PQOETF, [](double c) { return PQIEOTF(PQOOTF(c)); }, -1.0, 1.0, 3e-5, 1e-7},
    {"BT2100PQIOETF", BT2100PQIOETF, [](double c) { return PQIOOTF(PQEOTF(c)); }, -1.0, 1.0, 1e-4, 1e-9},
    {"BT2100HLGOETF", BT2100HLGOETF, HLGOETF, -1.2, 1.2, 4e-6, 1e-7},
    {"BT2100HLGIOETF", BT2100HLGIOETF, HLGIOETF, -1.2, 1.2, 4e-6, 1e-7},
    {"SonySlog2OETF", SonySlog2OETF, SLog2OETF, -1.0, 10.0, 4e-6, 1e-6},
    {"SonySlog2IOETF", SonySlog2IOETF, SLog2IOETF, -1.2, 1.2, 4e-6, 1e-6},
    {"SonySLog3OETF", SonySLog3OETF, SLog3OETF, -0.5, 10.0, 4e-6, 1e-6},
    {"SonySLog3IOETF", SonySLog3IOETF, SLog3IOETF, -0.2, 1.2, 4e-6, 1e-6},
    {"SmpteST428EOTF", SmpteST428EOTF, ST428EOTF, -1.2, 1.2, 4e-6, 1e-7},
    {"SmpteST428IEOTF", SmpteST428IEOTF, ST428IEOTF, -1.2, 1.2, 4e-6, 1e-7},
    {"SrgbEOTF 2.4", [](float4 p) { return SrgbEOTF(p, 2.4f); }, [](double c) { return SrgbEOTF(c, 2.4); }, -1.2, 1.2, 4e-6, 1e-7},
    {"SrgbIEOTF 2.4", [](float4 p) { return SrgbIEOTF(p, 2.4f); }, [](double c) { return SrgbIEOTF(c, 2.4); }, -1.2, 1.2, 4e-6, 1e-7},
    {"PureGammaTF 2.2", [](float4 p) { return PureGammaTF(p, 2.2f); }, [](double c) { return SignedPower(c, 2.2); }, -1.2, 1.2, 4e-6, 1e-7},
    {"CanonCLog2OETF", CanonCLog2OETF, CLog2OETF, -1.0, 10.0, 4e-6, 1e-6},
    {"CanonCLog2IOETF", CanonCLog2IOETF, CLog2IOETF, -0.5, 1.2, 4e-6, 1e-6},
    {"CanonCLog3OETF", CanonCLog3OETF, CLog3OETF, -1.0, 10.0, 4e-6, 1e-6},
    {"CanonCLog3IOETF", CanonCLog3IOETF, CLog3IOETF, -0.5, 1.2, 4e-6, 1e-6},
    {"PanasonicVLogOETF", PanasonicVLogOETF, VLogOETF, -0.5, 10.0, 4e-6, 1e-6},
    {"PanasonicVLogIOETF", PanasonicVLogIOETF, VLogIOETF, -0.5, 1.2, 4e-6, 1e-6},
};
// clang-format on

// Inputs over [inLow, inHigh], 0 and values close to it included.
std::vector<float> InputsOver(double inLow, double inHigh)
{
    // The added values around 0 exercise the change of sign and the steep start of the curves,
    // which 400 even steps over a range such as -10000 to 10000 would pass by: there one step is
    // 50.
    std::vector<float> inputs{0.0f, 1e-6f, -1e-6f};
    for (int i = 0; i <= 400; ++i)
        inputs.push_back(static_cast<float>(inLow + (inHigh - inLow) * i / 400.0));
    return inputs;
}

TEST(ColorSpaceConvert, EveryCurveMatchesItsFormulaOnTheColourComponentsAlone)
{
    for (Curve const& curve : kCurves) {
        SCOPED_TRACE(curve.mName);
        std::vector<float> const inputs = InputsOver(curve.mLow, curve.mHigh);
        // The neighbours 7 and 13 places on wrap round at the end of the list. Distinct values in
        // the three components make a curve that mixes up or reuses a component fail.
        for (size_t i = 0; i < inputs.size(); ++i) {
            // Each input passes once through every colour component, with distinct neighbours.
            float const y = inputs[i], z = inputs[(i + 7) % inputs.size()], w = inputs[(i + 13) % inputs.size()];
            // The first component holds alpha and the other three the colours. 0.3125 is exact in
            // binary, so the check for an unchanged alpha needs no tolerance.
            float4 const result = curve.mKernel(make_float4(0.3125f, y, z, w));
            ASSERT_EQ(result.x, 0.3125f) << "alpha changed";
            for (auto [input, actual] : {std::pair{y, result.y}, std::pair{z, result.z}, std::pair{w, result.w}}) {
                // The reference receives the float that the kernel received, widened to double, so
                // the rounding of the input itself is not counted as an error.
                double const expected = curve.mReference(input);
                ASSERT_NEAR(actual, expected, curve.mRelative * std::abs(expected) + curve.mAbsolute) << "of " << input;
            }
        }
    }
}

TEST(ColorSpaceConvert, HLGSystemGammaWeighsTheWholePixelAndKeepsBlack)
{
    // The weights add up to 1, so white has luminance 1. The lower limit of 1e-13 keeps the
    // division by a power of it finite for black, where the result is then 0.
    auto luminance = [](double r, double g, double b) {
        return std::max(std::abs(0.2627 * r + 0.6780 * g + 0.0593 * b), 1e-13);
    };
    // The pixels include white, one with a negative component and black. Alpha takes both 0 and 1,
    // and it must neither change nor influence the colours.
    for (float4 const pixel : {make_float4(1.0f, 0.2f, 0.5f, 0.8f), make_float4(0.5f, 1.0f, 1.0f, 1.0f),
                               make_float4(0.0f, -0.1f, 0.3f, 0.05f), make_float4(1.0f, 0.0f, 0.0f, 0.0f)}) {
        double const y = luminance(pixel.y, pixel.z, pixel.w);
        float4 const display = BT2100HLGOOTF(pixel);
        // The inverse expects display values, so the pixel is scaled by 1000 first. That factor
        // cancels inside, which is why the expected scene colours use the luminance of the
        // unscaled pixel.
        float4 const scene = BT2100HLGIOOTF(make_float4(pixel.x, pixel.y * 1000, pixel.z * 1000, pixel.w * 1000));
        double const sceneY = luminance(pixel.y, pixel.z, pixel.w);
        float const in[] = {pixel.y, pixel.z, pixel.w};
        float const out[] = {display.y, display.z, display.w};
        float const back[] = {scene.y, scene.z, scene.w};
        for (int c = 0; c < 3; ++c) {
            // A system gamma of 1.2 multiplies each component by the luminance to the power 0.2.
            // White gives 1 * 1 * 1000 = 1000.
            double const expected = in[c] * std::pow(y, 0.2) * 1000.0;
            EXPECT_NEAR(out[c], expected, 1e-5 * std::abs(expected) + 1e-9);
            // The display luminance is the scene luminance to the power 1.2, so the factor to
            // divide out is its power of 0.2 / 1.2, which is 0.1667.
            double const expectedScene = in[c] / std::pow(sceneY, 0.166666667);
            EXPECT_NEAR(back[c], expectedScene, 1e-5 * std::abs(expectedScene) + 1e-9);
        }
        EXPECT_EQ(display.x, pixel.x);
        EXPECT_EQ(scene.x, pixel.x);
        // The EOTF decodes the signal first, the inverse EOTF encodes last.
        float4 const decoded = BT2100HLGEOTF(pixel);
        // Starts from display, the OOTF of the pixel. The inverse OOTF inside brings the pixel
        // back, so the expected signal is just HLGOETF of each original component, without a
        // luminance term.
        float4 const encoded = BT2100HLGIEOTF(display);
        double const linear[] = {HLGIOETF(pixel.y), HLGIOETF(pixel.z), HLGIOETF(pixel.w)};
        double const linearY = luminance(linear[0], linear[1], linear[2]);
        float const decodedOut[] = {decoded.y, decoded.z, decoded.w};
        float const encodedOut[] = {encoded.y, encoded.z, encoded.w};
        for (int c = 0; c < 3; ++c) {
            double const expected = linear[c] * std::pow(linearY, 0.2) * 1000.0;
            EXPECT_NEAR(decodedOut[c], expected, 1e-5 * std::abs(expected) + 1e-9);
            double const expectedSignal = HLGOETF(in[c]);
            EXPECT_NEAR(encodedOut[c], expectedSignal, 1e-5 * std::abs(expectedSignal) + 1e-6);
        }
    }
}

// Every characteristic through every dispatcher: the curve of its row, or the pixel unchanged.
TEST(ColorSpaceConvert, DispatchersPickTheCurveOfTheCharacteristic)
{
    using Fn = float4 (*)(float4);
    Fn const same = [](float4 p) { return p; };
    // The rows are filled by position, so the order of the four functions matters: exchanging a
    // curve with its inverse would still compile.
    struct Row {
        int mCharacteristic;
        Fn mEOTF, mIEOTF, mOETF, mIOETF;
    };
    Row const rows[] = {
        {kTransferCharacteristic_PureGamma, [](float4 p) { return PureGammaTF(p, 2.2f); },
         [](float4 p) { return PureGammaTF(p, 1.0f / 2.2f); }, [](float4 p) { return PureGammaTF(p, 1.0f / 2.2f); },
         [](float4 p) { return PureGammaTF(p, 2.2f); }},
        {kTransferCharacteristic_BT2100PQ, BT2100PQEOTF, BT2100PQIEOTF, BT2100PQOETF, BT2100PQIOETF},
        {kTransferCharacteristic_BT2100HLG, BT2100HLGEOTF, BT2100HLGIEOTF, BT2100HLGOETF, BT2100HLGIOETF},
        {kTransferCharacteristic_ST428_1, SmpteST428EOTF, SmpteST428IEOTF, same, same},
        {kTransferCharacteristic_IEC61966_2_1, [](float4 p) { return SrgbEOTF(p, 2.2f); },
         [](float4 p) { return SrgbIEOTF(p, 2.2f); }, same, same},
        {kTransferCharacteristic_Sony_SLog2, same, same, SonySlog2OETF, SonySlog2IOETF},
        {kTransferCharacteristic_Sony_SLog3, same, same, SonySLog3OETF, SonySLog3IOETF},
        {kTransferCharacteristic_Panasonic_VLog, same, same, PanasonicVLogOETF, PanasonicVLogIOETF},
        {kTransferCharacteristic_Canon_CLog2, same, same, CanonCLog2OETF, CanonCLog2IOETF},
        {kTransferCharacteristic_Canon_CLog3, same, same, CanonCLog3OETF, CanonCLog3IOETF},
        {kTransferCharacteristic_Linear, same, same, same, same},
        {77, same, same, same, same},
    };
    // Adds up the differences of all four components, alpha included, but scales the allowance by
    // the colours alone. A changed alpha therefore fails as well.
    auto equal = [](float4 a, float4 b) {
        return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) + std::abs(a.w - b.w) <=
               1e-6f * (std::abs(b.y) + std::abs(b.z) + std::abs(b.w));
    };
    // The components reach different branches: for the HLG OETF, 0.6 lies above the limit of 1/12
    // and 0.05 below it, while -0.2 tests the sign.
    float4 const pixel = make_float4(0.75f, 0.6f, -0.2f, 0.05f);
    for (Row const& row : rows) {
        SCOPED_TRACE("characteristic " + std::to_string(row.mCharacteristic));
        TransferCharacteristic const tc = static_cast<TransferCharacteristic>(row.mCharacteristic);
        // All four dispatchers get the same gamma of 2.2, which the pure gamma and IEC61966_2_1
        // rows also use. The other rows check that a curve without a gamma is not affected by it.
        EXPECT_TRUE(equal(EOTF(pixel, tc, 2.2f), row.mEOTF(pixel)));
        EXPECT_TRUE(equal(IEOTF(pixel, tc, 2.2f), row.mIEOTF(pixel)));
        EXPECT_TRUE(equal(OETF(pixel, tc, 2.2f), row.mOETF(pixel)));
        EXPECT_TRUE(equal(IOETF(pixel, tc, 2.2f), row.mIOETF(pixel)));
    }
}

// A curve such as SLog2OETF has a magnitude of about 0.03 at 0, and a sign of 0 multiplied into it
// would wipe that out. Negative zero compares equal to 0 and so counts as positive too.
TEST(ColorSpaceConvert, SignOfZeroIsPositive)
{
    EXPECT_EQ(Sign(0.0f), 1.0f);
    EXPECT_EQ(Sign(-0.0f), 1.0f);
    EXPECT_EQ(Sign(-1e-30f), -1.0f);
    EXPECT_NEAR(CanonCLog2OETF(make_float4(0, 0, 0, 0)).y, 0.0928641f, 1e-7f);
    EXPECT_NEAR(PanasonicVLogOETF(make_float4(0, 0, 0, 0)).w, 0.125f, 1e-7f);
}

// Multiplies one row of the matrix by a colour. The elements are widened to double first, so a
// luma is not rounded again in single precision.
double Apply(Float3x3 const& inM, int inRow, double r, double g, double b)
{
    double const rows[3][3] = {{inM.m00, inM.m01, inM.m02}, {inM.m10, inM.m11, inM.m12}, {inM.m20, inM.m21, inM.m22}};
    return rows[inRow][0] * r + rows[inRow][1] * g + rows[inRow][2] * b;
}

// A forward matrix takes white to full luma and no chroma, and its inverse takes any colour back.
TEST(ColorSpaceConvert, MatrixPairsAreInverses)
{
    // mWhiteLuma is the luma expected for a colour of (1, 1, 1) and also scales the tolerance of
    // the forward checks. mTolerance applies to the round trip, so it reflects how precisely the
    // constants of a pair match.
    struct Pair {
        char const* mName;
        Float3x3 mForward, mInverse;
        double mWhiteLuma, mTolerance;
    };
    Pair const pairs[] = {
        {"601 YPbPr", kRGB32f_To_601YPbPr, k601YPbPr_To_RGB32f, 1.0, 1e-5},
        {"709 YPbPr", kRGB32f_To_709YPbPr, k709YPbPr_To_RGB32f, 1.0, 1e-5},
        {"601 YCbCr", kRGB32f_To_601YCbCr, k601YCbCr_To_RGB32f, 219.0, 4e-4}, // -0.00153396 as in use
        {"709 YCbCr", kRGB32f_To_709YCbCr, k709YCbCr_To_RGB32f, 219.0, 1e-4},
        {"601 YCbCr 8u", kRGB8u_To_601YCbCr, k601YCbCr_To_RGB8u, 219.0 / 255.0, 2e-3},
        {"709 YCbCr 8u", kRGB8u_To_709YCbCr, k709YCbCr_To_RGB8u, 219.0 / 255.0, 2e-3},
    };
    for (Pair const& pair : pairs) {
        SCOPED_TRACE(pair.mName);
        double const white[3] = {1.0, 1.0, 1.0};
        // Row 0 gives the luma, rows 1 and 2 the two chroma values. For a white luma of 219 the
        // allowance is 0.438, for 1 it is 0.002.
        EXPECT_NEAR(Apply(pair.mForward, 0, white[0], white[1], white[2]), pair.mWhiteLuma, 2e-3 * pair.mWhiteLuma);
        EXPECT_NEAR(Apply(pair.mForward, 1, 1.0, 1.0, 1.0), 0.0, 2e-3 * pair.mWhiteLuma);
        EXPECT_NEAR(Apply(pair.mForward, 2, 1.0, 1.0, 1.0), 0.0, 2e-3 * pair.mWhiteLuma);
        for (float4 const colour : {make_float4(0.5f, 0.9f, 0.1f, 0.4f), make_float4(0.0f, 0.2f, 0.7f, 0.35f)}) {
            // The inner call applies the forward matrix, the outer one its inverse. Alpha passes
            // through both and is compared exactly.
            float4 const back = ColorSpaceConvert(ColorSpaceConvert(colour, pair.mForward), pair.mInverse);
            EXPECT_EQ(back.x, colour.x);
            EXPECT_NEAR(back.y, colour.y, pair.mTolerance);
            EXPECT_NEAR(back.z, colour.z, pair.mTolerance);
            EXPECT_NEAR(back.w, colour.w, pair.mTolerance);
        }
    }
    // Luma 100 with chroma of both signs, on the scale where white has luma 219. Chroma is centred
    // on 0 here, without an offset.
    float4 const yuv = make_float4(1.0f, 100.0f, 60.0f, -40.0f);
    float4 const back = ColorSpaceConvert(ColorSpaceConvert(yuv, k709YCbCr_To_601YCbCr), k601YCbCr_To_709YCbCr);
    EXPECT_NEAR(back.y, 100.0f, 0.05f);
    EXPECT_NEAR(back.z, 60.0f, 0.05f);
    EXPECT_NEAR(back.w, -40.0f, 0.05f);
}

TEST(ColorSpaceConvert, MatrixTransformReadsNineFloatsFromItsFirst)
{
    // Two records of 16 floats; the second matrix at 16, its last 7 floats unread.
    std::vector<float> buffer(32, 1000.0f);
    // Stored row by row: the first result is 0.5 * 1 + 0.25 * 2 = 1, the second -1 + 4 + 0.5 = 3.5
    // and the third 3 * 4 = 12. No two rows are alike, so a transposed read would give other
    // numbers.
    float const m[9] = {0.5f, 0.25f, 0.0f, -1.0f, 2.0f, 0.125f, 0.0f, 0.0f, 3.0f};
    std::copy(m, m + 9, buffer.begin() + 16);
    // The 16 counts floats, not bytes or records. The rest of the buffer holds 1000, so a read
    // from a wrong place would give results far off.
    float4 const result = MatrixTransform(buffer.data(), 16, make_float4(7.0f, 1.0f, 2.0f, 4.0f));
    EXPECT_EQ(result.x, 7.0f);
    EXPECT_FLOAT_EQ(result.y, 1.0f);
    EXPECT_FLOAT_EQ(result.z, 3.5f);
    EXPECT_FLOAT_EQ(result.w, 12.0f);
}

TEST(ColorSpaceConvert, PixelYUVHoldsRec601LumaAndChroma)
{
    // BGRA takes blue first, so red is 0.5 and blue 0.1.
    PixelRGB const rgb = BGRA(0.1f, 0.9f, 0.5f, 0.25f);
    PixelYUV const yuv = ConvertRGB_To_YUV(rgb);
    EXPECT_NEAR(yuv.y, 0.299 * 0.5 + 0.587 * 0.9 + 0.114 * 0.1, 1e-6);
    // Chroma is the distance of blue from luma, scaled so that pure blue reaches 0.5. Here luma is
    // 0.6892, which gives u of about -0.333 and v of about -0.135.
    EXPECT_NEAR(yuv.u, 0.5 * (0.1 - yuv.y) / (1.0 - 0.114), 1e-5);
    EXPECT_NEAR(yuv.v, 0.5 * (0.5 - yuv.y) / (1.0 - 0.299), 1e-5);
    EXPECT_EQ(yuv.a, 0.25f);
    PixelRGB const back = ConvertYUV_To_RGB(yuv);
    EXPECT_NEAR(back.b, 0.1f, 1e-5f);
    EXPECT_NEAR(back.g, 0.9f, 1e-5f);
    EXPECT_NEAR(back.r, 0.5f, 1e-5f);
    EXPECT_EQ(back.a, 0.25f);
}

} // namespace
