/*
 * Maps media pixel formats to the renderer's own names through one table and works out where each
 * plane of a 4:2:0 picture lies. Both buffer getters go through Fill, which turns the renderer's
 * name back into a media format, asks LayOut for each plane's row bytes and rows, and steps an
 * address from plane to plane. Nothing here reads or writes the picture itself, so the base
 * address only serves as a number.
 */
#include <Quivrel/PlaneLayout.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace {

using qelmediatypes::PixelFormat;

constexpr std::int64_t kRowAlignment = 128;
constexpr std::int64_t kPlanarHeightAlignment = 32;

struct Named {
    PixelFormat mFormat;
    QV_PixelFormat mRendererFormat;
};

#define QV_NAMED_ROW(NAME, CODE, PROPERTIES) {qelmediatypes::kPixelFormat_##NAME, QV_PixelFormat_##NAME},
// Expands the same list as the enum in the header, so a format added to that list gets its name
// and its row together.
constexpr Named kNamed[] = {QEL_NAMED_PIXEL_FORMATS_420(QV_NAMED_ROW)};
#undef QV_NAMED_ROW

PixelFormat FormatOf(QV_PixelFormat inFormat)
{
    for (Named const& row : kNamed)
        if (row.mRendererFormat == inFormat)
            return row.mFormat;
    return {};
}

// Needs a value of 0 or more. With a multiple of 128, 1920 stays 1920 and 1921 becomes 2048.
constexpr std::int64_t RoundUp(std::int64_t inValue, std::int64_t inMultiple)
{
    return (inValue + inMultiple - 1) / inMultiple * inMultiple;
}

struct Plane {
    std::int64_t mRowBytes = 0;
    std::int64_t mRows = 0;
};

// Gives the planes of inFormat at the size, in buffer order; false when the renderer has no such layout or
// a row would not fit the 32-bit row bytes.
template <std::size_t N>
bool LayOut(PixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight, std::array<Plane, N>& outPlanes)
{
    bool const biPlanar = qelmediatypes::IsBiPlanar(inFormat);
    // N is the number of planes the caller has room for, so a bi-planar format is refused for
    // three planes and a three-plane one for two.
    if (!qelmediatypes::IsYUV_420_MPEG(inFormat) || biPlanar != (N == 2) || inWidth < 1 || inHeight < 1)
        return false;
    std::int64_t const sampleBytes = qelmediatypes::DepthCode(inFormat) == 0 ? 1 : 2;
    std::uint32_t const formatClass = qelmediatypes::FormatClass(inFormat);
    bool const extraRow =
        (formatClass == 9 || formatClass == 11 || formatClass == 13) && qelmediatypes::DepthCode(inFormat) != 1;
    std::int64_t const lumaRow = RoundUp(inWidth * sampleBytes, kRowAlignment);
    // The sums are 64-bit, so a very wide row is caught here before Fill narrows it. A chroma row
    // is never longer than the luma row, so one test covers all planes.
    if (lumaRow > std::numeric_limits<std::int32_t>::max())
        return false;
    if (biPlanar) {
        // The chroma plane interleaves U and V: as many bytes a row as the luma plane.
        outPlanes[0] = {lumaRow, inHeight};
        outPlanes[1] = {lumaRow, (inHeight + 1) / 2 + (extraRow ? 1 : 0)};
        return true;
    }
    // For example, 1920 x 1080 with one-byte samples gives 1088 luma rows of 1920 bytes and 544
    // chroma rows of 1024 bytes.
    std::int64_t const height = RoundUp(inHeight, kPlanarHeightAlignment);
    std::int64_t const chromaRow = RoundUp(inWidth / 2 * sampleBytes, kRowAlignment);
    outPlanes[0] = {lumaRow, height};
    outPlanes[1] = {chromaRow, height / 2};
    outPlanes[2] = {chromaRow, height / 2 + (extraRow ? 1 : 0)};
    return true;
}

template <std::size_t N>
void Fill(void const* inBase, QV_PixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight,
          std::uint64_t* outPlanes, std::int32_t* outRowBytes)
{
    std::array<Plane, N> planes{};
    // LayOut writes the planes only once all its tests have passed, so after a failure they are
    // still zero.
    bool const known = LayOut(FormatOf(inFormat), inWidth, inHeight, planes);
    auto address = reinterpret_cast<std::uintptr_t>(inBase);
    for (std::size_t plane = 0; plane < N; ++plane) {
        // With a null base the first plane's offset is 0 as well, so only the row bytes tell a
        // known layout from a refused one.
        outPlanes[plane] = known ? address : 0;
        outRowBytes[plane] = known ? static_cast<std::int32_t>(planes[plane].mRowBytes) : 0;
        address += static_cast<std::uintptr_t>(planes[plane].mRowBytes * planes[plane].mRows);
    }
}

} // namespace

QV_PixelFormat QV_QELPixelFormatToQVPixelFormat(qelmediatypes::PixelFormat const& inFormat)
{
    for (Named const& row : kNamed)
        if (row.mFormat == inFormat)
            return row.mRendererFormat;
    return QV_PixelFormat_Unknown;
}

void QV_GetPlanarBuffers(void const* inBase, QV_PixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight,
                         std::uint64_t outPlanes[3], std::int32_t outRowBytes[3])
{
    Fill<3>(inBase, inFormat, inWidth, inHeight, outPlanes, outRowBytes);
}

void QV_GetBiPlanarBuffers(void const* inBase, QV_PixelFormat inFormat, std::int32_t inWidth, std::int32_t inHeight,
                           std::uint64_t outPlanes[2], std::int32_t outRowBytes[2])
{
    Fill<2>(inBase, inFormat, inWidth, inHeight, outPlanes, outRowBytes);
}
