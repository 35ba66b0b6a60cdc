#include "convert/dispatch/ConvertArguments.h"

#include "core/config/Trace.h"
#include "image/frame/ImageArguments.h"

#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <climits>

namespace KR {
namespace {

constexpr u32 kSampling422 = 1;
constexpr u32 kDepthCode10 = 1;
constexpr i64 kPixelsPerV210Group = 6;
constexpr i64 kBytesPerV210Group = 16;

constexpr char kOperation[] = "KR::PixelFormatConvert";

i32 Refuse(i32 inResult, char const* inArgument, char const* inReason)
{
    KR_TRACE("Korrin", 0, kOperation << ": refused the " << inArgument << ", " << inReason << TraceEndl);
    return inResult;
}

bool IsPackedTenBit422(qelmediatypes::PixelFormat inFormat)
{
    return qelmediatypes::DepthCode(inFormat) == kDepthCode10 && qelmediatypes::IsYUV(inFormat) &&
           !qelmediatypes::IsFloat(inFormat);
}

bool Is422(qelmediatypes::PixelFormat inFormat)
{
    return qelmediatypes::SamplingLayout(inFormat) == kSampling422 && qelmediatypes::IsRegular(inFormat);
}

// The unit that the kernels index a row in: a pixel, a pair or six-pixel group, or a byte of a plane.
i64 ElementBytes(qelmediatypes::PixelFormat inFormat)
{
    if (qelmediatypes::IsYUV_420_MPEG(inFormat))
        return 1;
    if (Is422(inFormat))
        return IsPackedTenBit422(inFormat) ? kBytesPerV210Group : i64{BytesPerPixel(inFormat)} * 2;
    return BytesPerPixel(inFormat);
}

// Rows of the pitch that the frame spans: the luma rows, then for a bi-planar picture its chroma rows.
i64 FrameRows(qelmediatypes::PixelFormat inFormat, int inHeight)
{
    if (qelmediatypes::IsYUV_420_MPEG(inFormat))
        return i64{inHeight} + (i64{inHeight} + 1) / 2;
    return inHeight;
}

// The side as the operation frame checks an image: its rows as bytes, or for a planar 4:2:0 picture the
// whole of the host's layout, whose planes lie where only the layout says.
ImageArgument ImageOf(ConvertSide const& inSide, i64 inRowBytes, int inWidth, int inHeight)
{
    auto const row = static_cast<int>(inRowBytes);
    ImageArgument image{inSide.mName, inSide.mData, inSide.mRowBytes, {0, 0}, 0, std::array{row, 1}};
    image.mPixelBytes = 1;
    if (qelmediatypes::IsYUV_420_MPEG(inSide.mFormat) && !qelmediatypes::IsBiPlanar(inSide.mFormat)) {
        image.mEnd = qelmediatypes::PixelFormatSize(inSide.mFormat, inWidth, inHeight);
        if (image.mEnd == 0)
            image.mEnd = -1;
    } else {
        image.mSize = std::array{row, static_cast<int>(std::min<i64>(FrameRows(inSide.mFormat, inHeight), INT_MAX))};
    }
    return image;
}

// What arithmetic alone refuses of a side; its block is looked at once both sides pass.
i32 CheckSideSizes(ConvertSide const& inSide, i64 inRowBytes, int inHeight)
{
    if (inRowBytes > INT_MAX)
        return Refuse(kResult_ArgumentOverflow, inSide.mName, "whose row is longer than a pitch can hold");
    if (inSide.mRowBytes < inRowBytes)
        return Refuse(kResult_Failure, inSide.mName, "whose pitch is below the row's bytes");
    i64 const extent = i64{inSide.mRowBytes} * (FrameRows(inSide.mFormat, inHeight) - 1) + inRowBytes;
    if (extent / ElementBytes(inSide.mFormat) > INT_MAX)
        return Refuse(kResult_ArgumentOverflow, inSide.mName, "whose frame is beyond the reach of the kernels");
    return kResult_Success;
}

} // namespace

i64 ConvertRowBytes(qelmediatypes::PixelFormat inFormat, int inWidth)
{
    if (qelmediatypes::IsYUV_420_MPEG(inFormat)) {
        i64 const sampleBytes = qelmediatypes::DepthCode(inFormat) == 0 ? 1 : 2;
        i64 const samples = qelmediatypes::IsBiPlanar(inFormat) ? (i64{inWidth} + 1) / 2 * 2 : inWidth;
        return samples * sampleBytes;
    }
    if (Is422(inFormat)) {
        if (IsPackedTenBit422(inFormat))
            return (i64{inWidth} + kPixelsPerV210Group - 1) / kPixelsPerV210Group * kBytesPerV210Group;
        return (i64{inWidth} + 1) / 2 * (i64{BytesPerPixel(inFormat)} * 2);
    }
    return i64{BytesPerPixel(inFormat)} * inWidth;
}

i32 CheckConvertArguments(DevicePtr const& inDevice, ConvertSide const& inSource, ConvertSide const& inDest,
                          int inWidth, int inHeight)
{
    if (i32 const refused = CheckDevice(inDevice, kOperation))
        return refused;
    // A side without rows (a compressed RAW frame) or a format without a size has only its pointer
    // checked; the converters refuse a format without a size.
    auto const rowBytes = [&](ConvertSide const& inSide) {
        return inSide.mHasRows ? ConvertRowBytes(inSide.mFormat, inWidth) : 0;
    };
    for (ConvertSide const* side : {&inSource, &inDest}) {
        if (!side->mData)
            return Refuse(kResult_Failure, side->mName, "which is null");
        if (i64 const row = rowBytes(*side); row > 0)
            if (i32 const refused = CheckSideSizes(*side, row, inHeight))
                return refused;
    }
    OperationFrame const frame{inDevice, kOperation, {}, {inWidth, inHeight}};
    for (ConvertSide const* side : {&inSource, &inDest})
        if (i64 const row = rowBytes(*side); row > 0)
            if (i32 const refused = CheckImage(frame, ImageOf(*side, row, inWidth, inHeight)))
                return refused;
    return kResult_Success;
}

} // namespace KR
