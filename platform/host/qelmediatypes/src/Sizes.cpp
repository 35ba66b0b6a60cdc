/*
 * Computes row and image sizes in 64 bits and narrows them at the end, with 0 standing for no size
 * or too large a result. Packed formats are reduced to a pixel group, whose bytes give the row;
 * 4:2:0 pictures are summed plane by plane. The two paths do not overlap, since packed groups
 * require format class 0 and planar pictures classes 9 to 14.
 */
#include <qelmediatypes/PixelFormat.h>

#include <array>
#include <cstdint>
#include <limits>
#include <numeric>

namespace qelmediatypes {
namespace {

constexpr std::int64_t kRowAlignment = 128;
constexpr std::int64_t kPlanarHeightAlignment = 32;
// Sizes are given as 32-bit ints; a row above this makes any image too large, and stopping there keeps the
// products of rows and heights inside 64 bits.
constexpr std::int64_t kMaxBytes = std::numeric_limits<std::int32_t>::max();

constexpr std::int64_t RoundUp(std::int64_t inValue, std::int64_t inMultiple)
{
    // Expects a non-negative value and a positive multiple: for 300 and 128, 427 / 128 gives 3,
    // and 3 * 128 = 384.
    return (inValue + inMultiple - 1) / inMultiple * inMultiple;
}

// Bytes of one stored component by depth code (10-, 15- and 16-bit in two bytes); 0 for the invalid codes.
int BytesPerComponent(PixelFormat inFormat)
{
    constexpr std::array<int, 8> kBytes{1, 2, 2, 2, 3, 4, 0, 0};
    return kBytes[DepthCode(inFormat)];
}

// The pixels along a row that one stored group holds, and its bytes.
struct PixelGroup {
    std::int64_t mPixels = 0;
    // 0 marks a format without a packed layout; test it before dividing by mPixels, which is then
    // 0 too.
    std::int64_t mBytes = 0;
};

bool IsTenBit422(PixelFormat inFormat) { return IsYUV(inFormat) && DepthCode(inFormat) == 1 && !IsFloat(inFormat); }

PixelGroup PackedGroup(PixelFormat inFormat)
{
    int const component = BytesPerComponent(inFormat);
    if (!IsRegular(inFormat) || FormatClass(inFormat) != 0 || component == 0 || AlphaLayout(inFormat) > 3) {
        return {};
    }
    if (SamplingLayout(inFormat) == 0 && AlphaLayout(inFormat) == 0) {
        // Three 10-bit components share one 32-bit word.
        return {1, DepthCode(inFormat) == 1 ? 4 : 3 * component};
    }
    if (SamplingLayout(inFormat) == 0) {
        return {1, 4 * component};
    }
    if (SamplingLayout(inFormat) == 1) {
        return IsTenBit422(inFormat) ? PixelGroup{6, 16} : PixelGroup{2, 4 * component};
    }
    return {};
}

std::int64_t PackedRowBytes(PixelFormat inFormat, std::int64_t inWidth)
{
    PixelGroup const group = PackedGroup(inFormat);
    if (group.mBytes == 0 || inWidth < 1) {
        return 0;
    }
    std::int64_t const groups = (inWidth + group.mPixels - 1) / group.mPixels;
    // A 3-byte group rounds to lcm(128, 3) = 384 bytes, exactly 128 pixels; 128 alone could leave
    // a fraction of a pixel.
    return RoundUp(groups * group.mBytes, std::lcm(kRowAlignment, group.mBytes));
}

std::int64_t PlanarSize(PixelFormat inFormat, std::int64_t inWidth, std::int64_t inHeight)
{
    if (!IsRegular(inFormat) || DepthCode(inFormat) > 3) {
        return 0;
    }
    std::int64_t const sampleBytes = DepthCode(inFormat) == 0 ? 1 : 2;
    std::uint32_t const formatClass = FormatClass(inFormat);
    bool const extraRow = (formatClass == 9 || formatClass == 11 || formatClass == 13) && DepthCode(inFormat) != 1;
    std::int64_t const lumaRow = RoundUp(inWidth * sampleBytes, kRowAlignment);
    if (lumaRow > kMaxBytes) {
        return 0;
    }
    if (IsBiPlanar(inFormat)) {
        // 1920x1080 in 8 bits, class 14: 1920 * (1080 + 540) = 3110400 bytes; class 13 adds one
        // 1920-byte row.
        std::int64_t const chromaRows = (inHeight + 1) / 2 + (extraRow ? 1 : 0);
        return lumaRow * (inHeight + chromaRows);
    }
    std::int64_t const height = RoundUp(inHeight, kPlanarHeightAlignment);
    std::int64_t const chromaRow = RoundUp(inWidth / 2 * sampleBytes, kRowAlignment);
    // The same picture in three planes without the extra row: 1920 * 1088 + 1024 * 544 * 2 =
    // 3203072 bytes, the 960-byte chroma rows having grown to 1024.
    return lumaRow * height + chromaRow * (height / 2) * 2 + (extraRow ? chromaRow : 0);
}

std::int32_t ToInt32(std::int64_t inBytes) { return inBytes <= kMaxBytes ? static_cast<std::int32_t>(inBytes) : 0; }

} // namespace

std::int32_t UncompressedPixelFormatRowBytes(PixelFormat inFormat, std::int32_t inWidth)
{
    return ToInt32(PackedRowBytes(inFormat, inWidth));
}

std::int32_t PixelFormatSize(PixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight)
{
    if (inWidth < 1 || inHeight < 1) {
        return 0;
    }
    if (IsYUV_420_MPEG(inFormat)) {
        return ToInt32(PlanarSize(inFormat, inWidth, inHeight));
    }
    std::int64_t const rowBytes = PackedRowBytes(inFormat, inWidth);
    // Checked before multiplying: a row can near 2^35 bytes, which times a height near 2^31 would
    // overflow 64 bits.
    return rowBytes > kMaxBytes ? 0 : ToInt32(rowBytes * inHeight);
}

} // namespace qelmediatypes
