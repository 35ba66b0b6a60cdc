#include "convert/dispatch/ConvertArguments.h"

#include "core/config/Trace.h"

#include <Korrin/PixelFormats.h>

#include <climits>

namespace KR {
namespace {

constexpr u32 kSampling422 = 1;
constexpr u32 kDepthCode10 = 1;
constexpr i64 kPixelsPerV210Group = 6;
constexpr i64 kBytesPerV210Group = 16;

i32 Refuse(i32 inResult, char const* inArgument, char const* inReason)
{
    KR_TRACE("Korrin", 0, "KR::PixelFormatConvert: refused the " << inArgument << ", " << inReason << TraceEndl);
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

// Rows of the pitch that the frame spans: the luma rows, then for 4:2:0 its chroma rows and the one more
// row of a field picture.
i64 FrameRows(qelmediatypes::PixelFormat inFormat, int inHeight)
{
    if (qelmediatypes::IsYUV_420_MPEG(inFormat))
        return i64{inHeight} + (i64{inHeight} + 1) / 2 + 1;
    return inHeight;
}

i32 CheckSide(ConvertSide const& inSide, int inWidth, int inHeight)
{
    if (!inSide.mData)
        return Refuse(kResult_Failure, inSide.mName, "which is null");
    i64 const rowBytes = inSide.mHasRows ? ConvertRowBytes(inSide.mFormat, inWidth) : 0;
    if (rowBytes == 0)
        return kResult_Success; // the converters refuse a format without a size
    if (rowBytes > INT_MAX)
        return Refuse(kResult_ArgumentOverflow, inSide.mName, "whose row is longer than a pitch can hold");
    if (inSide.mRowBytes < rowBytes)
        return Refuse(kResult_Failure, inSide.mName, "whose pitch is below the row's bytes");
    i64 const extent = i64{inSide.mRowBytes} * (FrameRows(inSide.mFormat, inHeight) - 1) + rowBytes;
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
    if (!inDevice)
        return Refuse(kResult_Failure, "device", "which is null");
    if (!inDevice->mInitialized || inDevice->Terminated() || !inDevice->mDefaultCommandQueue)
        return Refuse(kResult_Failure, "device", "which is not initialised");
    if (i32 const refused = CheckSide(inSource, inWidth, inHeight))
        return refused;
    return CheckSide(inDest, inWidth, inHeight);
}

} // namespace KR
