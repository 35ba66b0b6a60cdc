#pragma once
// The dissolve between two device images.
// Images are checked as Transfers.h describes; a NaN amount is refused.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// Mixes inFirst (weight inAmount) and inSecond (weight 1 - inAmount) into the destination, optionally in
// linear light (colour raised to the power 2.4 before, 1 / 2.4 after). Where one image's alpha is 8e-6 or
// less the other is written with its alpha scaled by its weight; where both alphas agree within 8e-6 the
// colours mix by the weights with the first's alpha; elsewhere they mix by their shares of alpha
// (alpha times weight), whose sum is the alpha.
//
// An amount of 8e-6 or less, or the same buffer for both images, copies the second image (with its
// pitch); an amount within 8e-6 of 1 or above copies the first; both through FastDeviceMemcpy2D, which
// copies nothing onto itself. The images share the format (four-channel half or float, as the other
// pointwise operations) and the size; pitches are in bytes. An empty size returns 0 at once. The work is
// enqueued on the device's default queue; the caller holds the device's exclusive access.
KR_EXPORT int CrossDissolve(DevicePtr const& inDevice, void const* inFirst, void const* inSecond, void* outDestination,
                            int inFirstRowBytes, int inSecondRowBytes, int inDestinationRowBytes,
                            qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inAmount,
                            bool inLinear);

} // namespace KR
