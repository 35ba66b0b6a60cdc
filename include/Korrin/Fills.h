#pragma once
// Fills of a rectangle of a device image with one colour.
//
// The colour is {x, y, z, w} with w the alpha: the four-channel float formats store it as it stands
// (blue, green, red, alpha for BGRA), unclamped. kPixelFormat_GPU_ARGB_4444_8u and
// kPixelFormat_GPU_ARGB_4444_15u store w first, then x, y, z, each clamped to [0, 1] and scaled to 255 or
// 32768 with rounding. Any other format, or half floats on a device without them, gives kResult_Failure
// with nothing launched.
//
// The rectangle starts at column inX, row inY and must lie inside the buffer. An empty rectangle returns
// 0 at once. The fill is enqueued on the device's default queue; the caller holds the device's exclusive
// access and observes completion through the queue.
//
// The rectangle is checked as Transfers.h describes.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// inImage is written although the pointer is const.
KR_EXPORT int FillWithColor(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                            qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight,
                            float4 inColor);

// (0, 0, 0, 1), (0, 0, 0, 0), (1, 1, 1, 1) and (1, 1, 1, 0).
KR_EXPORT int FillWithOpaqueBlack(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                                  qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight);
KR_EXPORT int FillWithTransparentBlack(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                                       qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth,
                                       int inHeight);
KR_EXPORT int FillWithOpaqueWhite(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                                  qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight);
KR_EXPORT int FillWithTransparentWhite(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                                       qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth,
                                       int inHeight);

} // namespace KR
