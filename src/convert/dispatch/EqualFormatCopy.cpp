#include "convert/dispatch/EqualFormatCopy.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/Transfers.h>

#include <qelmediatypes/NamedFormats.h>

namespace KR {
namespace {

constexpr u32 kSampling422 = 1;
constexpr u32 kDepthCode10 = 1;
constexpr i64 kPixelsPerV210Group = 6;
constexpr i64 kBytesPerV210Group = 16;
// A 4-byte format whose copy moves bytes unchanged: rows of other layouts are copied as such words.
constexpr qelmediatypes::PixelFormat kWordFormat = qelmediatypes::kPixelFormat_BGRA_4444_8u;
constexpr int kWordBytes = 4;

bool IsPackedTenBit422(qelmediatypes::PixelFormat inFormat)
{
    return qelmediatypes::DepthCode(inFormat) == kDepthCode10 && qelmediatypes::IsYUV(inFormat) &&
           !qelmediatypes::IsFloat(inFormat);
}

// The bytes of one 4:2:2 row of inWidth pixels: whole pairs, or whole groups of six.
i64 RowBytes422(qelmediatypes::PixelFormat inFormat, int inWidth)
{
    if (IsPackedTenBit422(inFormat))
        return (inWidth + kPixelsPerV210Group - 1) / kPixelsPerV210Group * kBytesPerV210Group;
    i64 const pairBytes = i64{BytesPerPixel(inFormat)} * 2;
    return (inWidth + 1) / 2 * pairBytes;
}

int CopyWords(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, void* outDest, int inDestPitch,
              i64 inRowBytes, int inRows)
{
    if (inRowBytes <= 0 || inRowBytes % kWordBytes != 0)
        return kResult_Failure;
    return FastDeviceMemcpy2D(inDevice, inSrc, inSrcPitch, outDest, inDestPitch, kWordFormat,
                              static_cast<int>(inRowBytes / kWordBytes), inRows);
}

// Three-plane pictures carry chroma planes of width / 2 samples.
bool HasChroma(qelmediatypes::PixelFormat inFormat, int inWidth)
{
    return qelmediatypes::IsBiPlanar(inFormat) || inWidth >= 2;
}

} // namespace

int CopyEqualFormats(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, void* outDest, int inDestPitch,
                     qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
{
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    if (qelmediatypes::IsYUV_420_MPEG(inFormat)) {
        if (!HasChroma(inFormat, inWidth))
            return kResult_Failure;
        i64 const bytes = qelmediatypes::PixelFormatSize(inFormat, inWidth, inHeight);
        return CopyWords(inDevice, inSrc, static_cast<int>(bytes), outDest, static_cast<int>(bytes), bytes, 1);
    }
    if (qelmediatypes::SamplingLayout(inFormat) == kSampling422 && qelmediatypes::IsRegular(inFormat))
        return CopyWords(inDevice, inSrc, inSrcPitch, outDest, inDestPitch, RowBytes422(inFormat, inWidth), inHeight);
    return FastDeviceMemcpy2D(inDevice, inSrc, inSrcPitch, outDest, inDestPitch, inFormat, inWidth, inHeight);
}

} // namespace KR
