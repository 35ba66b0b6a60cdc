#pragma once
// Planar 4:2:0 pictures on the host: the planes where the renderer lays them out, filled with codes that
// differ from byte to byte, and a double-precision model of the decode (chroma sites, linear upsampling
// with repeated edges, the Y'CbCr scales of each range).

#include "ConvertReference.h"

#include <qelmediatypes/NamedFormats.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace KR::Testing {

struct Planar420Format {
    qelmediatypes::PixelFormat mFormat;
    bool mMPEG2; // chroma on the even luma columns; otherwise midway between two columns
    bool mField; // a U and a V plane per field, their rows interleaved
    Coefficients mK;
    bool mFull;
};

#define KR_PLANAR_420_CASE(Kind, Picture, Variant, K, Full)                                                            \
    Planar420Format                                                                                                    \
    {                                                                                                                  \
        qelmediatypes::kPixelFormat_YUV_420_##Kind##_##Picture##_PICTURE_PLANAR_8u_##Variant,                          \
            std::string_view(#Kind) == "MPEG2", std::string_view(#Picture) == "FIELD", K, Full                         \
    }
#define KR_PLANAR_420_PICTURES(Kind, Variant, K, Full)                                                                 \
    KR_PLANAR_420_CASE(Kind, FIELD, Variant, K, Full), KR_PLANAR_420_CASE(Kind, FRAME, Variant, K, Full)
#define KR_PLANAR_420_VARIANTS(Kind)                                                                                   \
    KR_PLANAR_420_PICTURES(Kind, 601, k601, false), KR_PLANAR_420_PICTURES(Kind, 601_FullRange, k601, true),           \
        KR_PLANAR_420_PICTURES(Kind, 709, k709, false), KR_PLANAR_420_PICTURES(Kind, 709_FullRange, k709, true)

inline Planar420Format const kPlanar420Formats[] = {KR_PLANAR_420_VARIANTS(MPEG2), KR_PLANAR_420_VARIANTS(MPEG4)};

// The row bytes of the luma plane: the width rounded up to 128 bytes.
inline int Planar420LumaRowBytes(int inWidth) { return (inWidth + 127) / 128 * 128; }

// The three planes in one buffer: rows rounded up to 128 bytes, the height to 32 rows, chroma rows of
// width / 2 samples rounded up to 128 bytes (which hold an odd width's last chroma sample below 257) and
// half as many rows; field pictures carry one more row at the end.
class Planar420Picture {
public:
    Planar420Picture(Planar420Format const& inFormat, int inWidth, int inHeight)
        : mFormat(inFormat), mWidth(inWidth), mHeight(inHeight)
    {
        auto const roundUp = [](int inValue, int inMultiple) {
            return (inValue + inMultiple - 1) / inMultiple * inMultiple;
        };
        mLumaRowBytes = Planar420LumaRowBytes(inWidth);
        mChromaRowBytes = roundUp(inWidth / 2, 128);
        int const rows = roundUp(inHeight, 32);
        mUOffset = mLumaRowBytes * rows;
        mVOffset = mUOffset + mChromaRowBytes * rows / 2;
        mBytes.resize(static_cast<size_t>(mVOffset + mChromaRowBytes * (rows / 2 + (inFormat.mField ? 1 : 0))));
        std::mt19937 random(420);
        for (std::uint8_t& byte : mBytes)
            byte = static_cast<std::uint8_t>(random() & 0xFF);
    }

    qelmediatypes::PixelFormat Format() const { return mFormat.mFormat; }
    std::vector<std::uint8_t> const& Bytes() const { return mBytes; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

    int Luma(int inX, int inY) const { return mBytes[static_cast<size_t>(inY * mLumaRowBytes + inX)]; }

    // Chroma sample (i, j) of plane 1 (U) or 2 (V): of the frame, or row j of the field's own chroma.
    int Chroma(int inPlane, int inI, int inJ, int inField) const
    {
        int const row = mFormat.mField ? 2 * inJ + inField : inJ;
        int const offset = inPlane == 1 ? mUOffset : mVOffset;
        return mBytes[static_cast<size_t>(offset + row * mChromaRowBytes + inI)];
    }

    // The chroma codes (Cb, Cr) at pixel (x, y), blended linearly between the nearest sites, the edge
    // samples repeated.
    std::array<double, 2> ChromaAt(int inX, int inY) const
    {
        // Horizontal sites in chroma samples: MPEG-2's sample i sits on luma column 2i.
        double const column = mFormat.mMPEG2 ? inX / 2.0 : (inX - 0.5) / 2.0;
        int field = 0;
        double row = (inY - 0.5) / 2.0;
        // Chroma rows: half the picture's, or the field's, luma rows, rounded up.
        int rows = (mHeight + 1) / 2;
        if (mFormat.mField) {
            // Within a field, chroma rows sit a quarter field row below the upper field's luma pair and a
            // quarter above the lower field's.
            field = inY % 2;
            int const fieldRow = inY / 2;
            row = fieldRow / 2.0 - (field == 0 ? 0.125 : 0.375);
            rows = ((mHeight + 1 - field) / 2 + 1) / 2;
        }
        int const columns = (mWidth + 1) / 2;
        auto const sample = [&](int inPlane) {
            int const i0 = static_cast<int>(std::floor(column));
            int const j0 = static_cast<int>(std::floor(row));
            double const a = column - i0;
            double const b = row - j0;
            auto const at = [&](int i, int j) {
                return double(Chroma(inPlane, std::clamp(i, 0, columns - 1), std::clamp(j, 0, rows - 1), field));
            };
            return (1 - b) * ((1 - a) * at(i0, j0) + a * at(i0 + 1, j0)) +
                   b * ((1 - a) * at(i0, j0 + 1) + a * at(i0 + 1, j0 + 1));
        };
        return {sample(1), sample(2)};
    }

    // Y'PbPr of pixel (x, y). Limited range divides by 219 and 224 after the offsets 16 and 128; full range
    // keeps the library's scales, luma / 255 and chroma / 256.
    YPbPr Decoded(int inX, int inY) const
    {
        std::array<double, 2> const chroma = ChromaAt(inX, inY);
        double const luma = Luma(inX, inY);
        if (mFormat.mFull)
            return {luma / 255, (chroma[0] - 128) / 256, (chroma[1] - 128) / 256};
        return {(luma - 16) / 219, (chroma[0] - 128) / 224, (chroma[1] - 128) / 224};
    }

private:
    Planar420Format mFormat;
    int mWidth;
    int mHeight;
    int mLumaRowBytes;
    int mChromaRowBytes;
    int mUOffset;
    int mVOffset;
    std::vector<std::uint8_t> mBytes;
};

} // namespace KR::Testing
