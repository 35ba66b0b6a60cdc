#pragma once
// Plain double-precision models of the bi-planar pictures: where the renderer keeps their samples, how the
// decoders site and filter chroma, the Rec. 2020 pipelines, and the encoders' codes. The primaries matrices
// come from the standards' chromaticities, the Y'CbCr matrices from Kr and Kb, the curves from their
// standards' formulas.

#include "ConvertReference.h"

#include <Quivrel/PlaneLayout.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KR::Testing {

namespace mt = qelmediatypes;

inline constexpr Coefficients k2020{0.2627, 0.0593};

inline bool IsFieldPicture(mt::PixelFormat inFormat) { return mt::FormatClass(inFormat) == 13; }
inline bool IsTenBit(mt::PixelFormat inFormat) { return mt::DepthCode(inFormat) == 1; }
inline bool IsCrFirst(mt::PixelFormat inFormat)
{
    return (inFormat.mProperties & mt::properties::kIsReversedOrder) != 0;
}

// Where the planes lie in the buffer of a picture.
struct PlaneLayout {
    int mRowBytes;     // of either plane
    int mChromaOffset; // bytes to the first chroma row
    int mBytes;        // of the whole picture
};

inline PlaneLayout LayoutOf(mt::PixelFormat inFormat, int inWidth, int inHeight)
{
    std::uint64_t planes[2] = {};
    std::int32_t rowBytes[2] = {};
    QV_GetBiPlanarBuffers(nullptr, QV_QELPixelFormatToQVPixelFormat(inFormat), inWidth, inHeight, planes, rowBytes);
    return {rowBytes[0], static_cast<int>(planes[1]), mt::PixelFormatSize(inFormat, inWidth, inHeight)};
}

// A picture as codes: luma W x H, chroma (Cb, Cr) pairs (W + 1) / 2 x (H + 1) / 2.
struct Picture {
    int mWidth;
    int mHeight;
    std::vector<int> mLuma;
    std::vector<std::array<int, 2>> mChroma;

    int PairsX() const { return (mWidth + 1) / 2; }
    int PairsY() const { return (mHeight + 1) / 2; }
    int Luma(int inX, int inY) const { return mLuma[static_cast<size_t>(inY * mWidth + inX)]; }
    std::array<int, 2> Chroma(int inX, int inY) const { return mChroma[static_cast<size_t>(inY * PairsX() + inX)]; }
};

// Distinct codes per sample, each within [inLow, inHigh].
inline Picture TestPicture(int inWidth, int inHeight, int inLow, int inHigh)
{
    Picture picture{inWidth, inHeight, {}, {}};
    int const span = inHigh - inLow + 1;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            picture.mLuma.push_back(inLow + (37 * x + 101 * y + 7) % span);
    for (int y = 0; y < picture.PairsY(); ++y)
        for (int x = 0; x < picture.PairsX(); ++x)
            picture.mChroma.push_back({inLow + (53 * x + 29 * y + 11) % span, inLow + (19 * x + 71 * y + 3) % span});
    return picture;
}

inline void PutSample(std::vector<std::uint8_t>& ioBytes, int inAt, int inCode, bool inTenBit)
{
    if (!inTenBit) {
        ioBytes[static_cast<size_t>(inAt)] = static_cast<std::uint8_t>(inCode);
        return;
    }
    auto const word = static_cast<std::uint16_t>(inCode << 6);
    std::memcpy(&ioBytes[static_cast<size_t>(inAt)], &word, 2);
}

inline int GetSample(std::vector<std::uint8_t> const& inBytes, int inAt, bool inTenBit)
{
    if (!inTenBit)
        return inBytes[static_cast<size_t>(inAt)];
    std::uint16_t word;
    std::memcpy(&word, &inBytes[static_cast<size_t>(inAt)], 2);
    return word;
}

// A picture whose rows lie inPitch bytes apart, the chroma rows right after the luma rows, and nothing
// after them, as software writes it without padding.
inline PlaneLayout PitchLayout(int inHeight, int inPitch)
{
    return {inPitch, inPitch * inHeight, inPitch * (inHeight + (inHeight + 1) / 2)};
}

// The picture's samples at their places in ioBytes (the rest keeps what it holds).
inline void StorePicture(Picture const& inPicture, mt::PixelFormat inFormat, PlaneLayout const& layout,
                         std::vector<std::uint8_t>& ioBytes)
{
    bool const tenBit = IsTenBit(inFormat);
    int const sample = tenBit ? 2 : 1;
    for (int y = 0; y < inPicture.mHeight; ++y)
        for (int x = 0; x < inPicture.mWidth; ++x)
            PutSample(ioBytes, y * layout.mRowBytes + x * sample, inPicture.Luma(x, y), tenBit);
    int const first = IsCrFirst(inFormat) ? 1 : 0;
    for (int y = 0; y < inPicture.PairsY(); ++y)
        for (int x = 0; x < inPicture.PairsX(); ++x) {
            int const at = layout.mChromaOffset + y * layout.mRowBytes + 2 * x * sample;
            std::array<int, 2> const pair = inPicture.Chroma(x, y);
            PutSample(ioBytes, at, pair[static_cast<size_t>(first)], tenBit);
            PutSample(ioBytes, at + sample, pair[static_cast<size_t>(1 - first)], tenBit);
        }
}

inline void StorePicture(Picture const& inPicture, mt::PixelFormat inFormat, std::vector<std::uint8_t>& ioBytes)
{
    StorePicture(inPicture, inFormat, LayoutOf(inFormat, inPicture.mWidth, inPicture.mHeight), ioBytes);
}

// ---- decoding ----

enum class Rendering { kYCbCr, k2020SDR, k2020PQ, k2020HLG };

// What the decoder's textures see of a picture: one field of a field picture. The chroma rows of a field
// start where the field's luma rows end at the field's pitch, which for an odd height is one chroma row
// into the plane.
struct SourceView {
    Picture const& mPicture;
    bool mField;
    bool mTenBit;
    int mLumaRows;
    int mChromaRows;

    double Luma(int inX, int inRow) const { return Sample(mPicture.Luma(inX, mField ? 2 * inRow : inRow)); }
    std::array<double, 2> Chroma(int inX, int inRow) const
    {
        int const x = std::clamp(inX, 0, mPicture.PairsX() - 1);
        int const row = std::clamp(inRow, 0, mChromaRows - 1);
        int const planeRow = mField ? 2 * row + (2 * mLumaRows - mPicture.mHeight) : row;
        std::array<int, 2> const pair = mPicture.Chroma(x, planeRow);
        return {Sample(pair[0]), Sample(pair[1])};
    }
    // As the textures read a sample: code / 255, or the 16-bit word / 65535.
    double Sample(int inCode) const { return mTenBit ? inCode * 64 / 65535.0 : inCode / 255.0; }

    // Bilinear between chroma texels at texel coordinates (u, v) from the first texel's centre.
    std::array<double, 2> Bilinear(double inU, double inV) const
    {
        int const i = static_cast<int>(std::floor(inU));
        int const j = static_cast<int>(std::floor(inV));
        double const fu = inU - i;
        double const fv = inV - j;
        std::array<double, 2> result{};
        for (int c = 0; c < 2; ++c) {
            auto const at = [&](int inI, int inJ) { return Chroma(inI, inJ)[static_cast<size_t>(c)]; };
            double const upper = (1 - fu) * at(i, j) + fu * at(i + 1, j);
            double const lower = (1 - fu) * at(i, j + 1) + fu * at(i + 1, j + 1);
            result[static_cast<size_t>(c)] = (1 - fv) * upper + fv * lower;
        }
        return result;
    }
};

inline SourceView ViewOf(Picture const& inPicture, mt::PixelFormat inFormat)
{
    bool const field = IsFieldPicture(inFormat);
    int const lumaRows = field ? (inPicture.mHeight + 1) / 2 : inPicture.mHeight;
    // A field of an odd height has its chroma rows rounded down, every other picture all of them.
    int const chromaRows = field && inPicture.mHeight % 2 != 0 ? lumaRows / 2 : (lumaRows + 1) / 2;
    return {inPicture, field, IsTenBit(inFormat), lumaRows, chromaRows};
}

struct SampledPixel {
    double mY, mCb, mCr; // as the textures read them
};

// Pixel inX of picture row inRow, through one texture or two alike: chroma co-sited with even pixels, odd
// pixels the mean of their neighbours, and vertically 7/8 and 1/8 (or 5/8, 3/8) about the luma row, held
// to the plane.
inline SampledPixel SampleAt(SourceView const& inView, int inX, int inRow)
{
    int const row = inView.mField ? inRow / 2 : inRow;
    double const offset = inView.mField ? (inRow % 2 == 0 ? -0.125 : 0.125) : -0.25;
    std::array<double, 2> const chroma = inView.Bilinear(
        inX / 2 + (inX % 2) * 0.5, std::clamp(row + offset, 0.0, static_cast<double>(inView.mLumaRows)) * 0.5);
    return {inView.Luma(inX, row), chroma[0], chroma[1]};
}

// Y'CbCr of 601 and 709 from the codes the kernel reads: a sample times 255, or for the 10-bit decoders,
// whose samples are codes in the top bits of 16-bit words, times 65535 / 64. Limited range by the codes
// (black 16 or 64, white 235 or 940, chroma about 128 or 512, 224 or 896 codes from it to its ends); full
// range luma over 255 or 1023, chroma about its centre over 256 at 8 bits, scaled alike at 10.
inline Pixel DecodeYCbCr(SampledPixel const& inSample, Coefficients const& inK, bool inFull, bool inTenBit)
{
    double const scale = inTenBit ? 65535.0 / 64 : 255.0, foot = inTenBit ? 4.0 : 1.0;
    double const max = inTenBit ? 1023.0 : 255.0;
    double const y = inSample.mY * scale, cb = inSample.mCb * scale, cr = inSample.mCr * scale;
    YPbPr const v =
        inFull
            ? YPbPr{y / max, (cb - 128 * foot) / 256 * (255 / max), (cr - 128 * foot) / 256 * (255 / max)}
            : YPbPr{(y - 16 * foot) / (219 * foot), (cb - 128 * foot) / (224 * foot), (cr - 128 * foot) / (224 * foot)};
    Colour const c = FromYPbPr(inK, 1.0, v);
    return {c.b, c.g, c.r, 1.0};
}

// ---- primaries ----

using Matrix3 = std::array<std::array<double, 3>, 3>;

inline Matrix3 Multiply(Matrix3 const& inA, Matrix3 const& inB)
{
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += inA[i][k] * inB[k][j];
    return m;
}

inline Matrix3 Inverse(Matrix3 const& inM)
{
    auto const& m = inM;
    double const det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int const a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return r;
}

// RGB to XYZ from the primaries' chromaticities (x, y) and the D65 white.
inline Matrix3 RGBToXYZ(std::array<std::array<double, 2>, 3> const& inPrimaries)
{
    Matrix3 p{};
    for (int c = 0; c < 3; ++c) {
        double const x = inPrimaries[c][0], y = inPrimaries[c][1];
        p[0][c] = x / y;
        p[1][c] = 1.0;
        p[2][c] = (1 - x - y) / y;
    }
    double const wx = 0.3127, wy = 0.3290;
    std::array<double, 3> const white{wx / wy, 1.0, (1 - wx - wy) / wy};
    Matrix3 const inverse = Inverse(p);
    for (int c = 0; c < 3; ++c) {
        double const s = inverse[c][0] * white[0] + inverse[c][1] * white[1] + inverse[c][2] * white[2];
        for (int r = 0; r < 3; ++r)
            p[r][c] *= s;
    }
    return p;
}

inline Matrix3 From709To2020()
{
    Matrix3 const rec709 = RGBToXYZ({{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}});
    Matrix3 const rec2020 = RGBToXYZ({{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}});
    return Multiply(Inverse(rec2020), rec709);
}

inline std::array<double, 3> Apply(Matrix3 const& inM, std::array<double, 3> const& inRGB)
{
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = inM[i][0] * inRGB[0] + inM[i][1] * inRGB[1] + inM[i][2] * inRGB[2];
    return out;
}

// ---- curves ----

constexpr double kPQ_m1 = 2610.0 / 16384, kPQ_m2 = 2523.0 / 4096 * 128;
constexpr double kPQ_c1 = 3424.0 / 4096, kPQ_c2 = 2413.0 / 4096 * 32, kPQ_c3 = 2392.0 / 4096 * 32;

// PQ signal to light, 1.0 meaning 100 cd/m2, and back; on the magnitude, with the sign.
inline double PQToLight(double inSignal)
{
    double const e = std::pow(std::abs(inSignal), 1 / kPQ_m2);
    double const light = std::pow(std::max(e - kPQ_c1, 0.0) / (kPQ_c2 - kPQ_c3 * e), 1 / kPQ_m1) * 100;
    return std::copysign(light, inSignal);
}

inline double LightToPQ(double inLight)
{
    double const y = std::pow(std::abs(inLight) / 100, kPQ_m1);
    return std::copysign(std::pow((kPQ_c1 + kPQ_c2 * y) / (1 + kPQ_c3 * y), kPQ_m2), inLight);
}

constexpr double kHLG_a = 0.17883277, kHLG_b = 1 - 4 * kHLG_a, kHLG_c = 0.55991073;

inline double HLGToSceneLight(double inSignal)
{
    double const e = std::abs(inSignal);
    double const light = e <= 0.5 ? e * e / 3 : (std::exp((e - kHLG_c) / kHLG_a) + kHLG_b) / 12;
    return std::copysign(light, inSignal);
}

// ---- the Rec. 2020 decoders ----

// BT.2020's equations on the 10-bit codes, the samples times 65535 / 64: limited range E'Y = (D - 64) / 876
// and E'C = (D - 512) / 896, full range E'Y = D / 1023 and E'C = (D - 512) / 1023.
inline std::array<double, 3> Rec2020RGB(SampledPixel const& inSample, bool inFull)
{
    double const scale = 65535.0 / 64;
    double const y = inSample.mY * scale, cb = inSample.mCb * scale - 512, cr = inSample.mCr * scale - 512;
    YPbPr const v = inFull ? YPbPr{y / 1023, cb / 1023, cr / 1023} : YPbPr{(y - 64) / 876, cb / 896, cr / 896};
    Colour const c = FromYPbPr(k2020, 1.0, v);
    return {c.r, c.g, c.b};
}

// The system gain of HLG scene light, applied with the primaries.
constexpr double kHLGSceneGain = 1.20503199;

inline Pixel Decode2020(SampledPixel const& inSample, bool inFull, Rendering inRendering)
{
    std::array<double, 3> rgb = Rec2020RGB(inSample, inFull);
    for (double& c : rgb)
        c = inRendering == Rendering::k2020PQ    ? PQToLight(c)
            : inRendering == Rendering::k2020HLG ? HLGToSceneLight(c)
                                                 : SignedPow(c, 2.4);
    std::array<double, 3> out = Apply(Inverse(From709To2020()), rgb);
    for (double& c : out)
        c = inRendering == Rendering::k2020HLG ? SignedPow(c * kHLGSceneGain, 0.5) : SignedPow(c, 1 / 2.4);
    return {out[2], out[1], out[0], 1.0};
}

// ---- encoding ----

// Rec. 709 colour in linear light to Rec. 2020 R'G'B' in [0, 1]: toward the luminance until nothing is
// negative (black when the luminance is not positive), highlights down until the largest is 1; greys are
// held to [0, 1].
inline std::array<double, 3> MapTo2020(Colour const& inC)
{
    if (inC.r == inC.g && inC.g == inC.b) {
        double const v = std::clamp(inC.r, 0.0, 1.0);
        return {v, v, v};
    }
    std::array<double, 3> c =
        Apply(From709To2020(), {SignedPow(inC.r, 2.4), SignedPow(inC.g, 2.4), SignedPow(inC.b, 2.4)});
    auto const luminance = [](std::array<double, 3> const& inRGB) {
        return k2020.kr * inRGB[0] + (1 - k2020.kr - k2020.kb) * inRGB[1] + k2020.kb * inRGB[2];
    };
    auto const about = [](std::array<double, 3>& ioRGB, double inY, double inScale) {
        for (double& v : ioRGB)
            v = inY + (v - inY) * inScale;
    };
    if (std::min({c[0], c[1], c[2]}) < 0) {
        double const y = luminance(c);
        if (y <= 0)
            return {0, 0, 0};
        double s = 1.0;
        for (double const v : c)
            if (v < 0)
                s = std::min(s, y / (y - v));
        about(c, y, s);
    }
    double const mx = std::max({c[0], c[1], c[2]});
    if (mx > 1) {
        double const mn = std::min({c[0], c[1], c[2]});
        std::array<double, 3> corner{};
        for (int i = 0; i < 3; ++i)
            corner[i] = (c[i] - mn) / (mx - mn);
        double const y = std::clamp(luminance(corner), 0.15, 0.9);
        about(c, y, (1 - y) / (mx - y));
    }
    for (double& v : c)
        v = SignedPow(v, 1 / 2.4);
    return c;
}

inline std::array<double, 3> PQ2020(Colour const& inC)
{
    std::array<double, 3> c =
        Apply(From709To2020(), {SignedPow(inC.r, 2.4), SignedPow(inC.g, 2.4), SignedPow(inC.b, 2.4)});
    for (double& v : c)
        v = LightToPQ(v);
    return c;
}

// Limited-range codes of one pixel before truncation (rounding term added, clamped): Y', Cb, Cr. The input
// is held to [-5/73, (239 - 1 / s) / 219], s = 2^(bits - 8); colour without alpha of its own is composited
// over black; 10-bit codes are the 8-bit codes times 4 (black 64, white 940, chroma 64 to 960).
inline std::array<double, 3> EncodeCodes(Coefficients const& inK, std::array<double, 3> const& inRGB, double inAlpha,
                                         bool inTenBit)
{
    double const top = inTenBit ? 238.75 / 219 : 238.0 / 219;
    auto const held = [&](double inV) { return std::clamp(inV, -5.0 / 73, top); };
    double const alpha = held(inAlpha);
    YPbPr const v = ToYPbPr(inK, {alpha, held(inRGB[0]), held(inRGB[1]), held(inRGB[2])});
    double const scale = inTenBit ? 4.0 : 1.0, foot = scale, max = inTenBit ? 1023 : 255;
    auto const code = [&](double inOffset, double inExcursion) {
        return std::clamp(inOffset * foot + inExcursion * scale * alpha + 0.5, 0.0, max);
    };
    return {code(16, 219 * v.y), code(128, 224 * v.pb), code(128, 224 * v.pr)};
}

} // namespace KR::Testing
