#pragma once
// The host's pixel format: a four-character code and a 32-bit properties word.

#include <qelcore/Export.h>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace qelmediatypes {

using PixelFormatProperties = std::uint32_t;

constexpr PixelFormatProperties kPixelFormatProperties_Invalid = 0;

// The properties word, bit 0 the least significant.
namespace properties {
constexpr std::uint32_t kIsYUV = 0x1;
constexpr std::uint32_t kDepthShift = 1, kDepthMask = 0xE; // 0 8-bit, 1 10, 2 15, 3 16, 4 24, 5 32
constexpr std::uint32_t kIsFloat = 0x10;
constexpr std::uint32_t kColorMatrixShift = 5, kColorMatrixMask = 0x60; // 0 601, 1 709, 2 2020, 3 2020 HDR
constexpr std::uint32_t kIsFullRange = 0x80;
constexpr std::uint32_t kAlphaShift = 8, kAlphaMask = 0x700;         // 0 none, 1 straight, 2 premultiplied, 3 ignored
constexpr std::uint32_t kSamplingShift = 11, kSamplingMask = 0x1800; // 0 4:4:4, 1 4:2:2, 2 fixed, 3 variable
constexpr std::uint32_t kIsReversedOrder = 0x2000;
constexpr std::uint32_t kIsLinear = 0x4000;
constexpr std::uint32_t kFormatClassShift = 15, kFormatClassMask = 0x78000;
constexpr std::uint32_t kKindShift = 19, kKindMask = 0x180000; // 1: a regular format
constexpr std::uint32_t kRegular = 0x80000;

// A field's value moved into place, for composing properties words.
constexpr std::uint32_t Depth(std::uint32_t inCode) { return inCode << kDepthShift & kDepthMask; }
constexpr std::uint32_t Matrix(std::uint32_t inMatrix) { return inMatrix << kColorMatrixShift & kColorMatrixMask; }
constexpr std::uint32_t Alpha(std::uint32_t inLayout) { return inLayout << kAlphaShift & kAlphaMask; }
constexpr std::uint32_t Sampling(std::uint32_t inLayout) { return inLayout << kSamplingShift & kSamplingMask; }
constexpr std::uint32_t Class(std::uint32_t inClass) { return inClass << kFormatClassShift & kFormatClassMask; }
} // namespace properties

// Depth of one channel; the values are those of the properties word's depth field.
enum ChannelBitDepth : std::int32_t {
    kChannelBitDepth_8 = 0,
    kChannelBitDepth_10 = 1,
    kChannelBitDepth_15 = 2,
    kChannelBitDepth_16 = 3,
    kChannelBitDepth_24 = 4,
    kChannelBitDepth_32 = 5,
};

struct PixelFormat {
    std::uint32_t mCode = 0; // four characters, the first in the lowest byte
    PixelFormatProperties mProperties = kPixelFormatProperties_Invalid;

    friend constexpr bool operator==(PixelFormat const&, PixelFormat const&) = default;
};

static_assert(sizeof(PixelFormat) == 8);

// The code of four characters, the first in the lowest byte: MakeCode("@CDA") is 0x41444340.
constexpr std::uint32_t MakeCode(char const (&inText)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(inText[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inText[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inText[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inText[3])) << 24;
}

constexpr PixelFormat MakePixelFormat(char const (&inCode)[5], PixelFormatProperties inProperties)
{
    return PixelFormat{MakeCode(inCode), inProperties};
}

constexpr PixelFormat kPixelFormat_Invalid{};

constexpr std::uint32_t DepthCode(PixelFormat inFormat)
{
    return (inFormat.mProperties & properties::kDepthMask) >> properties::kDepthShift;
}
constexpr std::uint32_t AlphaLayout(PixelFormat inFormat)
{
    return (inFormat.mProperties & properties::kAlphaMask) >> properties::kAlphaShift;
}
constexpr std::uint32_t SamplingLayout(PixelFormat inFormat)
{
    return (inFormat.mProperties & properties::kSamplingMask) >> properties::kSamplingShift;
}
constexpr std::uint32_t FormatClass(PixelFormat inFormat)
{
    return (inFormat.mProperties & properties::kFormatClassMask) >> properties::kFormatClassShift;
}
constexpr std::uint32_t ColorMatrix(PixelFormat inFormat)
{
    return (inFormat.mProperties & properties::kColorMatrixMask) >> properties::kColorMatrixShift;
}
constexpr bool IsRegular(PixelFormat inFormat)
{
    return (inFormat.mProperties & properties::kKindMask) == properties::kRegular;
}
constexpr bool IsYUV(PixelFormat inFormat) { return (inFormat.mProperties & properties::kIsYUV) != 0; }
constexpr bool IsFloat(PixelFormat inFormat) { return (inFormat.mProperties & properties::kIsFloat) != 0; }
constexpr bool IsDV(PixelFormat inFormat) { return FormatClass(inFormat) >= 1 && FormatClass(inFormat) <= 8; }
constexpr bool IsYUV_420_MPEG(PixelFormat inFormat)
{
    return IsYUV(inFormat) && FormatClass(inFormat) >= 9 && FormatClass(inFormat) <= 14 &&
           SamplingLayout(inFormat) == 3;
}

constexpr bool IsBiPlanar(PixelFormat inFormat)
{
    return IsYUV(inFormat) && (FormatClass(inFormat) == 13 || FormatClass(inFormat) == 14) &&
           SamplingLayout(inFormat) == 3;
}

// The characters of the code, up to its first zero byte.
QEL_EXPORT std::string CodeText(PixelFormat inFormat);

// Bytes of one row of a packed format (4:4:4, 4:2:2 pairs, the 10-bit 4:2:2 layout of six pixels in 16
// bytes), rounded up to a multiple of 128 that is also a whole number of pixel groups, so that a pitch
// counted in pixels stays exact. 0 for planar, compressed and irregular formats and for widths below 1.
QEL_EXPORT std::int32_t UncompressedPixelFormatRowBytes(PixelFormat inFormat, std::int32_t inWidth);

// Bytes of a whole image: the rows of a packed format, or the planes of a 4:2:0 picture laid out one after
// the other (luma, then the interleaved chroma plane or the U and V planes). 0 for formats without a size
// of their own (DV, RAW, irregular), for sizes below 1 and for images larger than 2^31 - 1 bytes.
//
// 4:2:0 planes: rows of 8-bit samples, or of 16-bit samples for depths above 8, rounded up to 128 bytes.
// Bi-planar: both planes as wide as the picture; the chroma plane has (height + 1) / 2 rows. Three planes:
// the height is first rounded up to 32; the chroma planes are width / 2 samples wide and half as high.
// Field pictures (classes 9, 11, 13) of a depth code other than 1 carry one more row in their last plane.
QEL_EXPORT std::int32_t PixelFormatSize(PixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight);

// Makes LookupPropertiesForName give inProperties for inCode, also for a code of a named format;
// registering a code again replaces its properties. Thread-safe.
QEL_EXPORT void RegisterCustomPixelFormatProperties(std::uint32_t inCode, PixelFormatProperties inProperties);

// The properties of the format with this code: the registered ones, else those of the named format,
// else kPixelFormatProperties_Invalid.
QEL_EXPORT PixelFormatProperties LookupPropertiesForName(std::uint32_t inCode);

// A named format's name ("BGRA_4444_8u"); any other format reads "Custom " with its code and its
// properties in hexadecimal ("Custom @CDA 0008011A"; a code of other characters is given in hexadecimal).
QEL_EXPORT std::string PixelFormatDescription(PixelFormat inFormat);

// Writes PixelFormatDescription.
QEL_EXPORT std::ostream& operator<<(std::ostream& ioStream, PixelFormat inFormat);

} // namespace qelmediatypes
