#pragma once
// Packed 4:2:2 pictures on the host: device images of every 4:2:2 layout read and written as samples
// (luma per pixel, a chroma pair per two pixels), test samples that differ from sample to sample, and the
// double-precision models of decoding (chroma interpolated midway, the Y'CbCr scales of each depth) and
// of encoding (inputs held, premultiplied colour, chroma filtered [1, 2, 1] / 4 with repeated edges).

#include "ConvertReference.h"

#include <qelmediatypes/NamedFormats.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <vector>

namespace KR::Testing {

// ---- 4:2:2 images ----

enum class Storage422 { kBytes, kWords, kFloats, kTenBit };

struct Layout422 {
    Storage422 mStorage;
    bool mLumaFirst;    // Y0, Cb, Y1, Cr; otherwise Cb, Y0, Cr, Y1
    int mPixelsPerUnit; // 2, or 6 in a 10-bit group
    int mUnitBytes;
    double mScale; // integer codes are 8-bit codes times this; 0 for floats
};

inline Layout422 LayoutOf(qelmediatypes::PixelFormat inFormat)
{
    bool const lumaFirst = (inFormat.mProperties & qelmediatypes::properties::kIsReversedOrder) != 0;
    if (qelmediatypes::IsFloat(inFormat))
        return {Storage422::kFloats, lumaFirst, 2, 16, 0.0};
    if (qelmediatypes::DepthCode(inFormat) == 0)
        return {Storage422::kBytes, lumaFirst, 2, 4, 1.0};
    if (qelmediatypes::DepthCode(inFormat) == 1)
        return {Storage422::kTenBit, false, 6, 16, 4.0};
    return {Storage422::kWords, lumaFirst, 2, 8, 256.0};
}

enum class Kind { kY, kCb, kCr };

struct Field {
    Kind mKind;
    int mIndex; // pixel (luma) or pair (chroma) within the unit
};

// The stored values of a unit in memory order; a 10-bit group's twelve fields go three to a word from
// bit 0.
inline std::vector<Field> FieldsOf(Layout422 const& inLayout)
{
    using enum Kind;
    if (inLayout.mStorage == Storage422::kTenBit)
        return {{kCb, 0}, {kY, 0}, {kCr, 0}, {kY, 1}, {kCb, 1}, {kY, 2},
                {kCr, 1}, {kY, 3}, {kCb, 2}, {kY, 4}, {kCr, 2}, {kY, 5}};
    if (inLayout.mLumaFirst)
        return {{kY, 0}, {kCb, 0}, {kY, 1}, {kCr, 0}};
    return {{kCb, 0}, {kY, 0}, {kCr, 0}, {kY, 1}};
}

// Luma of every pixel and a chroma pair for every two, over whole units (the last unit's pixels beyond
// the width included), row by row.
struct Samples422 {
    int mColumns = 0;
    std::vector<double> mY, mCb, mCr;

    double& Y(int inX, int inY) { return mY[static_cast<size_t>(inY * mColumns + inX)]; }
    double& Cb(int inK, int inY) { return mCb[static_cast<size_t>(inY * mColumns / 2 + inK)]; }
    double& Cr(int inK, int inY) { return mCr[static_cast<size_t>(inY * mColumns / 2 + inK)]; }
    double& At(Field const& inField, int inFirstPixel, int inY)
    {
        if (inField.mKind == Kind::kY)
            return Y(inFirstPixel + inField.mIndex, inY);
        int const pair = inFirstPixel / 2 + inField.mIndex;
        return inField.mKind == Kind::kCb ? Cb(pair, inY) : Cr(pair, inY);
    }
};

inline Samples422 MakeSamples(int inColumns, int inHeight)
{
    size_t const pixels = static_cast<size_t>(inColumns * inHeight);
    return {inColumns, std::vector<double>(pixels), std::vector<double>(pixels / 2), std::vector<double>(pixels / 2)};
}

// A padded device image of a 4:2:2 format, held as 32-bit words: two units of padding after each row.
class Image422 {
public:
    Image422(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
        : mFormat(inFormat), mLayout(LayoutOf(inFormat)), mWidth(inWidth), mHeight(inHeight),
          mUnits((inWidth + mLayout.mPixelsPerUnit - 1) / mLayout.mPixelsPerUnit),
          mWords(inDevice, qelmediatypes::kPixelFormat_BGRA_4444_8u, mUnits * mLayout.mUnitBytes / 4, inHeight,
                 2 * mLayout.mUnitBytes / 4)
    {
    }

    qelmediatypes::PixelFormat Format() const { return mFormat; }
    Layout422 const& Layout() const { return mLayout; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Columns() const { return mUnits * mLayout.mPixelsPerUnit; }
    void* Buffer() const { return mWords.Buffer(); }
    int RowBytes() const { return mWords.RowBytes(); }
    bool PaddingIntact() const { return mWords.PaddingIntact(); }
    bool Untouched() const
    {
        std::vector<std::uint8_t> const bytes = mWords.Bytes();
        return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == DeviceImage::kMarker; });
    }

    void Write(Samples422 inSamples)
    {
        std::vector<std::uint8_t> bytes = mWords.Bytes();
        std::vector<Field> const fields = FieldsOf(mLayout);
        for (int y = 0; y < mHeight; ++y)
            for (int u = 0; u < mUnits; ++u) {
                std::uint8_t* const at = &bytes[static_cast<size_t>(y * RowBytes() + u * mLayout.mUnitBytes)];
                if (mLayout.mStorage == Storage422::kTenBit)
                    std::memset(at, 0, 16);
                for (size_t f = 0; f < fields.size(); ++f)
                    Store(at, static_cast<int>(f), inSamples.At(fields[f], u * mLayout.mPixelsPerUnit, y));
            }
        mWords.WriteBytes(bytes);
    }

    // The samples as stored; mHighBitsSet counts 10-bit words with bit 30 or 31 set.
    Samples422 Read() const
    {
        std::vector<std::uint8_t> const bytes = mWords.Bytes();
        std::vector<Field> const fields = FieldsOf(mLayout);
        Samples422 samples = MakeSamples(Columns(), mHeight);
        for (int y = 0; y < mHeight; ++y)
            for (int u = 0; u < mUnits; ++u) {
                std::uint8_t const* const at = &bytes[static_cast<size_t>(y * RowBytes() + u * mLayout.mUnitBytes)];
                for (size_t f = 0; f < fields.size(); ++f)
                    samples.At(fields[f], u * mLayout.mPixelsPerUnit, y) = Load(at, static_cast<int>(f));
                if (mLayout.mStorage == Storage422::kTenBit)
                    for (int w = 0; w < 4; ++w)
                        mHighBitsSet += (Word(at, w) >> 30) != 0 ? 1 : 0;
            }
        return samples;
    }

    mutable int mHighBitsSet = 0;

private:
    static std::uint32_t Word(std::uint8_t const* inAt, int inWord)
    {
        std::uint32_t word;
        std::memcpy(&word, inAt + 4 * inWord, 4);
        return word;
    }

    void Store(std::uint8_t* outAt, int inField, double inValue) const
    {
        switch (mLayout.mStorage) {
        case Storage422::kBytes:
            outAt[inField] = static_cast<std::uint8_t>(inValue);
            break;
        case Storage422::kWords: {
            auto const word = static_cast<std::uint16_t>(inValue);
            std::memcpy(outAt + 2 * inField, &word, 2);
            break;
        }
        case Storage422::kFloats: {
            auto const value = static_cast<float>(inValue);
            std::memcpy(outAt + 4 * inField, &value, 4);
            break;
        }
        case Storage422::kTenBit: {
            std::uint32_t const word = Word(outAt, inField / 3) | static_cast<std::uint32_t>(inValue)
                                                                      << (10 * (inField % 3));
            std::memcpy(outAt + 4 * (inField / 3), &word, 4);
            break;
        }
        }
    }

    double Load(std::uint8_t const* inAt, int inField) const
    {
        switch (mLayout.mStorage) {
        case Storage422::kBytes:
            return inAt[inField];
        case Storage422::kWords: {
            std::uint16_t word;
            std::memcpy(&word, inAt + 2 * inField, 2);
            return word;
        }
        case Storage422::kFloats: {
            float value;
            std::memcpy(&value, inAt + 4 * inField, 4);
            return value;
        }
        case Storage422::kTenBit:
            return Word(inAt, inField / 3) >> (10 * (inField % 3)) & 0x3FF;
        }
        return 0.0;
    }

    qelmediatypes::PixelFormat mFormat;
    Layout422 mLayout;
    int mWidth;
    int mHeight;
    int mUnits;
    DeviceImage mWords;
};

// Distinct per sample over the nominal range (Y' 0 to 1, Pb and Pr -0.5 to 0.5), as the layout's codes.
inline Samples422 TestSamples(Layout422 const& inLayout, int inColumns, int inHeight)
{
    Samples422 samples = MakeSamples(inColumns, inHeight);
    double const s = inLayout.mScale;
    auto const luma = [&](double v) { return s == 0.0 ? v : std::round((16 + 219 * v) * s); };
    auto const chroma = [&](double v) { return s == 0.0 ? v : std::round((128 + 224 * v) * s); };
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inColumns; ++x) {
            samples.Y(x, y) = luma(std::fmod(0.137 * x + 0.291 * y + 0.05, 1.0));
            if (x % 2 == 0) {
                samples.Cb(x / 2, y) = chroma(std::fmod(0.173 * x + 0.311 * y + 0.2, 1.0) - 0.5);
                samples.Cr(x / 2, y) = chroma(std::fmod(0.229 * x + 0.097 * y + 0.7, 1.0) - 0.5);
            }
        }
    return samples;
}

inline ::testing::AssertionResult SamplesNear(Samples422 const& inActual, Samples422 const& inExpected,
                                              double inTolerance)
{
    std::ostringstream failures;
    int count = 0;
    auto const compare = [&](char const* inName, std::vector<double> const& inA, std::vector<double> const& inE) {
        for (size_t i = 0; i < inE.size(); ++i)
            if (!(std::abs(inA[i] - inE[i]) <= inTolerance) && count++ < 8)
                failures << "\n  " << inName << " " << i << ": " << inA[i] << ", expected " << inE[i];
    };
    compare("Y", inActual.mY, inExpected.mY);
    compare("Cb", inActual.mCb, inExpected.mCb);
    compare("Cr", inActual.mCr, inExpected.mCr);
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " samples differ:" << failures.str();
}

// ---- references ----

inline Pixel BGRA(Colour const& inC) { return {inC.b, inC.g, inC.r, inC.a}; }

// Stored chroma-centred values of pixel x: pair x / 2, or for an odd pixel the mean of its pair and the
// next while the pixel after lies inside the width.
inline YPbPr StoredYCbCr(Samples422& ioSamples, int inX, int inY, int inWidth)
{
    int const k = inX / 2;
    double cb = ioSamples.Cb(k, inY);
    double cr = ioSamples.Cr(k, inY);
    if (inX % 2 == 1 && inX + 1 < inWidth) {
        cb = (cb + ioSamples.Cb(k + 1, inY)) / 2;
        cr = (cr + ioSamples.Cr(k + 1, inY)) / 2;
    }
    return {ioSamples.Y(inX, inY), cb, cr};
}

// Codes less their offsets, scaled to Y'PbPr. 10-bit codes are the 8-bit ones times 4, as the standard
// has them; 16-bit codes reach float through the 8-bit scale, so colour keeps 65280 / 65535 of the
// formula's.
inline YPbPr ToYPbPr(Layout422 const& inLayout, YPbPr const& inStored, bool inKeepScale)
{
    double const s = inLayout.mScale;
    if (s == 0.0)
        return inStored;
    double const keep = inKeepScale && s != 4 ? 255 * s / (256 * s - 1) : 1.0;
    return {(inStored.y - 16 * s) / (219 * s) * keep, (inStored.pb - 128 * s) / (224 * s) * keep,
            (inStored.pr - 128 * s) / (224 * s) * keep};
}

// An encoded pixel: codes with the rounding half added and clamped (integers), or Y'PbPr (floats).
struct Codes {
    double y, cb, cr;
};

// The built-in conversion reaches 10-bit codes as the 8-bit codes times 4, and 16-bit codes through the
// 8-bit scale times the depth's maximum over 255: (256 s - 1) / 255 where the 8-bit codes are multiplied
// by s.
inline double BuiltInGain(Layout422 const& inLayout)
{
    return inLayout.mScale == 4 ? 4.0 : (256 * inLayout.mScale - 1) / 255;
}

// inV is premultiplied by inAlpha around the offsets; integer codes are 8-bit codes times inGain.
inline Codes EncodeCodes(Layout422 const& inLayout, YPbPr const& inV, double inAlpha, double inGain)
{
    double const s = inLayout.mScale;
    if (s == 0.0)
        return {inV.y * inAlpha, inV.pb * inAlpha, inV.pr * inAlpha};
    double const g = inGain;
    auto const code = [&](double inOffset, double inValue) {
        return std::clamp(inOffset * s + inValue * g * inAlpha + 0.5, 0.0, 256 * s - 1);
    };
    return {code(16, 219 * inV.y), code(128, 224 * inV.pb), code(128, 224 * inV.pr)};
}

// The stored samples of an encoded row: luma of pixel i (the last pixel repeated past the width), chroma
// [1, 2, 1] / 4 around pixel 2k, truncated for integers.
inline Samples422 EncodedSamples(Layout422 const& inLayout, int inColumns, int inWidth, int inHeight,
                                 std::function<Codes(int, int)> const& inCodes)
{
    Samples422 samples = MakeSamples(inColumns, inHeight);
    auto const stored = [&](double v) { return inLayout.mScale == 0.0 ? v : std::floor(v); };
    auto const at = [&](int x, int y) { return inCodes(std::clamp(x, 0, inWidth - 1), y); };
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inColumns; ++x) {
            samples.Y(x, y) = stored(at(x, y).y);
            if (x % 2 == 0) {
                Codes const l = at(x - 1, y), c = at(x, y), r = at(x + 1, y);
                samples.Cb(x / 2, y) = stored((l.cb + 2 * c.cb + r.cb) / 4);
                samples.Cr(x / 2, y) = stored((l.cr + 2 * c.cr + r.cr) / 4);
            }
        }
    return samples;
}

// The built-in encoder holds integer inputs to [-5/73, (239 - 1/s) / 219], alpha with them.
inline Colour HeldForCodes(Layout422 const& inLayout, Colour const& inC)
{
    if (inLayout.mScale == 0.0)
        return inC;
    double const top = (239 - 1 / inLayout.mScale) / 219;
    auto const held = [&](double v) { return std::clamp(v, -5.0 / 73, top); };
    return {held(inC.a), held(inC.r), held(inC.g), held(inC.b)};
}

} // namespace KR::Testing
