#pragma once
// The weighted blend of device images in linear light.
// Images are checked as Transfers.h describes; missing arrays and NaN or infinite weights are refused too.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// Blends inCount sources into the destination. Each source's alpha is multiplied by its weight and
// clamped to [0, 1]; its colour, raised to the power 2.4 (sign kept), is premultiplied by that alpha; the
// sum of all sources is unpremultiplied by its alpha clamped to [0, 1] (transparent black at 8e-6 or
// less) and raised to the power 1 / 2.4. A source of weight exactly 0 is not read.
//
// All images share the pitch inRowBytes, the format (four-channel half or float, as the other pointwise
// operations) and the byte offset inOffset of their first pixel, which counts in whole 16-byte units
// whatever the format: the bytes below a whole unit are dropped, and the images are checked from there.
// The destination may be one of the sources. An empty size or a count below 1 returns 0 at once.
//
// Every source counts, however many there are: beyond ten, groups of ten are blended into scratch images
// of the destination's layout from the device's pool, about one for every ten sources
// (kResult_OutOfMemory when the pool has none), and fed back at weight 1, which returns their sums; a
// half-float partial blend is rounded once more on the way. This needs a pitch and an offset of at least 0
// (kResult_Failure otherwise).
KR_EXPORT int Accumulate(DevicePtr const& inDevice, void const* const* inSources, float const* inWeights, int inCount,
                         void* outDestination, int inRowBytes, int inOffset, qelmediatypes::PixelFormat inFormat,
                         int inWidth, int inHeight);

} // namespace KR
