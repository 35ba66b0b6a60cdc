/*
 * Bytes move between two pictures of one format along one of three paths: a 4:2:0 picture as a
 * single long row holding all its planes, a regular 4:2:2 picture row by row in 4-byte words, and
 * other formats through the device copy of their own pixels. CopyWords serves the first two paths
 * and turns a byte count into a width in words.
 */
#include "convert/dispatch/EqualFormatCopy.h"

#include "convert/dispatch/ConvertArguments.h"
#include "convert/dispatch/Layout420.h"
#include "core/config/Trace.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/Transfers.h>

#include <qelmediatypes/NamedFormats.h>

namespace KR {
namespace {

constexpr u32 kSampling422 = 1;
// A 4-byte format whose copy moves bytes unchanged: rows of other layouts are copied as such words.
constexpr qelmediatypes::PixelFormat kWordFormat = qelmediatypes::kPixelFormat_BGRA_4444_8u;
constexpr int kWordBytes = 4;

int CopyWords(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, void* outDest, int inDestPitch,
              i64 inRowBytes, int inRows)
{
    // The division below would drop a remainder and leave the row's last bytes uncopied, so such a
    // row is refused, as is a count of 0.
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
        int const layoutRowBytes = LayoutRowBytes420(inFormat, inWidth, inHeight);
        // The block is copied whole, with the plane offsets the layout gives it, so a different
        // pitch on either side would put its rows in the wrong place.
        if (inSrcPitch != layoutRowBytes || inDestPitch != layoutRowBytes) {
            KR_TRACE("Korrin", 0,
                     "KR::PixelFormatConvert: refused the pitches, which are not the row bytes of the pictures' "
                     "layout"
                         << TraceEndl);
            return kResult_Failure;
        }
        i64 const bytes = qelmediatypes::PixelFormatSize(inFormat, inWidth, inHeight);
        // An unpadded 8-bit picture of 1920 x 1080 has 3110400 bytes, which go as one row of
        // 777600 words.
        return CopyWords(inDevice, inSrc, static_cast<int>(bytes), outDest, static_cast<int>(bytes), bytes, 1);
    }
    // Five pixels of an 8-bit 4:2:2 format are three pairs of 4 bytes, so each row copies 12
    // bytes, or 3 words.
    if (qelmediatypes::SamplingLayout(inFormat) == kSampling422 && qelmediatypes::IsRegular(inFormat))
        return CopyWords(inDevice, inSrc, inSrcPitch, outDest, inDestPitch, ConvertRowBytes(inFormat, inWidth),
                         inHeight);
    return FastDeviceMemcpy2D(inDevice, inSrc, inSrcPitch, outDest, inDestPitch, inFormat, inWidth, inHeight);
}

} // namespace KR
