#pragma once
// Float frames limited to the values of an integer channel depth.
// The frame is checked as Transfers.h describes.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/optional.hpp>

namespace KR {

// Rewrites the frame in place (although the pointer is const): every channel, alpha included, is clamped
// to [0, 1] when inClamp is set, then rounded to the nearest multiple of 1 / R, R being the largest code
// of inDepth: 255 (8 bits), 1023 (10), 32768 (15, whose formats run from 0 to 32768) or 65535 (16).
// Without a depth, or with 24 or 32 bits, the values are not rounded; a value that is none of
// ChannelBitDepth's is refused with kResult_Failure and a trace. The frame is four-channel half or
// float (as the other pointwise operations); the pitch is in bytes. An empty size returns 0 at once; the
// work is enqueued on the device's default queue, the caller holding the device's exclusive access.
KR_EXPORT int ReduceBitDepthInPlace(DevicePtr const& inDevice, void const* ioFrame, int inRowBytes,
                                    qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, bool inClamp,
                                    boost::optional<qelmediatypes::ChannelBitDepth> inDepth);

} // namespace KR
