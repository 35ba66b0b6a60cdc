/*
 * Changes the alpha or colour of four-channel float images with three per-pixel kernels that share
 * one module. Each function keeps its kernel in a static cache, describes its buffers as
 * ImageArgument values and hands both to LaunchPerPixel together with the kernel's own parameters.
 * The gain function launches nothing at the two ends of its range, where a fill or a plain copy
 * gives the result.
 */
#include <Korrin/Alpha.h>
#include <Korrin/Fills.h>
#include <Korrin/Transfers.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\ImageProcessing\\AlphaGain";

} // namespace

// The gain only attenuates: 1.5 takes the copy branch just as 1 does, and -2 takes the fill
// branch. The fill does not read inSource.
int AlphaGain(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
              int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inGain)
{
    static KernelCache sKernel{kModule, "AlphaGainKernel"};
    // Comes before the shortcuts, so that neither the fill nor the copy is given an empty size.
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // Both tests in single precision; a NaN gain fails both and is refused.
    if (float const lower = inGain - kAmountTolerance; lower <= 0.0f)
        return FillWithTransparentBlack(inDevice, outDestination, inDestinationRowBytes, inFormat, 0, 0, inWidth,
                                        inHeight);
    if (float const upper = inGain + kAmountTolerance; upper >= 1.0f)
        return FastDeviceMemcpy2D(inDevice, inSource, inSourceRowBytes, outDestination, inDestinationRowBytes, inFormat,
                                  inWidth, inHeight);
    // Infinities have already left, positive through the copy and negative through the fill, so
    // NaN is the one non-finite value that arrives here.
    if (i32 const refused = CheckFinite("AlphaGain", "gain", inGain))
        return refused;
    ImageArgument const source{"source", inSource, inSourceRowBytes};
    ImageArgument const destination{"destination", outDestination, inDestinationRowBytes};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, source, destination,
                          PitchOf(source), PitchOf(destination), inFormat, inWidth, inHeight, inGain);
}

// ioDestination is both an input and the result, so its earlier contents matter. Each image keeps
// its own pitch.
int AlphaMultiplyWithMask(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* ioDestination,
                          int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                          int inChannel)
{
    static KernelCache sKernel{kModule, "AlphaMultiplyWithMaskKernel"};
    ImageArgument const source{"source", inSource, inSourceRowBytes};
    ImageArgument const destination{"destination", ioDestination, inDestinationRowBytes};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, source, destination,
                          PitchOf(source), PitchOf(destination), inFormat, inWidth, inHeight, inChannel);
}

int Unpremultiply(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                  int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                  float4 const& inMatteColor)
{
    static KernelCache sKernel{kModule, "UnpremultiplyKernel"};
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // Tested after the size, so an empty image succeeds whatever the matte colour holds.
    if (i32 const refused = CheckFinite("Unpremultiply", "matte colour", inMatteColor))
        return refused;
    ImageArgument const source{"source", inSource, inSourceRowBytes};
    ImageArgument const destination{"destination", outDestination, inDestinationRowBytes};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, source, destination,
                          PitchOf(source), PitchOf(destination), inFormat, inWidth, inHeight, inMatteColor);
}

} // namespace KR
