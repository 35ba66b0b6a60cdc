/*
 * Converts packed RGB and 4:4:4 Y'CbCr images on a device and checks every pixel against formulas
 * evaluated on the host. The tests write known components, call Convert and hand ExpectPixels a
 * function that returns the expected components for a position. Those components are in the order
 * in which the destination stores them, so the lambdas often permute channels as well as compute
 * them. ColorRecordTest adds a shared 8-bit source and checks how a colour record, its absence and
 * its guid affect the result.
 */
#include "ConvertReference.h"

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

class Packed444Test : public DeviceTest {
protected:
    // Takes the size from the source, so both images need equal dimensions. The default guid is
    // null, under which one record never stands in for another; a test about reuse passes its own
    // guid.
    int Convert(DeviceImage const& inSrc, DeviceImage& ioDest, bool inFlip = false,
                boost::shared_ptr<ColorConvertParams> inParams = {}, qelcore::utility::Guid const& inGuid = {})
    {
        DeviceAccess const access(mDevice);
        return PixelFormatConvert(mDevice, inSrc.Buffer(), inSrc.RowBytes(), inSrc.Format(), ioDest.Buffer(),
                                  ioDest.RowBytes(), ioDest.Format(), inSrc.Width(), inSrc.Height(),
                                  mt::kRenderQuality_High, inFlip, {}, std::move(inParams), inGuid);
    }
};

// Width and height differ, so swapped coordinates show up, and both are odd. Vectors read back are
// indexed as y * kWidth + x.
constexpr int kWidth = 7;
constexpr int kHeight = 5;

// Every pixel within the tolerance of its reference, and the padding untouched.
void ExpectPixels(DeviceImage const& inImage, std::function<Pixel(int, int)> const& inExpected, double inTolerance)
{
    // Components arrive unscaled in the stored order of the image's format, so inExpected must
    // return codes for integer formats and plain values for float ones. The tolerance uses the
    // same unit: 1.0 is a single code in an integer image but the full nominal range in a float
    // one.
    std::vector<Pixel> const actual = ReadComponents(inImage);
    std::vector<Pixel> expected;
    for (int y = 0; y < inImage.Height(); ++y)
        for (int x = 0; x < inImage.Width(); ++x)
            expected.push_back(inExpected(x, y));
    EXPECT_TRUE(PixelsNear(actual, expected, inTolerance)) << inImage.Format();
    EXPECT_TRUE(inImage.PaddingIntact()) << inImage.Format();
}

Pixel BGRA(Colour const& inC) { return {inC.b, inC.g, inC.r, inC.a}; }

// A stored source pixel of the format, distinct per pixel: integers already quantised.
Pixel StoredRGB(mt::PixelFormat inFormat, int inX, int inY)
{
    // Depends on format and position alone, so a test can call it again to learn what it wrote
    // instead of keeping the values.
    return EncodeRGB(ModelOf(inFormat), TestColour(inX, inY));
}

// Six channel and alpha arrangements, each in 8-bit, 15-bit, float and linear float, 24 formats in
// all. What is specific to a format comes from ModelOf, so a format added here needs a model
// there.
constexpr mt::PixelFormat kHostRGBFormats[] = {
    mt::kPixelFormat_BGRA_4444_8u,         mt::kPixelFormat_BGRP_4444_8u,
    mt::kPixelFormat_BGRX_4444_8u,         mt::kPixelFormat_ARGB_4444_8u,
    mt::kPixelFormat_PRGB_4444_8u,         mt::kPixelFormat_XRGB_4444_8u,
    mt::kPixelFormat_BGRA_4444_15u,        mt::kPixelFormat_BGRP_4444_15u,
    mt::kPixelFormat_BGRX_4444_15u,        mt::kPixelFormat_ARGB_4444_15u,
    mt::kPixelFormat_PRGB_4444_15u,        mt::kPixelFormat_XRGB_4444_15u,
    mt::kPixelFormat_BGRA_4444_32f,        mt::kPixelFormat_BGRP_4444_32f,
    mt::kPixelFormat_BGRX_4444_32f,        mt::kPixelFormat_ARGB_4444_32f,
    mt::kPixelFormat_PRGB_4444_32f,        mt::kPixelFormat_XRGB_4444_32f,
    mt::kPixelFormat_BGRA_4444_32f_Linear, mt::kPixelFormat_BGRP_4444_32f_Linear,
    mt::kPixelFormat_BGRX_4444_32f_Linear, mt::kPixelFormat_ARGB_4444_32f_Linear,
    mt::kPixelFormat_PRGB_4444_32f_Linear, mt::kPixelFormat_XRGB_4444_32f_Linear};

TEST_P(Packed444Test, HostRGBFormatsToTheFloatPixel)
{
    for (mt::PixelFormat const format : kHostRGBFormats) {
        DeviceImage source(mDevice, format, kWidth, kHeight);
        WriteComponents(source, [&](int x, int y) { return StoredRGB(format, x, y); });
        // The reference decodes what the image returns and not what was written, so rounding on
        // storage affects both sides equally.
        std::vector<Pixel> const stored = ReadComponents(source);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << format;
        ExpectPixels(
            dest, [&](int x, int y) { return BGRA(DecodeRGB(ModelOf(format), stored[size_t(y * kWidth + x)])); }, 1e-4);
    }
}

TEST_P(Packed444Test, TheFloatPixelToHostRGBFormats)
{
    // Values beyond [0, 1] clamp in integer formats and pass float ones unchanged.
    auto const colour = [](int x, int y) {
        // Colour comes from the wide-range pixel but alpha from the plain one, lifted so that 0
        // becomes 0.2. Premultiplied formats would lose the colour at alpha 0.
        Pixel const p = TestPixel(x, y, true);
        return Colour{0.2 + 0.8 * TestPixel(x, y)[3], p[2], p[1], p[0]};
    };
    for (mt::PixelFormat const format : kHostRGBFormats) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        source.Upload([&](int x, int y) { return BGRA(colour(x, y)); });
        DeviceImage dest(mDevice, format, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << format;
        bool const integer = !mt::IsFloat(format);
        ExpectPixels(
            dest, [&](int x, int y) { return EncodeRGB(ModelOf(format), colour(x, y)); }, integer ? 1.0 : 1e-4);
    }
}

TEST_P(Packed444Test, PackedTenBitRGB)
{
    // The components are red, green, blue and the two spare bits. Within 7 x 5 pixels red reaches
    // 37 * 6 + 11 * 4 = 266, green stays between 849 and 1023 and blue reaches 38, so all fit ten
    // bits.
    DeviceImage packed(mDevice, mt::kPixelFormat_RGB_444_10u, kWidth, kHeight);
    WriteComponents(packed, [](int x, int y) {
        return Pixel{double(37 * x + 11 * y), double(1023 - 29 * x), double(5 * y + 3 * x), 0};
    });
    DeviceImage floats(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    ASSERT_EQ(Convert(packed, floats), 0);
    ExpectPixels(
        floats,
        [](int x, int y) {
            return Pixel{(5 * y + 3 * x) / 1023.0, (1023 - 29 * x) / 1023.0, (37 * x + 11 * y) / 1023.0, 1.0};
        },
        1e-5);

    // Without alpha of its own the colour is composited over black; the two low bits stay clear.
    floats.Upload([](int x, int y) { return BGRA(TestColour(x, y)); });
    DeviceImage back(mDevice, mt::kPixelFormat_RGB_444_10u, kWidth, kHeight);
    ASSERT_EQ(Convert(floats, back), 0);
    ExpectPixels(
        back,
        [](int x, int y) {
            // Alpha is applied before quantising: a channel of 0.5 at alpha 0.5 reaches Quantize
            // as 0.25 * 1023 = 255.75.
            Colour const c = TestColour(x, y);
            return Pixel{Quantize(c.r * c.a * 1023, 1023), Quantize(c.g * c.a * 1023, 1023),
                         Quantize(c.b * c.a * 1023, 1023), 0};
        },
        1.0);
}

TEST_P(Packed444Test, LibraryARGBFormats)
{
    struct Case {
        mt::PixelFormat mSrc, mDest;
    };
    for (Case const c : {Case{kPixelFormat_GPU_ARGB_4444_8u, mt::kPixelFormat_ARGB_4444_15u},
                         Case{mt::kPixelFormat_ARGB_4444_15u, kPixelFormat_GPU_ARGB_4444_8u},
                         Case{kPixelFormat_GPU_ARGB_4444_15u, mt::kPixelFormat_ARGB_4444_15u},
                         Case{kPixelFormat_GPU_ARGB_4444_8u, kPixelFormat_GPU_BGRA_4444_32f},
                         Case{kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_ARGB_4444_15u}}) {
        DeviceImage source(mDevice, c.mSrc, kWidth, kHeight);
        WriteComponents(source, [&](int x, int y) { return StoredRGB(c.mSrc, x, y); });
        std::vector<Pixel> const stored = ReadComponents(source);
        DeviceImage dest(mDevice, c.mDest, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << c.mSrc << " to " << c.mDest;
        ExpectPixels(
            dest,
            [&](int x, int y) {
                return EncodeRGB(ModelOf(c.mDest), DecodeRGB(ModelOf(c.mSrc), stored[size_t(y * kWidth + x)]));
            },
            mt::IsFloat(c.mDest) ? 1e-5 : 1.0);
    }
    // The module has no kernel between the library's 8-bit ARGB and the host's float ARGB.
    DeviceImage source(mDevice, kPixelFormat_GPU_ARGB_4444_8u, kWidth, kHeight);
    DeviceImage dest(mDevice, mt::kPixelFormat_ARGB_4444_32f, kWidth, kHeight);
    // The source is never filled, as the pair must be refused whatever it holds. The fill value at
    // the first pixel is the sign that nothing was written there.
    EXPECT_EQ(Convert(source, dest), kResult_NotImplemented);
    EXPECT_TRUE(dest.IsMarker(0, 0));
}

// 8-bit limited-range codes: Y 16 to 235, chroma 16 to 240, alpha kept high so that premultiplied colour
// stays in range.
Pixel StoredVUYA(int x, int y)
{
    // The elements are Y, Cb, Cr and alpha in this order; each caller permutes them for its
    // format. Alpha runs from 200 to 238 here, since 3 * 6 + 5 * 4 = 38 stays below the modulus of
    // 56.
    return {double(16 + (23 * x + 41 * y) % 225), double(16 + (31 * x + 17 * y) % 225),
            double(16 + (13 * x + 7 * y) % 220), double(200 + (3 * x + 5 * y) % 56)};
}

struct YUVCase {
    mt::PixelFormat mFormat;
    Coefficients mK;
};

// k601YCbCr_To_RGB32f keeps its printed -0.00153396 where 0.344136 / 224 is -0.00153632: up to 112 codes of
// chroma, scaled by up to 255 / 200, leave the green of Rec. 601 sources 3.5e-4 off the formula.
double DecodeTolerance(Coefficients const& inK) { return inK.kr == k601.kr ? 4e-4 : 1e-4; }

TEST_P(Packed444Test, EightBitYCbCrToTheFloatPixel)
{
    for (YUVCase const c :
         {YUVCase{mt::kPixelFormat_VUYA_4444_8u, k601}, YUVCase{mt::kPixelFormat_VUYP_4444_8u, k601},
          YUVCase{mt::kPixelFormat_VUYX_4444_8u, k601}, YUVCase{mt::kPixelFormat_VUYA_4444_8u_709, k709},
          YUVCase{mt::kPixelFormat_VUYP_4444_8u_709, k709}, YUVCase{mt::kPixelFormat_VUYX_4444_8u_709, k709}}) {
        DeviceImage source(mDevice, c.mFormat, kWidth, kHeight);
        WriteComponents(source, [](int x, int y) {
            Pixel const p = StoredVUYA(x, y);
            return Pixel{p[2], p[1], p[0], p[3]}; // V, U, Y, A
        });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << c.mFormat;
        // The number steers the references from here on: 1 keeps colour independent of alpha, 2
        // has it premultiplied, and 3 ignores the stored alpha.
        int const alpha = static_cast<int>(mt::AlphaLayout(c.mFormat));
        ExpectPixels(
            dest,
            [&](int x, int y) {
                Pixel const p = StoredVUYA(x, y);
                // Division by alpha follows the removal of the offsets, which are not
                // premultiplied themselves. At alpha 200 the scale is 1.275, so a luma code of 116
                // gives 100 / 219 * 1.275 = 0.582.
                double const scale = alpha == 2 ? 255.0 / p[3] : 1.0;
                YPbPr const v{(p[0] - 16) / 219 * scale, (p[1] - 128) / 224 * scale, (p[2] - 128) / 224 * scale};
                return BGRA(FromYPbPr(c.mK, alpha == 3 ? 1.0 : p[3] / 255, v));
            },
            DecodeTolerance(c.mK));
    }
}

TEST_P(Packed444Test, TheFloatPixelToEightBitYCbCr)
{
    auto const colour = [](int x, int y) {
        Pixel const p = TestPixel(x, y, true);
        return Colour{0.2 + 0.8 * TestPixel(x, y)[3], p[2], p[1], p[0]};
    };
    for (YUVCase const c :
         {YUVCase{mt::kPixelFormat_VUYA_4444_8u, k601}, YUVCase{mt::kPixelFormat_VUYP_4444_8u, k601},
          YUVCase{mt::kPixelFormat_VUYX_4444_8u, k601}, YUVCase{mt::kPixelFormat_VUYA_4444_8u_709, k709},
          YUVCase{mt::kPixelFormat_VUYP_4444_8u_709, k709}, YUVCase{mt::kPixelFormat_VUYX_4444_8u_709, k709}}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        source.Upload([&](int x, int y) { return BGRA(colour(x, y)); });
        DeviceImage dest(mDevice, c.mFormat, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << c.mFormat;
        int const alpha = static_cast<int>(mt::AlphaLayout(c.mFormat));
        ExpectPixels(
            dest,
            [&](int x, int y) {
                // Inputs are held to [-5/73, 238/219] so that luma stays on codes 1 to 254.
                auto const held = [](double v) { return std::clamp(v, -5.0 / 73, 238.0 / 219); };
                Colour const in = colour(x, y);
                // Alpha is held as well. The limits map to 16 - 219 * 5 / 73 = 1 and 16 + 238 =
                // 254, and because the luma weights sum to 1, luma cannot leave the range of its
                // channels.
                Colour const h{held(in.a), held(in.r), held(in.g), held(in.b)};
                YPbPr const v = ToYPbPr(c.mK, h);
                // Layouts 2 and 3 both multiply by alpha. For 3 this composites over black, since
                // no alpha is stored by which to undo it.
                double const n = alpha == 1 ? 1.0 : h.a;
                // The offsets are added after the multiplication, so a fully transparent pixel
                // lands on luma 16 and chroma 128, not on 0.
                return Pixel{Quantize(128 + 224 * v.pr * n, 255), Quantize(128 + 224 * v.pb * n, 255),
                             Quantize(16 + 219 * v.y * n, 255), alpha == 3 ? 255.0 : Quantize(255 * h.a, 255)};
            },
            1.0);
    }
}

TEST_P(Packed444Test, FloatYPbPrBothWays)
{
    for (YUVCase const c :
         {YUVCase{mt::kPixelFormat_VUYA_4444_32f, k601}, YUVCase{mt::kPixelFormat_VUYP_4444_32f, k601},
          YUVCase{mt::kPixelFormat_VUYX_4444_32f_709, k709}}) {
        int const alpha = static_cast<int>(mt::AlphaLayout(c.mFormat));
        DeviceImage floats(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        floats.Upload([](int x, int y) { return BGRA(TestColour(x, y)); });
        DeviceImage yuv(mDevice, c.mFormat, kWidth, kHeight);
        // The second half converts this result back, so a failure here has to end the test.
        ASSERT_EQ(Convert(floats, yuv), 0) << c.mFormat;
        ExpectPixels(
            yuv,
            [&](int x, int y) {
                Colour const in = TestColour(x, y);
                YPbPr const v = ToYPbPr(c.mK, in);
                double const n = alpha == 1 ? 1.0 : in.a;
                // The stored order is Pr, Pb, Y', alpha. Float samples carry neither offset nor
                // code scale.
                return Pixel{v.pr * n, v.pb * n, v.y * n, alpha == 3 ? 1.0 : in.a};
            },
            1e-4);

        DeviceImage back(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(yuv, back), 0) << c.mFormat;
        ExpectPixels(
            back,
            [&](int x, int y) {
                Colour const in = TestColour(x, y);
                // Layout 1 returns the original colour as it is, layout 2 by dividing by alpha.
                // Layout 3 has lost alpha, so a channel of 0.8 at alpha 0.5 comes back as 0.4 at
                // alpha 1.
                return BGRA(alpha == 3 ? Colour{1.0, in.r * in.a, in.g * in.a, in.b * in.a} : in);
            },
            1e-4);
    }
}

TEST_P(Packed444Test, AlphaFirstYCbCrSources)
{
    auto const words = [](int x, int y) {
        Pixel const p = StoredVUYA(x, y);
        // Multiplying by 257 maps 255 to 65535, so alpha 200 becomes 51400 and still reads as 200
        // / 255. The other codes move to the upper byte, while x and y fill the low bytes of Y and
        // Cb so that these bits take part.
        return Pixel{p[3] * 257, p[0] * 256 + x, p[1] * 256 + y, p[2] * 256}; // A, Y, Cb, Cr
    };
    for (mt::PixelFormat const format : {kPixelFormat_GPU_AVYU_4444_16u, kPixelFormat_GPU_XVYU_4444_16u}) {
        DeviceImage source(mDevice, format, kWidth, kHeight);
        WriteComponents(source, words);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << format;
        bool const ignored = mt::AlphaLayout(format) == 3;
        // Deeper codes reach float through the 8-bit scale: colour is 65280 / 65535 of the formula's.
        ExpectPixels(
            dest,
            [&](int x, int y) {
                Pixel const w = words(x, y);
                // 65280 is 255 * 256. Luma 235 * 256 = 60160 gives (60160 - 4096) / 56064 = 1 by
                // the formula and 0.9961 after this factor. Alpha is left out of it and divides by
                // 65535 directly.
                double const keep = 65280.0 / 65535;
                YPbPr const v{(w[1] - 4096) / (219 * 256.0) * keep, (w[2] - 32768) / (224 * 256.0) * keep,
                              (w[3] - 32768) / (224 * 256.0) * keep};
                return BGRA(FromYPbPr(k601, ignored ? 1.0 : w[0] / 65535, v));
            },
            4e-4);
    }
    for (YUVCase const c :
         {YUVCase{kPixelFormat_GPU_AVYU_4444_601_8u, k601}, YUVCase{kPixelFormat_GPU_XVYU_4444_709_8u, k709}}) {
        DeviceImage source(mDevice, c.mFormat, kWidth, kHeight);
        WriteComponents(source, [](int x, int y) {
            Pixel const p = StoredVUYA(x, y);
            return Pixel{p[3], p[0], p[1], p[2]};
        });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << c.mFormat;
        bool const ignored = mt::AlphaLayout(c.mFormat) == 3;
        ExpectPixels(
            dest,
            [&](int x, int y) {
                Pixel const p = StoredVUYA(x, y);
                YPbPr const v{(p[0] - 16) / 219, (p[1] - 128) / 224, (p[2] - 128) / 224};
                return BGRA(FromYPbPr(c.mK, ignored ? 1.0 : p[3] / 255, v));
            },
            DecodeTolerance(c.mK));
    }
}

TEST_P(Packed444Test, HDROutputsWithoutARecordQuantizeAsRead)
{
    auto const value = [](int x, int y) { return TestPixel(x, y, true); };
    // A code is floor(mFoot + mRound + mScale * input) * mShift. An input of 0.5 gives 2048 in the
    // PQ case and floor(2047.5) = 2047 in 12-bit HLG; a shift of 16 puts 12 bits at the top of a
    // 16-bit word, 2048 * 16 = 32768.
    struct Case {
        mt::PixelFormat mFormat;
        double mFoot, mScale, mRound, mShift;
    };
    // PQ rounds and holds its codes to 16..4079 (inputs outside [0, 1] included); HLG clamps the input to
    // [0, 1] and truncates.
    for (Case const c :
         {Case{kPixelFormat_RGB_444_12u_PQ_2020, 16, 4063, 0.5, 16},
          Case{kPixelFormat_RGB_444_12u_HLG, 16, 4063, 0, 16}, Case{kPixelFormat_RGB_444_10u_HLG, 4, 1015, 0, 1}}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        source.Upload(value);
        DeviceImage dest(mDevice, c.mFormat, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << c.mFormat;
        // Rounding tells the two paths apart, so an HLG case with a nonzero mRound would be
        // checked by the PQ rules.
        bool const pq = c.mRound != 0;
        ExpectPixels(
            dest,
            [&](int x, int y) {
                Pixel const p = value(x, y);
                auto const code = [&](double v) {
                    // An input of 1.2 overshoots to 4892 in PQ and is then held to 4079. HLG
                    // limits the input to 1 first and arrives at 16 + 4063 = 4079 without a clamp
                    // on the code.
                    double const input = pq ? v : std::clamp(v, 0.0, 1.0);
                    double const raw = std::floor(c.mFoot + c.mRound + c.mScale * input);
                    return (pq ? std::clamp(raw, 16.0, 4079.0) : raw) * c.mShift;
                };
                // The source alpha plays no part: the colour is not composited, and the fourth
                // component is 0.
                return Pixel{code(p[2]), code(p[1]), code(p[0]), 0};
            },
            c.mShift);
    }
}

TEST_P(Packed444Test, LinearLibrarySourcesAndHalfFloats)
{
    for (mt::PixelFormat const format :
         {kPixelFormat_GPU_BGRX_4444_16f_Linear, kPixelFormat_GPU_BGRX_4444_32f_Linear}) {
        DeviceImage source(mDevice, format, kWidth, kHeight);
        source.Upload([](int x, int y) { return BGRA(TestColour(x, y)); });
        std::vector<Pixel> const stored = source.Download();
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(source, dest), 0) << format;
        ExpectPixels(
            dest,
            [&](int x, int y) {
                Pixel const p = stored[size_t(y * kWidth + x)];
                // A plain power curve with the sign carried around it: 0.5 becomes about 0.749.
                // The X formats have no alpha, so it reads as 1.
                return Pixel{SignedPow(p[0], 1 / 2.4), SignedPow(p[1], 1 / 2.4), SignedPow(p[2], 1 / 2.4), 1.0};
            },
            1e-4);
    }
    // Between the library's float formats the pixel is copied, widened or narrowed toward zero.
    DeviceImage halves(mDevice, kPixelFormat_GPU_BGRA_4444_16f, kWidth, kHeight);
    halves.Upload([](int x, int y) { return TestPixel(x, y, true); });
    std::vector<Pixel> const stored = halves.Download();
    DeviceImage floats(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    ASSERT_EQ(Convert(halves, floats), 0);
    // A float represents every half exactly, hence the tolerance of 0.
    ExpectPixels(
        floats, [&](int x, int y) { return stored[size_t(y * kWidth + x)]; }, 0.0);
    floats.Upload([](int x, int y) { return TestPixel(x, y, true); });
    DeviceImage narrowed(mDevice, kPixelFormat_GPU_BGRX_4444_16f, kWidth, kHeight);
    ASSERT_EQ(Convert(floats, narrowed), 0);
    ExpectPixels(
        narrowed,
        [&](int x, int y) {
            // Each value passes through float first, because that is what the source image holds.
            // The fourth channel is carried over too, although the destination is an X format; the
            // linear sources above read it as 1.
            Pixel p = TestPixel(x, y, true);
            for (double& v : p)
                v = StoredTowardZero(kPixelFormat_GPU_BGRX_4444_16f, static_cast<float>(v));
            return p;
        },
        0.0);
}

TEST_P(Packed444Test, FlipWritesSourceRowsUpsideDown)
{
    DeviceImage source(mDevice, mt::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
    WriteComponents(source, [](int x, int y) { return StoredRGB(mt::kPixelFormat_BGRA_4444_8u, x, y); });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    ASSERT_EQ(Convert(source, dest, true), 0);
    ExpectPixels(
        dest,
        [](int x, int y) {
            // Row 0 of the result comes from source row 4, and row 2 stays in place. Blue, green,
            // red and alpha keep their order, so division by 255 is all that remains.
            Pixel const p = StoredRGB(mt::kPixelFormat_BGRA_4444_8u, x, kHeight - 1 - y);
            return Pixel{p[0] / 255, p[1] / 255, p[2] / 255, p[3] / 255};
        },
        1e-6);
}

// ---- the colour record ----

void SetIdentity(float (&outMatrix)[16])
{
    // Elements 0, 4 and 8 are the diagonal of a 3x3 matrix packed without row padding; a 4x4 one
    // would have 0, 5 and 10.
    std::fill(std::begin(outMatrix), std::end(outMatrix), 0.0f);
    outMatrix[0] = outMatrix[4] = outMatrix[8] = 1.0f;
}

constexpr double kMix[3][3] = {{0.5, 0.25, 0.0}, {0.0, 1.0, 0.0}, {0.1, 0.0, 0.9}};

// 8-bit codes scaled to [0, 1], a 2.2 display curve to linear light, a mixing matrix in linear light
// scaled by inGain, and the curve back.
boost::shared_ptr<ColorConvertParams> GammaMixRecord(float inGain)
{
    auto params = boost::make_shared<ColorConvertParams>();
    // Leaves every field not named below at 0, so it must precede the assignments.
    std::memset(params.get(), 0, sizeof(ColorConvertParams));
    params->mValid = kConverterValid_Valid;
    params->mConversionToRGBLinearReqd = kBoolType_True;
    params->mConversionFromRGBLinearReqd = kBoolType_True;
    for (LinearConversionParams* side : {&params->mConvertToRGBLinearParams, &params->mConvertFromRGBLinearParams}) {
        SetIdentity(side->mConversionMat);
        SetIdentity(side->mLMSRGBMat);
        // These bring 8-bit codes to [0, 1]. Where the same record meets a float source already in
        // that range, the reference has no second division by 255.
        side->mScaleFactors = {1 / 255.0f, 1 / 255.0f, 1 / 255.0f};
        side->mTaggedColorSpace.mTransferCharacteristic = kTransferCharacteristic_PureGamma;
        side->mTaggedColorSpace.mVideoColorimetry = kVideoColorimetry_DisplayReferred;
        side->mGamma = 2.2f;
    }
    // Row is i / 3 and column i % 3, so element 5 is row 1, column 2. The gain acts on linear
    // light: 0.5 dims the displayed value by 0.5^(1 / 2.2), about 0.73, and not by half.
    for (int i = 0; i < 9; ++i)
        params->mRGBToRGBGraphicsWhiteScaledMat[i] = static_cast<float>(kMix[i / 3][i % 3] * inGain);
    return params;
}

Pixel MixedReference(Pixel const& inStored, double inGain)
{
    // Stored pixels start with blue, so the indices run backwards to give red first. Plain
    // std::pow will do, as codes are never negative. Alpha bypasses both curve and matrix.
    double const rgb[3] = {std::pow(inStored[2] / 255, 2.2), std::pow(inStored[1] / 255, 2.2),
                           std::pow(inStored[0] / 255, 2.2)};
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = SignedPow(inGain * (kMix[i][0] * rgb[0] + kMix[i][1] * rgb[1] + kMix[i][2] * rgb[2]), 1 / 2.2);
    return {out[2], out[1], out[0], inStored[3] / 255};
}

class ColorRecordTest : public Packed444Test {
protected:
    void SetUp() override
    {
        // The base SetUp must run before mDevice is used. Members are constructed earlier than
        // that, so the image waits in an optional.
        Packed444Test::SetUp();
        mSource.emplace(mDevice, mt::kPixelFormat_BGRA_4444_8u, kWidth, kHeight);
        WriteComponents(*mSource, [](int x, int y) { return StoredRGB(mt::kPixelFormat_BGRA_4444_8u, x, y); });
    }

    // inGain counts only if inMixed is true; otherwise the built-in result, codes / 255, is
    // expected. The ASSERT_EQ inside returns from this helper alone, so a test goes on to its next
    // call.
    void ExpectConverted(boost::shared_ptr<ColorConvertParams> inParams, qelcore::utility::Guid const& inGuid,
                         double inGain, bool inMixed)
    {
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
        ASSERT_EQ(Convert(*mSource, dest, false, std::move(inParams), inGuid), 0);
        ExpectPixels(
            dest,
            [&](int x, int y) {
                Pixel const p = StoredRGB(mt::kPixelFormat_BGRA_4444_8u, x, y);
                return inMixed ? MixedReference(p, inGain) : Pixel{p[0] / 255, p[1] / 255, p[2] / 255, p[3] / 255};
            },
            1e-4);
    }

    std::optional<DeviceImage> mSource;
};

TEST_P(ColorRecordTest, AValidRecordReplacesTheBuiltInConversion)
{
    ExpectConverted(GammaMixRecord(1.0f), qelcore::utility::Guid::CreateUnique(), 1.0, true);
}

// Equal formats are converted, not copied, when a valid record comes with them.
TEST_P(ColorRecordTest, EqualFormatsWithAValidRecordAreConverted)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    source.Upload([](int x, int y) {
        Pixel p = StoredRGB(mt::kPixelFormat_BGRA_4444_8u, x, y);
        // Division by 255 before the upload gives the curve the same inputs as the 8-bit source,
        // so MixedReference serves for both.
        for (double& v : p)
            v /= 255;
        return p;
    });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight);
    ASSERT_EQ(Convert(source, dest, false, GammaMixRecord(1.0f), qelcore::utility::Guid::CreateUnique()), 0);
    ExpectPixels(
        dest, [](int x, int y) { return MixedReference(StoredRGB(mt::kPixelFormat_BGRA_4444_8u, x, y), 1.0); }, 1e-4);
}

TEST_P(ColorRecordTest, ACallWithoutARecordNeverGetsTheRecordOfTheSameGuid)
{
    qelcore::utility::Guid const guid = qelcore::utility::Guid::CreateUnique();
    // The order matters. The first call presents the record under the guid; if the second found it
    // again by that guid, it would return mixed colours in place of codes / 255. The third shows
    // that a call without a record does not spoil the guid for later ones.
    ExpectConverted(GammaMixRecord(1.0f), guid, 1.0, true);
    ExpectConverted({}, guid, 1.0, false);
    ExpectConverted(GammaMixRecord(1.0f), guid, 1.0, true);
}

TEST_P(ColorRecordTest, ANullGuidUploadsEveryRecord)
{
    // The records differ in gain alone. Reusing the first for the second call would leave the
    // result about 1.37 times too bright.
    ExpectConverted(GammaMixRecord(1.0f), {}, 1.0, true);
    ExpectConverted(GammaMixRecord(0.5f), {}, 0.5, true);
}

INSTANTIATE_TEST_SUITE_P(Frameworks, Packed444Test, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);
// The derived fixture forms a suite of its own, so the line above does not cover it; without this
// one its tests would run for no framework.
INSTANTIATE_TEST_SUITE_P(Frameworks, ColorRecordTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
