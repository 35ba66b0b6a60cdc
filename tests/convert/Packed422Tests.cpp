/*
 * Converts between packed 4:2:2 frames and the library's float pixels on a device and compares the
 * results with references computed in double precision on the host. The broad tests fill a source,
 * read back what it really holds, convert it, and build the reference from the values read back.
 * Conversions go through the fixture's Convert overloads, except for encoders without a route,
 * which are launched directly. Further tests pin exact codes, supply a colour record in place of
 * the built-in matrices, and check that unsupported pairs leave the destination untouched.
 */
#include "Packed422Reference.h"

#include "convert/packed422/Convert422.h"
#include "convert/packed422/Routes422.h"

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

// ---- the fixture ----

class Packed422Test : public DeviceTest {
protected:
    // The default guid is created afresh for each call that leaves it out, so no two such calls
    // share one and an earlier record cannot be taken for the current one. The image overloads
    // below leave it out.
    int Convert(void const* inSrc, int inSrcPitch, mt::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                mt::PixelFormat inDestFormat, int inWidth, int inHeight,
                boost::shared_ptr<ColorConvertParams> inParams = {},
                qelcore::utility::Guid const& inGuid = qelcore::utility::Guid::CreateUnique())
    {
        // Lasts for this call only. Code that launches a kernel without Convert has to take its
        // own access.
        DeviceAccess const access(mDevice);
        return PixelFormatConvert(mDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat, inWidth,
                                  inHeight, mt::kRenderQuality_High, false, {}, std::move(inParams), inGuid);
    }

    int Convert(Image422 const& inSrc, DeviceImage& ioDest, boost::shared_ptr<ColorConvertParams> inParams = {})
    {
        return Convert(inSrc.Buffer(), inSrc.RowBytes(), inSrc.Format(), ioDest.Buffer(), ioDest.RowBytes(),
                       ioDest.Format(), inSrc.Width(), inSrc.Height(), std::move(inParams));
    }

    int Convert(DeviceImage const& inSrc, Image422& ioDest, boost::shared_ptr<ColorConvertParams> inParams = {})
    {
        return Convert(inSrc.Buffer(), inSrc.RowBytes(), inSrc.Format(), ioDest.Buffer(), ioDest.RowBytes(),
                       ioDest.Format(), inSrc.Width(), inSrc.Height(), std::move(inParams));
    }

    // The float source of an encoding, uploaded; what it holds as stored (halves rounded).
    std::vector<Pixel> FloatSource(DeviceImage& ioSource, std::function<Colour(int, int)> const& inColour)
    {
        // inColour yields alpha, red, green, blue; BGRA reorders them. References start from the
        // download and not from inColour, because a half holds 0.1 as about 0.09998 and the kernel
        // sees only that.
        ioSource.Upload([&](int x, int y) { return BGRA(inColour(x, y)); });
        return ioSource.Download();
    }
};

constexpr int kHeight = 3;
// Width 1: a lone pixel; 8: a last 10-bit group of one pair, which takes its own chroma; 12: whole pairs
// and whole 10-bit groups, so the last pair takes its own chroma; 13: an odd last pixel, and one pixel in
// the last 10-bit group.
constexpr int kWidths[] = {1, 8, 12, 13};

// mK drives the reference only, as the conversion is told nothing but the format. A wrong pairing
// therefore shows in coloured pixels while greys still agree.
struct FormatCase {
    mt::PixelFormat mFormat;
    Coefficients mK;
};

// The sources of the conversions to the library's formats; the library's 16-bit format decodes as 601.
constexpr FormatCase kSources[] = {
    {mt::kPixelFormat_UYVY_422_8u, k601},  {mt::kPixelFormat_UYVY_422_8u_709, k709},
    {mt::kPixelFormat_YUYV_422_8u, k601},  {mt::kPixelFormat_YUYV_422_8u_709, k709},
    {mt::kPixelFormat_V210_422_10u, k601}, {mt::kPixelFormat_V210_422_10u_709, k709},
    {mt::kPixelFormat_UYVY_422_32f, k601}, {mt::kPixelFormat_UYVY_422_32f_709, k709},
    {mt::kPixelFormat_YUYV_422_32f, k601}, {mt::kPixelFormat_YUYV_422_32f_709, k709},
    {kPixelFormat_GPU_YUV_422_16u, k601},
};

constexpr FormatCase kDestinations[] = {
    {mt::kPixelFormat_UYVY_422_8u, k601},  {mt::kPixelFormat_UYVY_422_8u_709, k709},
    {mt::kPixelFormat_YUYV_422_8u, k601},  {mt::kPixelFormat_YUYV_422_8u_709, k709},
    {mt::kPixelFormat_V210_422_10u, k601}, {mt::kPixelFormat_V210_422_10u_709, k709},
};

// k601YCbCr_To_RGB32f keeps its printed -0.00153396 where 0.344136 / 224 is -0.00153632: 112 codes of
// chroma leave the green of Rec. 601 integer sources up to 2.7e-4 off the formula.
double DecodeTolerance(FormatCase const& inCase)
{
    // The matrix is recognised by its kr. The two constants differ by 2.36e-6, and 112 times that
    // is about 2.64e-4, just under the bound. Float and Rec. 709 sources keep 1e-4.
    return inCase.mK.kr == k601.kr && !mt::IsFloat(inCase.mFormat) ? 3e-4 : 1e-4;
}

TEST_P(Packed422Test, EveryLayoutDecodesToTheFloatPixel)
{
    // Eleven formats at four widths make 44 conversions per framework. A failed call ends the test
    // through ASSERT_EQ; a wrong pixel only reports and lets the other cases run.
    for (FormatCase const& c : kSources)
        for (int const width : kWidths) {
            SCOPED_TRACE(testing::Message() << c.mFormat << ", width " << width);
            Image422 source(mDevice, c.mFormat, width, kHeight);
            // Columns() and not width sets the number of samples, because pairs and 10-bit groups
            // are stored whole and can reach past the last pixel. Reading back afterwards yields
            // the quantised values that the kernel gets.
            source.Write(TestSamples(source.Layout(), source.Columns(), kHeight));
            Samples422 stored = source.Read();
            // The odd widths go to halves.
            mt::PixelFormat const destFormat =
                width % 2 ? kPixelFormat_GPU_BGRA_4444_16f : kPixelFormat_GPU_BGRA_4444_32f;
            DeviceImage dest(mDevice, destFormat, width, kHeight);
            ASSERT_EQ(Convert(source, dest), 0);
            // Alpha is 1.0 because 4:2:2 stores none. The final true asks ToYPbPr for the built-in
            // scaling; the record test passes false, as a record brings its own factors.
            std::vector<Pixel> expected;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < width; ++x)
                    expected.push_back(
                        BGRA(FromYPbPr(c.mK, 1.0, ToYPbPr(source.Layout(), StoredYCbCr(stored, x, y, width), true))));
            // Two errors add up: that of the matrix and that of storing the result. Halves round
            // in proportion to the value, hence the relative part.
            Tolerance const tolerance = ToleranceOf(destFormat);
            EXPECT_TRUE(
                PixelsNear(dest.Download(), expected, DecodeTolerance(c) + tolerance.mAbsolute, tolerance.mRelative));
            EXPECT_TRUE(dest.PaddingIntact());
        }
}

TEST_P(Packed422Test, TheFloatPixelEncodesToEveryLayout)
{
    // Colour beyond [0, 1] is held before the matrix; alpha stays clear of 0.
    auto const colour = [](int x, int y) {
        // Pixels run blue, green, red, alpha and Colour runs alpha, red, green, blue, hence the
        // reversed indices. The alpha is remapped so that 0 becomes 0.2 and 0.5 becomes 0.6;
        // encoding multiplies by alpha, so a pixel near 0 would turn black and hide colour errors.
        Pixel const p = TestPixel(x, y, true);
        return Colour{0.2 + 0.8 * TestPixel(x, y)[3], p[2], p[1], p[0]};
    };
    for (FormatCase const& c : kDestinations)
        for (int const width : kWidths) {
            SCOPED_TRACE(testing::Message() << c.mFormat << ", width " << width);
            mt::PixelFormat const sourceFormat =
                width % 2 ? kPixelFormat_GPU_BGRA_4444_16f : kPixelFormat_GPU_BGRA_4444_32f;
            DeviceImage source(mDevice, sourceFormat, width, kHeight);
            std::vector<Pixel> const stored = FloatSource(source, colour);
            Image422 dest(mDevice, c.mFormat, width, kHeight);
            ASSERT_EQ(Convert(source, dest), 0);
            Layout422 const& layout = dest.Layout();
            Samples422 const expected = EncodedSamples(layout, dest.Columns(), width, kHeight, [&](int x, int y) {
                Pixel const p = stored[static_cast<size_t>(y * width + x)];
                // All four channels are held alike, so h.a and not the raw alpha goes on to
                // EncodeCodes. Holding after the matrix would give other codes, since a clamped
                // luma differs from the luma of clamped channels.
                Colour const h = HeldForCodes(layout, {p[3], p[2], p[1], p[0]});
                return EncodeCodes(layout, ToYPbPr(c.mK, h), h.a, BuiltInGain(layout));
            });
            EXPECT_TRUE(SamplesNear(dest.Read(), expected, 1.0));
            EXPECT_EQ(dest.mHighBitsSet, 0);
            EXPECT_TRUE(dest.PaddingIntact());
        }
}

// Values that the encoders and decoders must produce whatever the models above say.
TEST_P(Packed422Test, FixedPoints)
{
    struct EncodeCase {
        mt::PixelFormat mFormat;
        Colour mColour;
        double mY, mC;
    };
    // Transparent colour encodes as black; 10-bit white lands on 940.
    for (EncodeCase const& c : {EncodeCase{mt::kPixelFormat_UYVY_422_8u, {1, 1, 1, 1}, 235, 128},
                                EncodeCase{mt::kPixelFormat_YUYV_422_8u_709, {0, 1, 1, 1}, 16, 128},
                                EncodeCase{mt::kPixelFormat_V210_422_10u, {1, 1, 1, 1}, 940, 512}}) {
        SCOPED_TRACE(testing::Message() << c.mFormat);
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 2);
        // Every pixel is equal, so the way chroma is sited or averaged cannot alter the result.
        // Width 7 leaves an odd last pixel, which is also the only one in the second 10-bit group
        // of six.
        FloatSource(source, [&](int, int) { return c.mColour; });
        Image422 dest(mDevice, c.mFormat, 7, 2);
        ASSERT_EQ(Convert(source, dest), 0);
        Samples422 const actual = dest.Read();
        // The copy only supplies the dimensions; all three planes are overwritten, so no measured
        // value reaches the reference. Tolerance 0 demands the exact codes, 16 + 219 = 235 and 64
        // + 876 = 940.
        Samples422 expected = actual;
        std::fill(expected.mY.begin(), expected.mY.end(), c.mY);
        std::fill(expected.mCb.begin(), expected.mCb.end(), c.mC);
        std::fill(expected.mCr.begin(), expected.mCr.end(), c.mC);
        EXPECT_TRUE(SamplesNear(actual, expected, 0.0));
    }

    // 8-bit black and white in one pair; 10-bit white 940 decodes to 1.
    struct DecodeCase {
        mt::PixelFormat mFormat;
        double mY0, mY1, mC, mWhite;
    };
    for (DecodeCase const& c : {DecodeCase{mt::kPixelFormat_UYVY_422_8u, 16, 235, 128, 1.0},
                                DecodeCase{mt::kPixelFormat_V210_422_10u, 940, 940, 512, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.mFormat);
        Image422 source(mDevice, c.mFormat, 2, 1);
        Samples422 samples = MakeSamples(source.Columns(), 1);
        // A 10-bit group holds six pixels, so there can be more columns than the two pixels
        // converted. They are filled too, leaving no sample unset.
        for (int x = 0; x < source.Columns(); ++x)
            samples.Y(x, 0) = x % 2 ? c.mY1 : c.mY0;
        std::fill(samples.mCb.begin(), samples.mCb.end(), c.mC);
        std::fill(samples.mCr.begin(), samples.mCr.end(), c.mC);
        source.Write(samples);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 2, 1);
        ASSERT_EQ(Convert(source, dest), 0);
        // The first pixel is white where both lumas are equal, as with 940 and 940. Otherwise its
        // luma is 16 and (16 - 16) / 219 gives 0.
        double const first = c.mY0 == c.mY1 ? c.mWhite : 0.0;
        EXPECT_TRUE(PixelsNear(dest.Download(), {{first, first, first, 1}, {c.mWhite, c.mWhite, c.mWhite, 1}}, 1e-5));
    }
}

// Flat neutral patches of 10-bit Y'CbCr against BT.601's and BT.709's code equations: codes D decode to
// E' = (D - 64) / 876 on every channel, and float greys v encode to 64 + 876 v with chroma 512.
TEST_P(Packed422Test, TenBitNeutralPatchesFollowTheCodeEquations)
{
    for (mt::PixelFormat const format : {mt::kPixelFormat_V210_422_10u, mt::kPixelFormat_V210_422_10u_709}) {
        // Both ends of the range and three codes between them: 64 gives 0, 300 gives 236 / 876 =
        // 0.2694, 940 gives 1. Chroma at its centre of 512 adds nothing, so both matrices must
        // yield the same greys.
        for (double const code : {64.0, 300.0, 509.0, 877.0, 940.0}) {
            SCOPED_TRACE(testing::Message() << format << ", code " << code);
            Image422 source(mDevice, format, 7, 3);
            Samples422 samples = MakeSamples(source.Columns(), 3);
            std::fill(samples.mY.begin(), samples.mY.end(), code);
            std::fill(samples.mCb.begin(), samples.mCb.end(), 512.0);
            std::fill(samples.mCr.begin(), samples.mCr.end(), 512.0);
            source.Write(samples);
            DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 3);
            ASSERT_EQ(Convert(source, dest), 0);
            double const v = (code - 64) / 876;
            EXPECT_TRUE(PixelsNear(dest.Download(), std::vector<Pixel>(21, Pixel{v, v, v, 1}), 1e-5));
        }
        // Quarter steps land on whole codes because 876 / 4 = 219: 0.25 encodes to 283, 0.5 to 502
        // and 0.75 to 721. Only this permits the tolerance of 0 below; a grey such as 0.3 would
        // need rounding.
        for (double const grey : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            SCOPED_TRACE(testing::Message() << format << ", grey " << grey);
            DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 2);
            FloatSource(source, [&](int, int) { return Colour{1, grey, grey, grey}; });
            Image422 dest(mDevice, format, 7, 2);
            ASSERT_EQ(Convert(source, dest), 0);
            Samples422 const actual = dest.Read();
            Samples422 expected = actual;
            std::fill(expected.mY.begin(), expected.mY.end(), 64 + 876 * grey);
            std::fill(expected.mCb.begin(), expected.mCb.end(), 512.0);
            std::fill(expected.mCr.begin(), expected.mCr.end(), 512.0);
            EXPECT_TRUE(SamplesNear(actual, expected, 0.0));
        }
    }
}

// ---- the colour record ----

using Matrix3 = std::array<double, 9>;

constexpr Matrix3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Stored row by row. It is not symmetric, so a transposed upload changes the result, and its first
// row sums to 0.75, so linear white becomes (0.75, 1, 1).
constexpr Matrix3 kMix{0.5, 0.25, 0.0, 0.0, 1.0, 0.0, 0.1, 0.0, 0.9};

Matrix3 YPbPrToRGB(Coefficients const& inK)
{
    double const kg = 1 - inK.kr - inK.kb;
    return {1,
            0,
            2 * (1 - inK.kr),
            1,
            -2 * (1 - inK.kb) * inK.kb / kg,
            -2 * (1 - inK.kr) * inK.kr / kg,
            1,
            2 * (1 - inK.kb),
            0};
}

// The inverse of YPbPrToRGB. Pb is (B - Y) / (2 (1 - kb)), so the factor of blue in it reduces to
// 0.5, as does that of red in Pr. Both chroma rows sum to 0, which keeps greys free of chroma.
Matrix3 RGBToYPbPr(Coefficients const& inK)
{
    double const kg = 1 - inK.kr - inK.kb;
    double const b = 2 * (1 - inK.kb);
    double const r = 2 * (1 - inK.kr);
    return {inK.kr, kg, inK.kb, -inK.kr / b, -kg / b, 0.5, 0.5, -kg / r, -inK.kb / r};
}

std::array<double, 3> Apply(Matrix3 const& inM, std::array<double, 3> const& inV)
{
    return {inM[0] * inV[0] + inM[1] * inV[1] + inM[2] * inV[2], inM[3] * inV[0] + inM[4] * inV[1] + inM[5] * inV[2],
            inM[6] * inV[0] + inM[7] * inV[1] + inM[8] * inV[2]};
}

// Packs the 3x3 matrix into the first nine of sixteen elements, without padding after a row: the
// second row starts at index 3, not 4. The remaining seven stay 0.
void SetMatrix(float (&outMatrix)[16], Matrix3 const& inM)
{
    std::fill(std::begin(outMatrix), std::end(outMatrix), 0.0f);
    for (size_t i = 0; i < 9; ++i)
        outMatrix[i] = static_cast<float>(inM[i]);
}

// A 2.2 display curve into linear light, the mixing matrix there, and the curve back; the model matrices
// and code scales of the two sides are the caller's.
boost::shared_ptr<ColorConvertParams> GammaMixRecord(Matrix3 const& inSourceModel, FloatShared3 inSourceScale,
                                                     Matrix3 const& inDestModel, FloatShared3 inDestScale)
{
    auto params = boost::make_shared<ColorConvertParams>();
    // Fields not assigned below have to read as 0. The clearing must come first, or it would wipe
    // the assignments.
    std::memset(params.get(), 0, sizeof(ColorConvertParams));
    params->mValid = kConverterValid_Valid;
    params->mConversionToRGBLinearReqd = kBoolType_True;
    params->mConversionFromRGBLinearReqd = kBoolType_True;
    SetMatrix(params->mRGBToRGBGraphicsWhiteScaledMat, kMix);
    SetMatrix(params->mConvertToRGBLinearParams.mConversionMat, inSourceModel);
    SetMatrix(params->mConvertFromRGBLinearParams.mConversionMat, inDestModel);
    params->mConvertToRGBLinearParams.mScaleFactors = inSourceScale;
    params->mConvertFromRGBLinearParams.mScaleFactors = inDestScale;
    // Both sides carry the same curve: one applies it to reach linear light, the other its
    // inverse. The LMS matrix is the identity, so GammaMixed needs no step for it.
    for (LinearConversionParams* side : {&params->mConvertToRGBLinearParams, &params->mConvertFromRGBLinearParams}) {
        SetMatrix(side->mLMSRGBMat, kIdentity);
        side->mTaggedColorSpace.mTransferCharacteristic = kTransferCharacteristic_PureGamma;
        side->mTaggedColorSpace.mVideoColorimetry = kVideoColorimetry_DisplayReferred;
        side->mGamma = 2.2f;
    }
    return params;
}

std::array<double, 3> GammaMixed(std::array<double, 3> const& inRGB)
{
    std::array<double, 3> linear;
    for (size_t i = 0; i < 3; ++i)
        linear[i] = SignedPower(inRGB[i], 2.2);
    std::array<double, 3> out = Apply(kMix, linear);
    for (double& v : out)
        v = SignedPower(v, 1 / 2.2);
    return out;
}

// The record replaces the built-in matrices and scales: codes reach Y'PbPr by the record's factors, with
// no 255 / maximum, and return by them.
TEST_P(Packed422Test, AValidRecordReplacesTheBuiltInConversion)
{
    for (FormatCase const& c :
         {FormatCase{mt::kPixelFormat_UYVY_422_8u_709, k709}, FormatCase{mt::kPixelFormat_V210_422_10u, k601},
          FormatCase{mt::kPixelFormat_YUYV_422_32f, k601}}) {
        SCOPED_TRACE(testing::Message() << c.mFormat);
        constexpr int width = 13;
        Image422 source(mDevice, c.mFormat, width, kHeight);
        source.Write(TestSamples(source.Layout(), source.Columns(), kHeight));
        Samples422 stored = source.Read();
        // The float layout has scale 0 and needs no factor, and testing for 0 also avoids dividing
        // by it. Otherwise inRange * s is the code span: with s = 4, luma spans 219 * 4 = 876
        // codes and its factor is 1 / 876.
        double const s = source.Layout().mScale;
        auto const scale = [&](double inRange) { return s == 0.0 ? 1.0f : static_cast<float>(1 / (inRange * s)); };
        auto const record =
            GammaMixRecord(YPbPrToRGB(c.mK), {scale(219), scale(224), scale(224)}, kIdentity, {1, 1, 1});
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, kHeight);
        ASSERT_EQ(Convert(source, dest, record), 0);
        std::vector<Pixel> expected;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < width; ++x) {
                YPbPr const v = ToYPbPr(source.Layout(), StoredYCbCr(stored, x, y, width), false);
                std::array<double, 3> const rgb = GammaMixed(Apply(YPbPrToRGB(c.mK), {v.y, v.pb, v.pr}));
                expected.push_back({rgb[2], rgb[1], rgb[0], 1.0});
            }
        EXPECT_TRUE(PixelsNear(dest.Download(), expected, 1e-4));
    }

    for (FormatCase const& c :
         {FormatCase{mt::kPixelFormat_YUYV_422_8u, k601}, FormatCase{mt::kPixelFormat_V210_422_10u_709, k709}}) {
        SCOPED_TRACE(testing::Message() << c.mFormat);
        constexpr int width = 13;
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, kHeight);
        std::vector<Pixel> const stored = FloatSource(source, TestColour);
        Image422 dest(mDevice, c.mFormat, width, kHeight);
        Layout422 const& layout = dest.Layout();
        double const s = layout.mScale;
        auto const factor = [&](double inRange) { return static_cast<float>(inRange * s); };
        auto const record =
            GammaMixRecord(kIdentity, {1, 1, 1}, RGBToYPbPr(c.mK), {factor(219), factor(224), factor(224)});
        ASSERT_EQ(Convert(source, dest, record), 0);
        Samples422 const expected = EncodedSamples(layout, dest.Columns(), width, kHeight, [&](int x, int y) {
            Pixel const p = stored[static_cast<size_t>(y * width + x)];
            // Built-in steps are left out here: there is no HeldForCodes, and EncodeCodes receives
            // the plain s in place of BuiltInGain. The factors multiply on this side, where those
            // of a source are reciprocals.
            std::array<double, 3> const v = Apply(RGBToYPbPr(c.mK), GammaMixed({p[2], p[1], p[0]}));
            return EncodeCodes(layout, {v[0], v[1], v[2]}, p[3], s);
        });
        EXPECT_TRUE(SamplesNear(dest.Read(), expected, 1.0));
    }
}

// The library's side is four float channels; everything else is refused before anything is written.
TEST_P(Packed422Test, PairsWithoutAKernelAreRefused)
{
    struct Case {
        mt::PixelFormat mSrc, mDest;
    };
    for (Case const& c : {
             Case{kPixelFormat_GPU_YUV_422_16u, kPixelFormat_GPU_ARGB_4444_8u},
             Case{mt::kPixelFormat_UYVY_422_8u, kPixelFormat_GPU_ARGB_4444_15u},
             Case{mt::kPixelFormat_V210_422_10u, kPixelFormat_RGB_444_12u_PQ_709},
             Case{kPixelFormat_GPU_ARGB_4444_8u, mt::kPixelFormat_UYVY_422_8u},
             Case{kPixelFormat_GPU_AVYU_4444_16u, mt::kPixelFormat_V210_422_10u},
             // The destination is the library's, so the source is looked for among the 4:2:2 sources.
             Case{kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_YUV_422_16u},
             // No kernel of the module is launched for these.
             Case{kPixelFormat_GPU_BGRA_4444_32f, mt::kPixelFormat_UYVY_422_32f},
             Case{mt::kPixelFormat_V216_422_16u, kPixelFormat_GPU_BGRA_4444_32f},
             Case{mt::kPixelFormat_UYVY_422_8u, mt::kPixelFormat_BGRA_4444_32f},
         }) {
        SCOPED_TRACE(testing::Message() << c.mSrc << " to " << c.mDest);
        // The images serve as raw storage; Convert is told the formats of the case. At 16 bytes a
        // pixel their rows have room for each listed format, so a kernel that did run would leave
        // its traces inside the buffer.
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 8, 2);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 8, 2);
        EXPECT_EQ(Convert(source.Buffer(), source.RowBytes(), c.mSrc, dest.Buffer(), dest.RowBytes(), c.mDest, 7, 2),
                  kResult_NotImplemented);
        // Looks at the whole buffer, padding included, so that a partial write before the refusal
        // is noticed.
        std::vector<std::uint8_t> const bytes = dest.Bytes();
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == DeviceImage::kMarker; }));
    }
}

// The module's encoders that no conversion launches store their own layouts: 16-bit codes, or Y'PbPr
// floats premultiplied and unclamped.
TEST_P(Packed422Test, TheUnroutedEncodersStoreTheirOwnLayouts)
{
    struct Case {
        FormatCase mFormat;
        KernelCache* mKernel;
    };
    // Static, so the caches outlive one run and serve again for the next framework. The kernels
    // are named directly because PixelFormatConvert has no route to them.
    static KernelCache sToV216{kModule422, "PixelFormatConvert_BGRA_4444_32f_To_V216_422_16u_Kernel"};
    static KernelCache sToV216_709{kModule422, "PixelFormatConvert_BGRA_4444_32f_To_V216_422_16u_709_Kernel"};
    static KernelCache sToUYVY32f{kModule422, "PixelFormatConvert_BGRA_4444_32f_To_UYVY_422_32f_Kernel"};
    static KernelCache sToUYVY32f_709{kModule422, "PixelFormatConvert_BGRA_4444_32f_To_UYVY_422_32f_709_Kernel"};
    static KernelCache sToYUYV32f{kModule422, "PixelFormatConvert_BGRA_4444_32f_To_YUYV_422_32f_Kernel"};
    static KernelCache sToYUYV32f_709{kModule422, "PixelFormatConvert_BGRA_4444_32f_To_YUYV_422_32f_709_Kernel"};
    auto const colour = [](int x, int y) {
        Pixel const p = TestPixel(x, y, true);
        return Colour{0.2 + 0.8 * TestPixel(x, y)[3], p[2], p[1], p[0]};
    };
    for (Case const& c : {Case{{mt::kPixelFormat_V216_422_16u, k601}, &sToV216},
                          Case{{mt::kPixelFormat_V216_422_16u_709, k709}, &sToV216_709},
                          Case{{mt::kPixelFormat_UYVY_422_32f, k601}, &sToUYVY32f},
                          Case{{mt::kPixelFormat_UYVY_422_32f_709, k709}, &sToUYVY32f_709},
                          Case{{mt::kPixelFormat_YUYV_422_32f, k601}, &sToYUYV32f},
                          Case{{mt::kPixelFormat_YUYV_422_32f_709, k709}, &sToYUYV32f_709}}) {
        SCOPED_TRACE(testing::Message() << c.mFormat.mFormat);
        constexpr int width = 13;
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, kHeight);
        std::vector<Pixel> const stored = FloatSource(source, colour);
        Image422 dest(mDevice, c.mFormat.mFormat, width, kHeight);
        {
            // Launch422 is called without Convert, so the access is taken here, and the inner
            // scope ends it before dest.Read().
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Launch422(mDevice, *c.mKernel, 2, source.Buffer(), source.RowBytes(), source.Format(),
                                dest.Buffer(), dest.RowBytes(), dest.Format(), width, kHeight, {}, {}),
                      0);
        }
        Layout422 const& layout = dest.Layout();
        Samples422 const expected = EncodedSamples(layout, dest.Columns(), width, kHeight, [&](int x, int y) {
            Pixel const p = stored[static_cast<size_t>(y * width + x)];
            Colour const h = HeldForCodes(layout, {p[3], p[2], p[1], p[0]});
            return EncodeCodes(layout, ToYPbPr(c.mFormat.mK, h), h.a, BuiltInGain(layout));
        });
        // Float layouts hold Y'PbPr values instead of codes. A slack of 1.0 would cover the full
        // luma range there, so they get 1e-5.
        EXPECT_TRUE(SamplesNear(dest.Read(), expected, layout.mScale == 0.0 ? 1e-5 : 1.0));
        EXPECT_TRUE(dest.PaddingIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Frameworks, Packed422Test, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
