/*
 * Answers what the LaunchPerPixel template asks before a launch: whether the device takes the
 * pixel format, and how many groups cover the image.
 */
#include "image/frame/LaunchPerPixel.h"

namespace KR {

bool IsFourChannelFloatFormat(qelmediatypes::PixelFormat inFormat)
{
    constexpr u32 kDepthCode16 = 3;
    constexpr u32 kDepthCode32 = 5;
    u32 const depth = qelmediatypes::DepthCode(inFormat);
    return IsPackedFourChannelFormat(inFormat) && qelmediatypes::IsFloat(inFormat) &&
           (depth == kDepthCode16 || depth == kDepthCode32);
}

bool Accepts(DevicePtr const& inDevice, FloatPixels inFormat)
{
    if (!IsFourChannelFloatFormat(inFormat.mFormat))
        return false;
    // Support for 16f matters to the half format alone; the 32-bit formats pass without it.
    return ToDevicePixelFormat(inFormat.mFormat) != kDevicePixelFormat_BGRA_4444_16f || inDevice->Supports16F();
}

bool Accepts(DevicePtr const&, AnyPixels inFormat) { return BytesPerPixel(inFormat.mFormat) > 0; }

LaunchShape PerPixelShape(DevicePtr const& inDevice, std::array<int, 2> const& inSize)
{
    std::array<u32, 3> const local = GetDefaultLocalSize(inDevice);
    // Rounded up: at a local width of 16, 1921 pixels take 121 groups, so the grid can reach past
    // the image.
    return {{GroupsCovering(inSize[0], local[0]), GroupsCovering(inSize[1], local[1])}, {local[0], local[1]}};
}

} // namespace KR
