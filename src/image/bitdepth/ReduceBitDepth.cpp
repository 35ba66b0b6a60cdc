/*
 * Reduces a float frame in place to the precision of a chosen channel depth, with optional
 * clamping, in one per-pixel launch. The depth is checked as an enumerator, then turned into a
 * step count that the kernel receives as its last argument.
 */
#include <Korrin/BitDepth.h>

#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"

namespace KR {
namespace {

// The largest code of the depth, the number of steps between 0 and 1; 0 for no rounding.
int DepthRange(boost::optional<qelmediatypes::ChannelBitDepth> inDepth)
{
    if (!inDepth)
        return 0;
    switch (*inDepth) {
    case qelmediatypes::kChannelBitDepth_8:
        // Eight bits hold the codes 0 to 255, so 255 steps lie between 0 and 1.
        return 255;
    case qelmediatypes::kChannelBitDepth_10:
        return 1023;
    case qelmediatypes::kChannelBitDepth_15:
        return 32768; // the 15-bit formats run from 0 to 2^15
    case qelmediatypes::kChannelBitDepth_16:
        return 65535;
    // A depth without a case above shares the result of an absent depth, so it leaves values
    // unrounded.
    default:
        return 0;
    }
}

} // namespace

int ReduceBitDepthInPlace(DevicePtr const& inDevice, void const* ioFrame, int inRowBytes,
                          qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, bool inClamp,
                          boost::optional<qelmediatypes::ChannelBitDepth> inDepth)
{
    static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\ReduceBitDepth", "ReduceBitDepthInPlaceKernel"};
    // An absent depth is a valid request and skips the check.
    if (inDepth)
        if (i32 const refused = CheckEnumerated("ReduceBitDepthInPlace", "depth", *inDepth))
            return refused;
    ImageArgument const frame{"frame", ioFrame, inRowBytes};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, frame, PitchOf(frame),
                          inFormat, inWidth, inHeight, inClamp, DepthRange(inDepth));
}

} // namespace KR
