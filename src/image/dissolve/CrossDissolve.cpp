/*
 * Blends two images into a destination by an amount: at or near 0 the result is a plain copy of
 * the second image, at or near 1 a copy of the first, and amounts between go to a kernel through
 * LaunchPerPixel.
 */
#include <Korrin/CrossDissolve.h>
#include <Korrin/Transfers.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {
int CrossDissolve(DevicePtr const& inDevice, void const* inFirst, void const* inSecond, void* outDestination,
                  int inFirstRowBytes, int inSecondRowBytes, int inDestinationRowBytes,
                  qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inAmount, bool inLinear)
{
    static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\CrossDissolve", "CrossDissolveKernel"};
    // An empty size succeeds before the device or any pointer is looked at.
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // Both tests in single precision; a NaN amount fails both and is refused.
    if (float const lower = inAmount - kAmountTolerance; lower <= 0.0f || inFirst == inSecond)
        return FastDeviceMemcpy2D(inDevice, inSecond, inSecondRowBytes, outDestination, inDestinationRowBytes, inFormat,
                                  inWidth, inHeight);
    // An amount of 0.999995 gives about 1.000003 and copies the first image. Positive infinity
    // also ends here, as negative infinity does in the test above.
    if (float const upper = inAmount + kAmountTolerance; upper >= 1.0f)
        return FastDeviceMemcpy2D(inDevice, inFirst, inFirstRowBytes, outDestination, inDestinationRowBytes, inFormat,
                                  inWidth, inHeight);
    // NaN is the one non-finite amount that gets this far, and only when the two sources are
    // different pointers.
    if (i32 const refused = CheckFinite("CrossDissolve", "amount", inAmount))
        return refused;
    ImageArgument const first{"first source", inFirst, inFirstRowBytes};
    ImageArgument const second{"second source", inSecond, inSecondRowBytes};
    ImageArgument const destination{"destination", outDestination, inDestinationRowBytes};
    // Each PitchOf reaches the kernel in pixels: 7680 bytes at 16 to a pixel arrive as 480.
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, first, second, destination,
                          PitchOf(first), PitchOf(second), PitchOf(destination), inFormat, inWidth, inHeight, inAmount,
                          inLinear);
}

} // namespace KR
