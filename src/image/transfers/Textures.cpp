/*
 * Loads textures and binds device memory to them through the device's texture handler, after
 * checking the arguments. BindTexture and Bind3DTexture test the device, since they read its
 * handler, and then meet in BindTextureCommon, which tests the access mode, the handler and the
 * memory in that order before the handler binds. The memory check treats a stack of slices as one
 * tall image and is also used for copies from a buffer to an image.
 */
#include <Korrin/Transfers.h>

#include "image/transfers/TextureMemory.h"

#include "core/config/Trace.h"
#include "image/frame/ImageArguments.h"
#include "image/frame/TextureCache.h"

#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <climits>

namespace KR {
namespace {

// The fewest bytes that a backend reads for a texel of the format. Every backend reads the format's
// channels (pairs for a bi-planar chroma plane and two floats, one channel for a subsampled format, else
// four), or fewer where it takes the count asked for; a channel is a byte at 8 bits, two at 10 bits (as
// words) and at 15 or 16 (halves or words), four otherwise.
int SmallestTexelBytes(qelmediatypes::PixelFormat inFormat, int inChannels)
{
    // The two-channel test comes first, so a bi-planar format counts as a pair even if its
    // sampling layout is not zero.
    int const formatChannels = inFormat == kPixelFormat_GPU_UV_32f || qelmediatypes::IsBiPlanar(inFormat) ? 2
                               : qelmediatypes::SamplingLayout(inFormat) != 0                             ? 1
                                                                                                          : 4;
    // A requested count can only lower the format's own: asking for 4 of a one-channel format
    // still gives 1, and zero or less means the format's count.
    int const channels = inChannels > 0 ? std::min(inChannels, formatChannels) : formatChannels;
    switch (qelmediatypes::DepthCode(inFormat)) {
    case qelmediatypes::kChannelBitDepth_8:
        return channels;
    case qelmediatypes::kChannelBitDepth_10:
        // Four channels at 10 bits take 4 * 2 = 8 bytes as integers and 16 as floats.
        return channels * (qelmediatypes::IsFloat(inFormat) ? 4 : 2);
    case qelmediatypes::kChannelBitDepth_15:
    case qelmediatypes::kChannelBitDepth_16:
        return channels * 2;
    default:
        return channels * 4;
    }
}

} // namespace

i32 CheckTextureMemory(DevicePtr const& inDevice, char const* inOperation, void const* inData, int inOffset,
                       int inRowBytes, int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat,
                       int inChannels)
{
    // Widened before multiplying, so that the product cannot wrap: 65536 rows by 32768 slices is
    // 2147483648, one more than an int holds, and is refused below. A depth of 0 counts as 1.
    i64 const rows = i64{inHeight} * std::max(inDepth, 1);
    if (rows > INT_MAX) {
        KR_TRACE("Korrin", 0,
                 inOperation << ": refused the memory, whose slices are more rows than a size can hold" << TraceEndl);
        return kResult_ArgumentOverflow;
    }
    // Slices follow each other without a gap, so 16 slices of 64 rows are checked as 1024 rows.
    // The narrowing relies on the INT_MAX test above.
    OperationFrame const frame{inDevice, inOperation, inFormat, {inWidth, static_cast<int>(rows)}};
    return CheckImage(frame, ImageArgument{.mName = "memory",
                                           .mData = inData,
                                           .mRowBytes = inRowBytes,
                                           .mOffset = inOffset,
                                           .mPixelBytes = SmallestTexelBytes(inFormat, inChannels)});
}

// Has no error code to return: without a device, with a mode out of range or without a handler the
// caller gets a default-constructed Texture.
Texture LoadTexture(DevicePtr const& inDevice, char const* inModuleName, char const* inTextureName, int inAddressMode,
                    int inFilterMode)
{
    Texture texture;
    if (!inDevice)
        return texture;
    // The check takes a first and a last value, so it relies on the modes being numbered without
    // gaps between them.
    if (CheckEnumerated("LoadTexture", "address mode", inAddressMode, kTextureAddress_Wrap, kTextureAddress_Border) ||
        CheckEnumerated("LoadTexture", "filter mode", inFilterMode, kTextureFilter_Point, kTextureFilter_Linear))
        return texture;
    // The copied pointer keeps the handler alive until the load returns.
    if (boost::shared_ptr<TextureHandler> const handler = inDevice->mTextureHandler)
        handler->LoadTextureImpl(inDevice, texture, inModuleName, inTextureName, inAddressMode, inFilterMode);
    return texture;
}

int BindTexture(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inRowBytes,
                int inWidth, int inHeight, qelmediatypes::PixelFormat inFormat, int inChannels)
{
    if (i32 const refused = CheckDevice(inDevice, "BindTexture"))
        return refused;
    // A flat texture is bound as a single slice, for reading.
    return BindTextureCommon(inDevice->mTextureHandler, inDevice, ioTexture, inData, inOffset, inRowBytes, inWidth,
                             inHeight, 1, inFormat, inChannels, kAccessMode_Read);
}

int Bind3DTexture(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inRowBytes,
                  int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels)
{
    // Must precede the return below, which dereferences inDevice to reach its handler.
    if (i32 const refused = CheckDevice(inDevice, "Bind3DTexture"))
        return refused;
    return BindTextureCommon(inDevice->mTextureHandler, inDevice, ioTexture, inData, inOffset, inRowBytes, inWidth,
                             inHeight, inDepth, inFormat, inChannels, kAccessMode_Read);
}

int BindTextureCommon(boost::shared_ptr<TextureHandler> const& inHandler, DevicePtr const& inDevice, Texture& ioTexture,
                      void const* inData, int inOffset, int inRowBytes, int inWidth, int inHeight, int inDepth,
                      qelmediatypes::PixelFormat inFormat, int inChannels, AccessMode inMode)
{
    // Held for the call: inHandler may be the device's own, which initialising the device again replaces.
    boost::shared_ptr<TextureHandler> const handler = inHandler;
    // Repeated here because this function can also be called directly, with a handler of the
    // caller's choice.
    if (i32 const refused = CheckDevice(inDevice, "BindTextureCommon"))
        return refused;
    if (!inDevice->SupportsTextureAccessMode(inMode)) {
        // Of the refusals in this function only this one clears ioTexture; the others return with
        // it as it was.
        ioTexture = Texture{};
        return kResult_AccessModeUnsupported;
    }
    if (!handler)
        return kResult_Failure;
    if (i32 const refused = CheckTextureMemory(inDevice, "BindTextureCommon", inData, inOffset, inRowBytes, inWidth,
                                               inHeight, inDepth, inFormat, inChannels))
        return refused;
    // The handler receives the caller's own height and depth, not the combined row count used for
    // the check.
    return handler->BindImpl(inDevice, ioTexture, inData, inOffset, inRowBytes, inWidth, inHeight, inDepth, inFormat,
                             inChannels, inMode);
}

} // namespace KR
