// The checked-in expected results of the pixel-format conversion check, held to plain double-precision
// models of each conversion, so that the file cannot freeze a converter's fault. Each converted image is
// modelled from the image it was converted from, as the file holds it. Integer codes must match exactly,
// except where the model lies so close to a rounding boundary that the kernels' single precision (and,
// for Y'CbCr, their printed matrices) may land on either side.

#include "checks/harness/ConvertCheckResults.h"
#include "checks/harness/SourceSwatches.h"

#include "core/formats/CustomPixelFormats.h"

#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace KR::Test {
namespace {

namespace media = qelmediatypes;

using Pixel = std::array<double, 4>; // components in memory order

struct Coefficients {
    double kr, kb;
};
constexpr Coefficients k601{0.299, 0.114};
constexpr Coefficients k709{0.2126, 0.0722};

struct Colour {
    double a, r, g, b;
};
struct YPbPr {
    double y, pb, pr;
};

YPbPr ToYPbPr(Coefficients const& inK, Colour const& inC)
{
    double const y = inK.kr * inC.r + (1 - inK.kr - inK.kb) * inC.g + inK.kb * inC.b;
    return {y, (inC.b - y) / (2 * (1 - inK.kb)), (inC.r - y) / (2 * (1 - inK.kr))};
}

Colour FromYPbPr(Coefficients const& inK, double inAlpha, YPbPr const& inV)
{
    double const r = inV.y + 2 * (1 - inK.kr) * inV.pr;
    double const b = inV.y + 2 * (1 - inK.kb) * inV.pb;
    return {inAlpha, r, (inV.y - inK.kr * r - inK.kb * b) / (1 - inK.kr - inK.kb), b};
}

Pixel BGRA(Colour const& inC) { return {inC.b, inC.g, inC.r, inC.a}; }
Colour FromBGRA(Pixel const& inP) { return {inP[3], inP[2], inP[1], inP[0]}; }

double SignedPower(double inValue, double inExponent)
{
    return inValue < 0 ? -std::pow(-inValue, inExponent) : std::pow(inValue, inExponent);
}

Coefficients MatrixOf(media::PixelFormat inFormat) { return media::ColorMatrix(inFormat) == 1 ? k709 : k601; }
int AlphaOf(media::PixelFormat inFormat) { return static_cast<int>(media::AlphaLayout(inFormat)); }
bool AlphaFirst(media::PixelFormat inFormat)
{
    return (inFormat.mProperties & media::properties::kIsReversedOrder) != 0;
}

// ---- the file ----

ImageMap const& CheckedInResults()
{
    static ImageMap const sImages = [] {
        std::filesystem::path const file = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                                           "src" / "checks" / "results" / "TestPixelFormatConvertVectors.csv";
        // The file names the library's own formats, which the host learns when the library starts.
        RegisterCustomPixelFormats();
        ImageMap images;
        EXPECT_TRUE(LoadImagesCSV(images, qelcore::string::UTF8to16(file.string()))) << file;
        return images;
    }();
    return sImages;
}

// The components of row inRow of plane inPlane, read as their stored type, as doubles.
std::vector<double> RowOf(Image const& inImage, int inPlane, int inRow)
{
    GroupInfo const info(inImage.mFormat);
    auto const* at = static_cast<u8 const*>(inImage.mBuffer.get());
    for (int p = 0; p < inPlane; ++p)
        at += info.BytesPerPlane(inImage.mWidth, inImage.mHeight, p);
    at += static_cast<ptrdiff_t>(inRow) * info.BytesPerRow(inImage.mWidth, inPlane);
    std::vector<double> values;
    for (int i = 0; i < info.ComponentsPerWidth(inImage.mWidth, inPlane); ++i) {
        if (media::IsFloat(inImage.mFormat)) {
            float value;
            std::memcpy(&value, at + 4 * i, 4);
            values.push_back(value);
        } else if (info.BytesPerComponent() == 2) {
            u16 value;
            std::memcpy(&value, at + 2 * i, 2);
            values.push_back(value);
        } else {
            values.push_back(at[i]);
        }
    }
    return values;
}

Pixel PixelOf(Image const& inImage, int x, int y)
{
    std::vector<double> const row = RowOf(inImage, 0, y);
    auto const at = static_cast<size_t>(4 * x);
    return {row[at], row[at + 1], row[at + 2], row[at + 3]};
}

// A stored value against its model: floats within inTolerance (relative beyond magnitude 1); integer
// codes, modelled before rounding, equal to the rounded model unless it lies within inTieWindow of a
// half, where either neighbour passes.
struct Expectation {
    double mTolerance = 1e-5;
    double mTieWindow = 1e-3;
};

::testing::AssertionResult Matches(Image const& inImage, std::vector<std::vector<double>> const& inModel,
                                   Expectation const& inExpectation)
{
    bool const isFloat = media::IsFloat(inImage.mFormat);
    for (int y = 0; y < inImage.mHeight; ++y) {
        std::vector<double> const stored = RowOf(inImage, 0, y);
        auto const& model = inModel[static_cast<size_t>(y)];
        if (stored.size() != model.size())
            return ::testing::AssertionFailure() << inImage.mKey << " row " << y << " has " << stored.size();
        for (size_t i = 0; i < stored.size(); ++i) {
            double const m = model[i];
            bool ok = false;
            if (isFloat) {
                ok = std::fabs(stored[i] - m) <= inExpectation.mTolerance * std::max(1.0, std::fabs(m));
            } else {
                double const rounded = std::floor(m + 0.5);
                double const fraction = m + 0.5 - rounded;
                bool const tie = fraction < inExpectation.mTieWindow || fraction > 1 - inExpectation.mTieWindow;
                ok = stored[i] == rounded || (tie && std::fabs(stored[i] - rounded) <= 1);
            }
            if (!ok)
                return ::testing::AssertionFailure() << inImage.mKey << " (" << inImage.mFormat << ") row " << y
                                                     << " component " << i << ": " << stored[i] << ", model " << m;
        }
    }
    return ::testing::AssertionSuccess();
}

using PixelModel = std::function<Pixel(int x, int y)>;

std::vector<std::vector<double>> ModelRows(int inWidth, int inHeight, PixelModel const& inPixel)
{
    std::vector<std::vector<double>> rows(static_cast<size_t>(inHeight));
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (double const c : inPixel(x, y))
                rows[static_cast<size_t>(y)].push_back(c);
    return rows;
}

Image const* Find(std::string const& inKey)
{
    auto const it = CheckedInResults().find(inKey);
    return it == CheckedInResults().end() ? nullptr : &it->second;
}

// The pair of images of a two-way format: converted into it from the reference, and back.
struct RoundTrip {
    Image const* mSwatch;
    Image const* mTo;
    Image const* mBack;
};

RoundTrip RoundTripOf(media::PixelFormat inFormat)
{
    return {Find("@CDA-@CDA"), Find(MakeResultKey(inFormat, kPixelFormat_GPU_BGRA_4444_32f)),
            Find(MakeResultKey(kPixelFormat_GPU_BGRA_4444_32f, inFormat))};
}

#define KR_ASSERT_ROUND_TRIP(inTrip, inFormat)                                                                         \
    ASSERT_TRUE((inTrip).mSwatch && (inTrip).mTo && (inTrip).mBack) << (inFormat);                                     \
    ASSERT_EQ((inTrip).mTo->mFormat, (inFormat));                                                                      \
    ASSERT_TRUE((inTrip).mTo->mBuffer && (inTrip).mBack->mBuffer)

// Six base colours as they are, halved, greys from -0.2 to 1.2, scaled to video range, and moved up and
// down by 0.5, alpha with them.
Pixel ReferenceSwatchPixel(int x, int y)
{
    Pixel const base[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
    double const greys[6] = {-0.2, 0.0, 0.3, 0.7, 1.0, 1.2};
    if (y == 2)
        return {greys[x], greys[x], greys[x], 1};
    Pixel p = base[x];
    for (double& c : p) {
        if (y == 1)
            c *= 0.50196081399917603;
        else if (y == 3)
            c = c * 1.1643835306167603 - 0.07305935770273209;
        else if (y == 4)
            c += 0.5;
        else if (y == 5)
            c -= 0.5;
    }
    return p;
}

TEST(ConvertResultsFile, HoldsTheReferenceSwatch)
{
    Image const* const swatch = Find("@CDA-@CDA");
    ASSERT_TRUE(swatch && swatch->mBuffer);
    ASSERT_EQ(swatch->mWidth, 6);
    ASSERT_EQ(swatch->mHeight, 6);
    EXPECT_TRUE(Matches(*swatch, ModelRows(6, 6, ReferenceSwatchPixel), {1e-6, 0}));
}

// ---- packed RGB: 8 bits (255), 15 bits (32768) or float; straight, premultiplied or ignored alpha ----

struct RGBModel {
    double mScale;
    bool mAlphaFirst;
    int mAlpha;
    bool mLinear;
};

RGBModel RGBModelOf(media::PixelFormat inFormat)
{
    double const scale = media::IsFloat(inFormat) ? 1.0 : (media::DepthCode(inFormat) == 2 ? 32768.0 : 255.0);
    return {scale, AlphaFirst(inFormat), AlphaOf(inFormat), (inFormat.mProperties & media::properties::kIsLinear) != 0};
}

// A straight colour to stored values before rounding: linear light, alpha applied unless straight.
Pixel EncodeRGB(RGBModel const& inModel, Colour c)
{
    if (inModel.mLinear)
        c = {c.a, SignedPower(c.r, 2.4), SignedPower(c.g, 2.4), SignedPower(c.b, 2.4)};
    if (inModel.mAlpha != 1)
        c = {inModel.mAlpha == 2 ? c.a : 1.0, c.r * c.a, c.g * c.a, c.b * c.a};
    Pixel p = inModel.mAlphaFirst ? Pixel{c.a, c.r, c.g, c.b} : Pixel{c.b, c.g, c.r, c.a};
    for (double& v : p)
        v = inModel.mScale == 1.0 ? v : std::clamp(v * inModel.mScale, 0.0, inModel.mScale);
    return p;
}

Colour DecodeRGB(RGBModel const& inModel, Pixel const& inStored)
{
    Colour c = inModel.mAlphaFirst ? Colour{inStored[0], inStored[1], inStored[2], inStored[3]}
                                   : Colour{inStored[3], inStored[2], inStored[1], inStored[0]};
    double const s = inModel.mScale;
    c = {c.a / s, c.r / s, c.g / s, c.b / s};
    if (inModel.mAlpha == 2)
        c = c.a <= 0.000008 ? Colour{0, 0, 0, 0} : Colour{c.a, c.r / c.a, c.g / c.a, c.b / c.a};
    else if (inModel.mAlpha != 1)
        c.a = 1.0;
    if (inModel.mLinear)
        c = {c.a, SignedPower(c.r, 1 / 2.4), SignedPower(c.g, 1 / 2.4), SignedPower(c.b, 1 / 2.4)};
    return c;
}

TEST(ConvertResultsFile, PackedRGBMatchesItsModelBothWays)
{
    for (FormatParameter const& format : kRoundTripFormats) {
        media::PixelFormat const f = *format.mFormat;
        if (media::IsYUV(f))
            continue;
        RoundTrip const trip = RoundTripOf(f);
        KR_ASSERT_ROUND_TRIP(trip, f);
        RGBModel const model = RGBModelOf(f);
        EXPECT_TRUE(Matches(
            *trip.mTo,
            ModelRows(6, 6, [&](int x, int y) { return EncodeRGB(model, FromBGRA(PixelOf(*trip.mSwatch, x, y))); }),
            {}))
            << format.mName;
        EXPECT_TRUE(Matches(
            *trip.mBack,
            ModelRows(6, 6, [&](int x, int y) { return BGRA(DecodeRGB(model, PixelOf(*trip.mTo, x, y))); }), {}))
            << format.mName;
    }
}

// ---- packed Y'CbCr 4:4:4, stored V, U, Y, A ----

// 8-bit codes hold their inputs to [-5/73, 238/219] so that luma stays on codes 1 to 254; colour is
// premultiplied unless alpha is straight; floats store Y'PbPr as they are.
Pixel EncodeVUYA(media::PixelFormat inFormat, Colour const& inC)
{
    int const alpha = AlphaOf(inFormat);
    if (media::IsFloat(inFormat)) {
        YPbPr const v = ToYPbPr(MatrixOf(inFormat), inC);
        double const n = alpha == 1 ? 1.0 : inC.a;
        return {v.pr * n, v.pb * n, v.y * n, alpha == 3 ? 1.0 : inC.a};
    }
    auto const held = [](double v) { return std::clamp(v, -5.0 / 73, 238.0 / 219); };
    Colour const h{held(inC.a), held(inC.r), held(inC.g), held(inC.b)};
    YPbPr const v = ToYPbPr(MatrixOf(inFormat), h);
    double const n = alpha == 1 ? 1.0 : h.a;
    auto const code = [](double inValue) { return std::clamp(inValue, 0.0, 255.0); };
    return {code(128 + 224 * v.pr * n), code(128 + 224 * v.pb * n), code(16 + 219 * v.y * n),
            alpha == 3 ? 255.0 : code(255 * h.a)};
}

Colour DecodeVUYA(media::PixelFormat inFormat, Pixel const& inStored)
{
    int const alpha = AlphaOf(inFormat);
    bool const isFloat = media::IsFloat(inFormat);
    double const a = isFloat ? inStored[3] : inStored[3] / 255;
    double const scale = alpha == 2 ? 1 / a : 1.0;
    YPbPr const v = isFloat ? YPbPr{inStored[2] * scale, inStored[1] * scale, inStored[0] * scale}
                            : YPbPr{(inStored[2] - 16) / 219 * scale, (inStored[1] - 128) / 224 * scale,
                                    (inStored[0] - 128) / 224 * scale};
    return FromYPbPr(MatrixOf(inFormat), alpha == 3 ? 1.0 : a, v);
}

TEST(ConvertResultsFile, PackedYCbCr444MatchesItsModelBothWays)
{
    for (FormatParameter const& format : kRoundTripFormats) {
        media::PixelFormat const f = *format.mFormat;
        if (!media::IsYUV(f) || media::SamplingLayout(f) != 0)
            continue;
        RoundTrip const trip = RoundTripOf(f);
        KR_ASSERT_ROUND_TRIP(trip, f);
        // The kernels' Rec. 601 decoding matrix is printed to six digits: up to 4e-4 off the formula.
        Expectation const decode{MatrixOf(f).kr == k601.kr ? 4e-4 : 1e-4, 0};
        EXPECT_TRUE(Matches(
            *trip.mTo,
            ModelRows(6, 6, [&](int x, int y) { return EncodeVUYA(f, FromBGRA(PixelOf(*trip.mSwatch, x, y))); }),
            {1e-4, 0.15}))
            << format.mName;
        EXPECT_TRUE(Matches(
            *trip.mBack, ModelRows(6, 6, [&](int x, int y) { return BGRA(DecodeVUYA(f, PixelOf(*trip.mTo, x, y))); }),
            decode))
            << format.mName;
    }
}

// ---- packed 4:2:2: a chroma pair per two pixels ----

struct Samples422 {
    std::vector<std::vector<double>> mY, mCb, mCr; // per row: 6 luma, 3 of each chroma
};

bool LumaFirst(media::PixelFormat inFormat) { return AlphaFirst(inFormat); }

Samples422 SamplesOf(Image const& inImage)
{
    Samples422 samples;
    bool const lumaFirst = LumaFirst(inImage.mFormat);
    for (int y = 0; y < inImage.mHeight; ++y) {
        std::vector<double> const row = RowOf(inImage, 0, y);
        std::vector<double> luma, cb, cr;
        for (size_t k = 0; k + 3 < row.size(); k += 4) {
            Pixel const unit{row[k], row[k + 1], row[k + 2], row[k + 3]};
            luma.push_back(lumaFirst ? unit[0] : unit[1]);
            luma.push_back(lumaFirst ? unit[2] : unit[3]);
            cb.push_back(lumaFirst ? unit[1] : unit[0]);
            cr.push_back(lumaFirst ? unit[3] : unit[2]);
        }
        samples.mY.push_back(luma);
        samples.mCb.push_back(cb);
        samples.mCr.push_back(cr);
    }
    return samples;
}

// Pixel x of a row: its pair's chroma, or for an odd pixel with a pixel after it the mean of its pair's
// and the next pair's. 8-bit codes less their offsets; floats are Y'PbPr.
Colour Decode422(media::PixelFormat inFormat, Samples422 const& inSamples, int x, int y, int inWidth)
{
    auto const& row = [&](auto const& inPlane) { return inPlane[static_cast<size_t>(y)]; };
    auto const k = static_cast<size_t>(x / 2);
    double cb = row(inSamples.mCb)[k];
    double cr = row(inSamples.mCr)[k];
    if (x % 2 == 1 && x + 1 < inWidth) {
        cb = (cb + row(inSamples.mCb)[k + 1]) / 2;
        cr = (cr + row(inSamples.mCr)[k + 1]) / 2;
    }
    double const luma = row(inSamples.mY)[static_cast<size_t>(x)];
    YPbPr const v =
        media::IsFloat(inFormat) ? YPbPr{luma, cb, cr} : YPbPr{(luma - 16) / 219, (cb - 128) / 224, (cr - 128) / 224};
    return FromYPbPr(MatrixOf(inFormat), 1.0, v);
}

void ExpectDecoded422(Image const& inSource, Image const& inDecoded, char const* inName)
{
    media::PixelFormat const f = inSource.mFormat;
    Samples422 const samples = SamplesOf(inSource);
    double const tolerance = MatrixOf(f).kr == k601.kr && !media::IsFloat(f) ? 3e-4 : 1e-4;
    EXPECT_TRUE(Matches(inDecoded,
                        ModelRows(inSource.mWidth, inSource.mHeight,
                                  [&](int x, int y) { return BGRA(Decode422(f, samples, x, y, inSource.mWidth)); }),
                        {tolerance, 0}))
        << inName;
}

TEST(ConvertResultsFile, Packed422MatchesItsModelBothWays)
{
    for (FormatParameter const& format : kRoundTripFormats) {
        media::PixelFormat const f = *format.mFormat;
        if (media::SamplingLayout(f) != 1)
            continue;
        RoundTrip const trip = RoundTripOf(f);
        KR_ASSERT_ROUND_TRIP(trip, f);
        // 8-bit codes of held inputs, premultiplied; luma per pixel, chroma [1, 2, 1] / 4 about each even
        // pixel with the edge pixel repeated.
        auto const codes = [&](int x, int y) {
            Colour const c = FromBGRA(PixelOf(*trip.mSwatch, std::clamp(x, 0, 5), y));
            auto const held = [](double v) { return std::clamp(v, -5.0 / 73, 238.0 / 219); };
            Colour const h{held(c.a), held(c.r), held(c.g), held(c.b)};
            YPbPr const v = ToYPbPr(MatrixOf(f), h);
            auto const code = [&](double inOffset, double inValue) {
                return std::clamp(inOffset + inValue * h.a + 0.5, 0.0, 255.0);
            };
            return YPbPr{code(16, 219 * v.y), code(128, 224 * v.pb), code(128, 224 * v.pr)};
        };
        std::vector<std::vector<double>> model(6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; x += 2) {
                YPbPr const l = codes(x - 1, y), c = codes(x, y), r = codes(x + 1, y);
                // Rounding is in the codes already: the stored sample is the whole part.
                double const cb = (l.pb + 2 * c.pb + r.pb) / 4 - 0.5;
                double const cr = (l.pr + 2 * c.pr + r.pr) / 4 - 0.5;
                double const y0 = c.y - 0.5;
                double const y1 = codes(x + 1, y).y - 0.5;
                auto const unit = LumaFirst(f) ? Pixel{y0, cb, y1, cr} : Pixel{cb, y0, cr, y1};
                model[static_cast<size_t>(y)].insert(model[static_cast<size_t>(y)].end(), unit.begin(), unit.end());
            }
        EXPECT_TRUE(Matches(*trip.mTo, model, {0, 0.15})) << format.mName;
        ExpectDecoded422(*trip.mTo, *trip.mBack, format.mName);
    }
}

TEST(ConvertResultsFile, SourceSwatchesAndTheirFloat422Decodes)
{
    for (FormatParameter const& format : kSourceOnlyFormats) {
        media::PixelFormat const f = *format.mFormat;
        Image const* const source = Find(MakeResultKey(f, f));
        Image const* const decoded = Find(MakeResultKey(kPixelFormat_GPU_BGRA_4444_32f, f));
        ASSERT_TRUE(source && decoded && source->mBuffer && decoded->mBuffer) << format.mName;
        // The stored source is the swatch the check makes.
        Image const made = MakeSourceImage(f);
        ASSERT_EQ(made.mWidth, source->mWidth) << format.mName;
        GroupInfo const info(f);
        for (int plane = 0; plane < info.Planes(); ++plane)
            for (int row = 0; row < info.PixelsPerHeight(made.mHeight, plane); ++row)
                ASSERT_EQ(RowOf(*source, plane, row), RowOf(made, plane, row)) << format.mName;
        if (media::SamplingLayout(f) == 1)
            ExpectDecoded422(*source, *decoded, format.mName);
    }
}

// ---- 4:2:0 pictures ----

bool IsFieldPicture(media::PixelFormat inFormat)
{
    u32 const formatClass = media::FormatClass(inFormat);
    return formatClass == 9 || formatClass == 11 || formatClass == 13;
}
bool IsFullRange(media::PixelFormat inFormat) { return (inFormat.mProperties & media::properties::kIsFullRange) != 0; }

// Planar: chroma linear between its sites (MPEG-2 on the even luma columns, MPEG-4 midway), edges repeated;
// a field picture's chroma rows a quarter field row below the upper field's luma pair and above the lower's.
// Limited range divides by 219 and 224 after the offsets, full range keeps luma / 255 and chroma / 256.
Pixel DecodePlanar420(Image const& inSource, int x, int y)
{
    media::PixelFormat const f = inSource.mFormat;
    bool const mpeg2 = media::FormatClass(f) <= 10;
    bool const field = IsFieldPicture(f);
    double const column = mpeg2 ? x / 2.0 : (x - 0.5) / 2.0;
    int const fieldIndex = field ? y % 2 : 0;
    double const row = field ? (y / 2) / 2.0 - (fieldIndex == 0 ? 0.125 : 0.375) : (y - 0.5) / 2.0;
    int const rows = field ? inSource.mHeight / 4 : inSource.mHeight / 2;
    int const columns = inSource.mWidth / 2;
    auto const chroma = [&](int inPlane) {
        int const i0 = static_cast<int>(std::floor(column));
        int const j0 = static_cast<int>(std::floor(row));
        double const a = column - i0;
        double const b = row - j0;
        auto const at = [&](int i, int j) {
            int const planeRow = std::clamp(j, 0, rows - 1);
            return RowOf(inSource, inPlane,
                         field ? 2 * planeRow + fieldIndex : planeRow)[size_t(std::clamp(i, 0, columns - 1))];
        };
        return (1 - b) * ((1 - a) * at(i0, j0) + a * at(i0 + 1, j0)) +
               b * ((1 - a) * at(i0, j0 + 1) + a * at(i0 + 1, j0 + 1));
    };
    double const luma = RowOf(inSource, 0, y)[static_cast<size_t>(x)];
    YPbPr const v = IsFullRange(f) ? YPbPr{luma / 255, (chroma(1) - 128) / 256, (chroma(2) - 128) / 256}
                                   : YPbPr{(luma - 16) / 219, (chroma(1) - 128) / 224, (chroma(2) - 128) / 224};
    return BGRA(FromYPbPr(MatrixOf(f), 1.0, v));
}

// Bi-planar through one texture: a field picture shows its upper field, each row twice; chroma co-sited
// with even pixels, odd pixels the mean of their neighbours, vertically 7/8 and 1/8 (fields 5/8 and 3/8)
// about the luma row, held to the plane. Samples read as code / 255 or word / 65535.
struct BiPlanarSample {
    double mY, mCb, mCr;
};

BiPlanarSample SampleBiPlanar(Image const& inSource, int x, int inRow)
{
    media::PixelFormat const f = inSource.mFormat;
    bool const field = IsFieldPicture(f);
    bool const deep = media::DepthCode(f) != 0;
    bool const crFirst = AlphaFirst(f);
    int const lumaRows = field ? (inSource.mHeight + 1) / 2 : inSource.mHeight;
    int const chromaRows = field && inSource.mHeight % 2 != 0 ? lumaRows / 2 : (lumaRows + 1) / 2;
    int const pairs = (inSource.mWidth + 1) / 2;
    double const unit = deep ? 65535.0 : 255.0;
    auto const chromaAt = [&](int i, int j) {
        int const row = std::clamp(j, 0, chromaRows - 1);
        int const planeRow = field ? 2 * row + (2 * lumaRows - inSource.mHeight) : row;
        std::vector<double> const plane = RowOf(inSource, 1, planeRow);
        auto const at = static_cast<size_t>(2 * std::clamp(i, 0, pairs - 1));
        return std::array<double, 2>{plane[at + (crFirst ? 1 : 0)] / unit, plane[at + (crFirst ? 0 : 1)] / unit};
    };
    int const row = field ? inRow / 2 : inRow;
    double const offset = field ? (inRow % 2 == 0 ? -0.125 : 0.125) : -0.25;
    double const u = x / 2 + (x % 2) * 0.5;
    double const v = std::clamp(row + offset, 0.0, static_cast<double>(lumaRows)) * 0.5;
    int const i = static_cast<int>(std::floor(u));
    int const j = static_cast<int>(std::floor(v));
    std::array<double, 2> chroma{};
    for (size_t c = 0; c < 2; ++c) {
        double const upper = (1 - (u - i)) * chromaAt(i, j)[c] + (u - i) * chromaAt(i + 1, j)[c];
        double const lower = (1 - (u - i)) * chromaAt(i, j + 1)[c] + (u - i) * chromaAt(i + 1, j + 1)[c];
        chroma[c] = (1 - (v - j)) * upper + (v - j) * lower;
    }
    double const luma = RowOf(inSource, 0, field ? 2 * row : row)[static_cast<size_t>(x)] / unit;
    return {luma, chroma[0], chroma[1]};
}

// ---- Rec. 2020 ----

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 Multiply(Matrix3 const& inA, Matrix3 const& inB)
{
    Matrix3 m{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            for (size_t k = 0; k < 3; ++k)
                m[i][j] += inA[i][k] * inB[k][j];
    return m;
}

Matrix3 Inverse(Matrix3 const& m)
{
    double const det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            size_t const a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// RGB to XYZ from the primaries' chromaticities and the D65 white.
Matrix3 RGBToXYZ(std::array<std::array<double, 2>, 3> const& inPrimaries)
{
    Matrix3 p{};
    for (size_t c = 0; c < 3; ++c) {
        double const x = inPrimaries[c][0], y = inPrimaries[c][1];
        p[0][c] = x / y;
        p[1][c] = 1.0;
        p[2][c] = (1 - x - y) / y;
    }
    std::array<double, 3> const white{0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290};
    Matrix3 const inverse = Inverse(p);
    for (size_t c = 0; c < 3; ++c) {
        double const s = inverse[c][0] * white[0] + inverse[c][1] * white[1] + inverse[c][2] * white[2];
        for (size_t r = 0; r < 3; ++r)
            p[r][c] *= s;
    }
    return p;
}

Matrix3 From2020To709()
{
    Matrix3 const rec709 = RGBToXYZ({{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}});
    Matrix3 const rec2020 = RGBToXYZ({{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}});
    return Multiply(Inverse(rec709), rec2020);
}

// PQ signal to light, 1.0 meaning 100 cd/m2, on the magnitude.
double PQToLight(double inSignal)
{
    constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    constexpr double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    double const e = std::pow(std::abs(inSignal), 1 / m2);
    return std::copysign(std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1 / m1) * 100, inSignal);
}

constexpr Coefficients k2020{0.2627, 0.0593};

// BT.2020's equations on the 10-bit codes, the words over 64: limited range (D - 64) / 876 and
// (D - 512) / 896, full range D / 1023 and (D - 512) / 1023. The curve's light goes to Rec. 709 primaries
// and back to the library's 2.4 power.
Pixel Decode2020(BiPlanarSample const& inSample, bool inFull, bool inPQ)
{
    double const k = 65535.0 / 64;
    double const y = inSample.mY * k, cb = inSample.mCb * k - 512, cr = inSample.mCr * k - 512;
    YPbPr const v = inFull ? YPbPr{y / 1023, cb / 1023, cr / 1023} : YPbPr{(y - 64) / 876, cb / 896, cr / 896};
    Colour const c = FromYPbPr(k2020, 1.0, v);
    std::array<double, 3> rgb{c.r, c.g, c.b};
    for (double& value : rgb)
        value = inPQ ? PQToLight(value) : SignedPower(value, 2.4);
    Matrix3 const m = From2020To709();
    std::array<double, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = SignedPower(m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2], 1 / 2.4);
    return {out[2], out[1], out[0], 1.0};
}

// Rec. 601 and 709 by their codes: a sample times 255, or for 10 bits the word over 64. Limited range
// (D - 16 s) / (219 s) and (D - 128 s) / (224 s), s = 1 or 4; full range luma over 255 or 1023, chroma
// about its centre over 256 at 8 bits, scaled alike at 10.
Pixel DecodeBiPlanar(Image const& inSource, int x, int y)
{
    media::PixelFormat const f = inSource.mFormat;
    BiPlanarSample const s = SampleBiPlanar(inSource, x, y);
    u32 const matrix = media::ColorMatrix(f);
    if (matrix >= 2)
        return Decode2020(s, IsFullRange(f), matrix == 3);
    bool const deep = media::DepthCode(f) != 0;
    double const scale = deep ? 65535.0 / 64 : 255.0, foot = deep ? 4.0 : 1.0, max = deep ? 1023.0 : 255.0;
    double const luma = s.mY * scale, cb = s.mCb * scale, cr = s.mCr * scale;
    YPbPr const v =
        IsFullRange(f) ? YPbPr{luma / max, (cb - 128 * foot) / 256 * (255 / max), (cr - 128 * foot) / 256 * (255 / max)}
                       : YPbPr{(luma - 16 * foot) / (219 * foot), (cb - 128 * foot) / (224 * foot),
                               (cr - 128 * foot) / (224 * foot)};
    return BGRA(FromYPbPr(MatrixOf(f), 1.0, v));
}

double DecodeTolerance420(media::PixelFormat inFormat)
{
    if (media::ColorMatrix(inFormat) == 3)
        return 1e-3;
    if (media::ColorMatrix(inFormat) == 2)
        return 2e-4;
    return MatrixOf(inFormat).kr == k601.kr && !IsFullRange(inFormat) ? 4e-4 : 1e-4;
}

TEST(ConvertResultsFile, FourTwoZeroDecodesMatchTheirModels)
{
    for (FormatParameter const& format : kSourceOnlyFormats) {
        media::PixelFormat const f = *format.mFormat;
        if (!media::IsYUV_420_MPEG(f))
            continue;
        Image const* const source = Find(MakeResultKey(f, f));
        Image const* const decoded = Find(MakeResultKey(kPixelFormat_GPU_BGRA_4444_32f, f));
        ASSERT_TRUE(source && decoded && source->mBuffer && decoded->mBuffer) << format.mName;
        EXPECT_TRUE(Matches(*decoded,
                            ModelRows(source->mWidth, source->mHeight,
                                      [&](int x, int y) {
                                          return media::IsBiPlanar(f) ? DecodeBiPlanar(*source, x, y)
                                                                      : DecodePlanar420(*source, x, y);
                                      }),
                            {DecodeTolerance420(f), 0}))
            << format.mName;
    }
}

// The bi-planar encoder: luma codes per pixel and a chroma pair from the mean codes of each 2 x 2 block,
// truncated, the rounding half in the codes; inputs held to [-5/73, 238/219] and composited over black.
TEST(ConvertResultsFile, BiPlanarRoundTripMatchesItsModel)
{
    media::PixelFormat const f = media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709;
    RoundTrip const trip = RoundTripOf(f);
    KR_ASSERT_ROUND_TRIP(trip, f);
    auto const codes = [&](int x, int y) {
        Colour const c = FromBGRA(PixelOf(*trip.mSwatch, x, y));
        auto const held = [](double v) { return std::clamp(v, -5.0 / 73, 238.0 / 219); };
        double const alpha = held(c.a);
        YPbPr const v = ToYPbPr(k709, {alpha, held(c.r), held(c.g), held(c.b)});
        auto const code = [&](double inOffset, double inExcursion) {
            return std::clamp(inOffset + inExcursion * alpha + 0.5, 0.0, 255.0);
        };
        return YPbPr{code(16, 219 * v.y), code(128, 224 * v.pb), code(128, 224 * v.pr)};
    };
    for (int y = 0; y < 6; ++y) {
        std::vector<double> luma;
        for (int x = 0; x < 6; ++x)
            luma.push_back(codes(x, y).y - 0.5);
        std::vector<double> const stored = RowOf(*trip.mTo, 0, y);
        for (size_t x = 0; x < 6; ++x)
            EXPECT_TRUE(stored[x] == std::floor(luma[x] + 0.5))
                << "luma " << x << ", " << y << ": " << stored[x] << ", model " << luma[x];
    }
    for (int by = 0; by < 3; ++by) {
        std::vector<double> const stored = RowOf(*trip.mTo, 1, by);
        for (int bx = 0; bx < 3; ++bx) {
            double cb = 0, cr = 0;
            for (int y = 2 * by; y < 2 * by + 2; ++y)
                for (int x = 2 * bx; x < 2 * bx + 2; ++x) {
                    cb += codes(x, y).pb;
                    cr += codes(x, y).pr;
                }
            EXPECT_EQ(stored[size_t(2 * bx)], std::floor(cb / 4)) << "Cb " << bx << ", " << by;
            EXPECT_EQ(stored[size_t(2 * bx + 1)], std::floor(cr / 4)) << "Cr " << bx << ", " << by;
        }
    }
    EXPECT_TRUE(Matches(*trip.mBack, ModelRows(6, 6, [&](int x, int y) { return DecodeBiPlanar(*trip.mTo, x, y); }),
                        {1e-4, 0}));
}

} // namespace
} // namespace KR::Test
