#pragma once
// The composite of an upper layer over a lower layer under a blend mode.
// Images are checked as Transfers.h describes; an opacity that is NaN or infinite is refused where it would
// reach a kernel.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <Quivrel/BlendMode.h>

namespace KR {

// Blends inUpper, whose alpha is scaled by inOpacity, over inLower into outDestination, which may be the
// lower layer's buffer itself. Pixels hold straight colour; a blend whose alpha comes to 8e-6 or less gives
// transparent black.
//
// Normal is the usual over; with inLinearComposite it blends in linear light (colour raised to the power
// 2.4 before, 1 / 2.4 after), a flag that no other mode reads. A Normal layer of opacity 8e-6 or less
// (the float nearest to it included) is invisible, and the lower layer is copied through
// FastDeviceMemcpy2D, whatever the flags, which copies nothing onto itself. DarkerColor and LighterColor
// weigh colours by Rec. 601 luma when inWidth is 720 or less and by Rec. 709 luma above, so inWidth is the
// image's real width; Dissolve takes whole pixels of either layer by a pseudo-random value of the pixel's
// position, the same on every call. With inPreserveAlpha the result keeps the upper layer's alpha.
//
// The three images share the format and the size; pitches are in bytes. The blend takes four-channel half
// or float pixels: any other format, or half floats on a device without them, gives kResult_Failure (the
// copy of an invisible layer moves the pixels of any format that has a size). An empty size returns 0 at
// once; a mode outside QV_BlendMode (traced), or a mode whose kernel the device lacks, kResult_NotImplemented.
// Nothing is launched when the result is an error. The work is enqueued on the device's default queue;
// the caller holds the device's exclusive access.
KR_EXPORT int Composite(DevicePtr const& inDevice, void const* inUpper, int inUpperRowBytes, void const* inLower,
                        int inLowerRowBytes, void* outDestination, int inDestinationRowBytes,
                        qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inOpacity,
                        QV_BlendMode inBlendMode, bool inLinearComposite, bool inPreserveAlpha);

} // namespace KR
