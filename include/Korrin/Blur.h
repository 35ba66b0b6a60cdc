#pragma once
// Blurs of device images.
// Images are checked as Transfers.h describes, each in its own size; a single-channel row holds one value a
// pixel.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <Quivrel/BlurDirection.h>

namespace KR {

// The Gaussian blur of a four-channel half or float image (straight alpha) into outDestination, by a
// recursive filter whose cost does not depend on the radii: inHorizontalRadius and inVerticalRadius are the
// standard deviations in pixels. inDirection selects the passes (vertical first when both run; a value that
// is none of QV_BlurDirection's is refused with kResult_Failure and a trace); a pass runs when its radius is
// above 0, so a radius of 0 or less, or NaN, leaves that direction as it is. Radii above 1000 blur as 1000.
// Each pass filters the colour premultiplied, in linear light (a 2.4 power law) with inLinearize, and writes
// straight colour; a fully transparent result is transparent black.
//
// The destination may be larger or smaller than the source: the source sits centred in it, shifted by
// half the difference of the sizes rounded down, and is transparent black around. With inRepeatEdge the
// image continues with its edge pixels: each recursion starts at an edge where a constant line of the
// edge pixel would have brought it, so the border does not fade and a flat image stays flat to its edges.
//
// With no pass to run the source is copied, centred and clipped to the destination, into a destination
// first filled with transparent black when the sizes differ (then not in place: kResult_Failure); at equal
// sizes this copy moves any format that has a size, at others the formats the fills take.
// Otherwise the format must be a four-channel half or float format the device stores (kResult_Failure).
// One pass reads the source while it writes the destination, so it cannot run in place
// (kResult_Failure); two passes go through a scratch image of the destination's layout from the device's
// pool (kResult_OutOfMemory without one) and may. An empty size of either image returns 0 at once;
// a device without the kernels gives kResult_Failure too. Nothing is launched when the result is an error,
// apart from a vertical pass already queued. The work is enqueued on the device's default queue; the
// caller holds the device's exclusive access.
KR_EXPORT int GaussianBlur(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceWidth,
                           int inSourceHeight, void* outDestination, int inDestinationRowBytes, int inDestinationWidth,
                           int inDestinationHeight, qelmediatypes::PixelFormat inFormat, float inHorizontalRadius,
                           float inVerticalRadius, bool inRepeatEdge, QV_BlurDirection inDirection, bool inLinearize);

// The same Gaussian blur of a one-channel image (a matte or a mask) of inWidth x inHeight values, each a
// half when inFormat is a four-channel half-float format and a float when it is a four-channel float
// format; rows lie inRowBytes apart, as the rows of an image of that format would. Values are clamped to
// [0, 1] wherever they are read or written. A vertical pass into a scratch buffer of the image's layout
// (from the device's pool; kResult_OutOfMemory without one) is followed by a horizontal pass into
// outDestination, or back into ioImage when outDestination is null. A radius of 0 or less, or NaN,
// leaves its direction as it is (clamped). With inHoldEdge the plane continues with its edge values:
// each recursion starts where a constant line of the edge value would have brought it, so the borders do
// not fade to 0 and a flat plane stays flat to its edges. Any other format, or halves on a device without
// them, gives kResult_Failure; an empty size returns 0 at once. The work is enqueued on the device's
// default queue; the caller holds the device's exclusive access.
KR_EXPORT int SingleChannelBlur(DevicePtr const& inDevice, void* ioImage, int inRowBytes,
                                qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                                float inHorizontalRadius, float inVerticalRadius, bool inHoldEdge,
                                void* outDestination);

} // namespace KR
