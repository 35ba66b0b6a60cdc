#pragma once
// The low-pass prefilter that the library's own operations run before they resample an image at a
// smaller scale: a separable Lanczos-2 convolution whose reach grows as the scale shrinks.
//
// For a scale s along an axis (output size over input size) the radius is ceil(2 / s), 63 at most (and
// for s of 2/63 or less); the 2 r + 1 taps are L((i - r) s) with L(t) = sinc(t) sinc(t / 2) inside
// |t| < 2 and 0 outside, normalised to a sum of 1. Reads past the image repeat its border pixel. A scale
// below 1 along one axis only filters that axis; otherwise both are filtered, horizontally into a
// planar scratch image and vertically from it.
// Images are checked as Transfers.h describes.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// Source and destination are four-channel float images (kPixelFormat_GPU_BGRA_4444_16f or _32f and their
// variants) of one size, sharing inRowBytes, which the scratch uses too. The destination holds linear-light
// colour (a 2.4 power law) premultiplied by the alpha clamped to [0, 1], and that alpha. An empty size
// returns 0 at once; another format, or half floats on a device without them, kResult_Failure. The work
// is enqueued on the device's default queue; the caller holds the device's exclusive access.
int LowPass(DevicePtr const& inDevice, void const* inSource, void* outDestination, int inRowBytes,
            qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inScaleX, float inScaleY);

} // namespace KR
