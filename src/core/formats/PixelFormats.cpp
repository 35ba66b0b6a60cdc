#include <Korrin/PixelFormats.h>

#include "core/formats/CustomPixelFormats.h"

#include <algorithm>
#include <array>

namespace KR {
namespace {

// Storage bits of one component, by depth code; 0 where a format has no depth the library sizes.
int StorageDepth(qelmediatypes::PixelFormat inFormat)
{
    constexpr std::array<int, 8> kBits{8, 10, 16, 16, 24, 32, 0, 0};
    return qelmediatypes::IsRegular(inFormat) ? kBits[qelmediatypes::DepthCode(inFormat)] : 0;
}

bool IsTenBitYUV422(qelmediatypes::PixelFormat inFormat)
{
    return qelmediatypes::IsRegular(inFormat) && qelmediatypes::SamplingLayout(inFormat) == 1 &&
           qelmediatypes::FormatClass(inFormat) == 0 && qelmediatypes::IsYUV(inFormat) &&
           qelmediatypes::DepthCode(inFormat) == 1 && !qelmediatypes::IsFloat(inFormat);
}

} // namespace

bool IsExtendedPixelFormat(qelmediatypes::PixelFormat inFormat)
{
    auto const exported = kCustomPixelFormats.begin() + kExportedPixelFormatCount;
    return std::find(kCustomPixelFormats.begin(), exported, inFormat) != exported;
}

int BytesPerPixel(qelmediatypes::PixelFormat inFormat)
{
    int const depth = StorageDepth(inFormat);
    bool const regular = qelmediatypes::IsRegular(inFormat);
    std::uint32_t const sampling = qelmediatypes::SamplingLayout(inFormat);
    std::uint32_t const alpha = qelmediatypes::AlphaLayout(inFormat);
    if (regular && sampling == 0 && alpha != 0) {
        return depth * 4 / 8;
    }
    if (regular && sampling == 1) {
        return depth == 10 ? 0 : depth * 2 / 8;
    }
    if (depth == 10) {
        return 4;
    }
    if (regular && sampling == 0) {
        return depth * 3 / 8;
    }
    return 0;
}

int PitchInElements(int inPitch, qelmediatypes::PixelFormat inFormat)
{
    constexpr int kTenBitGroupBytes = 16; // six pixels
    if (IsTenBitYUV422(inFormat)) {
        return inPitch / kTenBitGroupBytes;
    }
    int const bytesPerPixel = BytesPerPixel(inFormat);
    if (bytesPerPixel == 0) {
        return 0;
    }
    bool const pairs = qelmediatypes::IsRegular(inFormat) && qelmediatypes::SamplingLayout(inFormat) == 1;
    return inPitch / (pairs ? 2 * bytesPerPixel : bytesPerPixel);
}

bool IsPackedFourChannelFormat(qelmediatypes::PixelFormat inFormat)
{
    return qelmediatypes::IsRegular(inFormat) && qelmediatypes::SamplingLayout(inFormat) == 0 &&
           qelmediatypes::AlphaLayout(inFormat) != 0;
}

} // namespace KR
