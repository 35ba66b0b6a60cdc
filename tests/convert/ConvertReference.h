#pragma once
// What the conversion tests share: device images of any packed format filled and read as components in
// memory order, and plain double-precision models of the formats. The Y'CbCr matrices are derived from Kr
// and Kb, the curves from their standards' formulas; nothing here comes from the kernels' tables.

#include "ImageTestSupport.h"

#include <Korrin/PixelFormatConvert.h>

#include <qelmediatypes/NamedFormats.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace KR::Testing {

// How a format's pixel is stored: four bytes, four 16-bit words, four floats or halves, one packed 10-bit
// word (R 22-31, G 12-21, B 2-11), or three 16-bit words of 12-bit codes shifted left by 4.
enum class Packing { kBytes, kWords, kFloats, kWord10, kWords12 };

inline Packing PackingOf(qelmediatypes::PixelFormat inFormat)
{
    if (qelmediatypes::IsFloat(inFormat))
        return Packing::kFloats;
    if (BytesPerPixel(inFormat) == 6)
        return Packing::kWords12;
    if (qelmediatypes::DepthCode(inFormat) == 1)
        return Packing::kWord10;
    return qelmediatypes::DepthCode(inFormat) == 0 ? Packing::kBytes : Packing::kWords;
}

// Components in memory order (for the packed words: R, G, B and an unused fourth).
inline void WriteComponents(DeviceImage& ioImage, std::function<Pixel(int, int)> const& inPixel)
{
    if (PackingOf(ioImage.Format()) == Packing::kFloats) {
        ioImage.Upload(inPixel);
        return;
    }
    std::vector<std::uint8_t> bytes = ioImage.Bytes();
    int const bpp = BytesPerPixel(ioImage.Format());
    for (int y = 0; y < ioImage.Height(); ++y)
        for (int x = 0; x < ioImage.Width(); ++x) {
            Pixel const p = inPixel(x, y);
            std::uint8_t* const at = &bytes[static_cast<size_t>(y * ioImage.RowBytes() + x * bpp)];
            switch (PackingOf(ioImage.Format())) {
            case Packing::kBytes:
                for (int c = 0; c < 4; ++c)
                    at[c] = static_cast<std::uint8_t>(p[static_cast<size_t>(c)]);
                break;
            case Packing::kWords:
                for (int c = 0; c < 4; ++c) {
                    auto const word = static_cast<std::uint16_t>(p[static_cast<size_t>(c)]);
                    std::memcpy(at + 2 * c, &word, 2);
                }
                break;
            default: {
                auto const word = static_cast<std::uint32_t>(p[0]) << 22 | static_cast<std::uint32_t>(p[1]) << 12 |
                                  static_cast<std::uint32_t>(p[2]) << 2;
                std::memcpy(at, &word, 4);
            }
            }
        }
    ioImage.WriteBytes(bytes);
}

inline std::vector<Pixel> ReadComponents(DeviceImage const& inImage)
{
    if (PackingOf(inImage.Format()) == Packing::kFloats)
        return inImage.Download();
    std::vector<std::uint8_t> const bytes = inImage.Bytes();
    int const bpp = BytesPerPixel(inImage.Format());
    std::vector<Pixel> pixels;
    for (int y = 0; y < inImage.Height(); ++y)
        for (int x = 0; x < inImage.Width(); ++x) {
            std::uint8_t const* const at = &bytes[static_cast<size_t>(y * inImage.RowBytes() + x * bpp)];
            Pixel p{};
            switch (PackingOf(inImage.Format())) {
            case Packing::kBytes:
                for (int c = 0; c < 4; ++c)
                    p[static_cast<size_t>(c)] = at[c];
                break;
            case Packing::kWords:
            case Packing::kWords12:
                for (int c = 0; c < bpp / 2; ++c) {
                    std::uint16_t word;
                    std::memcpy(&word, at + 2 * c, 2);
                    p[static_cast<size_t>(c)] = word;
                }
                break;
            case Packing::kWord10: {
                std::uint32_t word;
                std::memcpy(&word, at, 4);
                p = {double(word >> 22), double(word >> 12 & 0x3FF), double(word >> 2 & 0x3FF), double(word & 3)};
                break;
            }
            default:
                break;
            }
            pixels.push_back(p);
        }
    return pixels;
}

// A colour in working order: straight alpha and R, G, B, in [0, 1] for the nominal range.
struct Colour {
    double a, r, g, b;
};

// Distinct per pixel, over the nominal range; premultiplied formats keep alpha away from 0 except where a
// test wants it.
inline Colour TestColour(int inX, int inY)
{
    Pixel const p = TestPixel(inX, inY);
    return {0.2 + 0.8 * p[3], p[2], p[1], p[0]};
}

inline double SignedPow(double inValue, double inExponent) { return SignedPower(inValue, inExponent); }

// ---- RGB formats ----

struct RGBModel {
    double mScale;    // 255, 32768 (15 bits) or 1 (float)
    bool mAlphaFirst; // A, R, G, B in memory; otherwise B, G, R, A
    int mAlpha;       // qelmediatypes alpha layout: 1 straight, 2 premultiplied, 3 ignored, 0 none
    bool mLinear;
};

// The library's 8- and 15-bit ARGB formats store alpha first without saying so in their properties.
inline RGBModel ModelOf(qelmediatypes::PixelFormat inFormat)
{
    double const scale =
        qelmediatypes::IsFloat(inFormat) ? 1.0 : (qelmediatypes::DepthCode(inFormat) == 2 ? 32768.0 : 255.0);
    bool const ownARGB = inFormat == kPixelFormat_GPU_ARGB_4444_8u || inFormat == kPixelFormat_GPU_ARGB_4444_15u;
    return {scale, ownARGB || (inFormat.mProperties & qelmediatypes::properties::kIsReversedOrder) != 0,
            static_cast<int>(qelmediatypes::AlphaLayout(inFormat)),
            (inFormat.mProperties & qelmediatypes::properties::kIsLinear) != 0};
}

inline Pixel InMemoryOrder(RGBModel const& inModel, Colour const& inC)
{
    return inModel.mAlphaFirst ? Pixel{inC.a, inC.r, inC.g, inC.b} : Pixel{inC.b, inC.g, inC.r, inC.a};
}

inline Colour FromMemoryOrder(RGBModel const& inModel, Pixel const& inP)
{
    return inModel.mAlphaFirst ? Colour{inP[0], inP[1], inP[2], inP[3]} : Colour{inP[3], inP[2], inP[1], inP[0]};
}

// Stored components to the straight colour that the float pixel holds.
inline Colour DecodeRGB(RGBModel const& inModel, Pixel const& inStored)
{
    Colour c = FromMemoryOrder(inModel, inStored);
    c = {c.a / inModel.mScale, c.r / inModel.mScale, c.g / inModel.mScale, c.b / inModel.mScale};
    if (inModel.mAlpha == 2)
        c = c.a <= 0.000008 ? Colour{0, 0, 0, 0} : Colour{c.a, c.r / c.a, c.g / c.a, c.b / c.a};
    else if (inModel.mAlpha != 1)
        c.a = 1.0;
    if (inModel.mLinear)
        c = {c.a, SignedPow(c.r, 1 / 2.4), SignedPow(c.g, 1 / 2.4), SignedPow(c.b, 1 / 2.4)};
    return c;
}

inline double Quantize(double inValue, double inMax) { return std::clamp(std::floor(inValue + 0.5), 0.0, inMax); }

// A straight colour to the stored components.
inline Pixel EncodeRGB(RGBModel const& inModel, Colour inC)
{
    if (inModel.mLinear)
        inC = {inC.a, SignedPow(inC.r, 2.4), SignedPow(inC.g, 2.4), SignedPow(inC.b, 2.4)};
    if (inModel.mAlpha != 1)
        inC = {inModel.mAlpha == 2 ? inC.a : 1.0, inC.r * inC.a, inC.g * inC.a, inC.b * inC.a};
    Pixel p = InMemoryOrder(inModel, inC);
    for (double& v : p)
        v *= inModel.mScale;
    if (inModel.mScale != 1.0)
        for (double& v : p)
            v = Quantize(v, inModel.mScale);
    return p;
}

// ---- Y'CbCr ----

struct Coefficients {
    double kr, kb;
};
inline constexpr Coefficients k601{0.299, 0.114};
inline constexpr Coefficients k709{0.2126, 0.0722};

struct YPbPr {
    double y, pb, pr;
};

inline YPbPr ToYPbPr(Coefficients const& inK, Colour const& inC)
{
    double const y = inK.kr * inC.r + (1 - inK.kr - inK.kb) * inC.g + inK.kb * inC.b;
    return {y, (inC.b - y) / (2 * (1 - inK.kb)), (inC.r - y) / (2 * (1 - inK.kr))};
}

inline Colour FromYPbPr(Coefficients const& inK, double inAlpha, YPbPr const& inV)
{
    double const r = inV.y + 2 * (1 - inK.kr) * inV.pr;
    double const b = inV.y + 2 * (1 - inK.kb) * inV.pb;
    return {inAlpha, r, (inV.y - inK.kr * r - inK.kb * b) / (1 - inK.kr - inK.kb), b};
}

} // namespace KR::Testing
