#include <Korrin/Alpha.h>
#include <Korrin/Fills.h>
#include <Korrin/Transfers.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\ImageProcessing\\AlphaGain";

} // namespace

int AlphaGain(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
              int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inGain)
{
    static KernelCache sKernel{kModule, "AlphaGainKernel"};
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // Both tests in single precision; a NaN gain fails both and reaches the kernel.
    if (float const lower = inGain - kAmountTolerance; lower <= 0.0f)
        return FillWithTransparentBlack(inDevice, outDestination, inDestinationRowBytes, inFormat, 0, 0, inWidth,
                                        inHeight);
    if (float const upper = inGain + kAmountTolerance; upper >= 1.0f)
        return FastDeviceMemcpy2D(inDevice, inSource, inSourceRowBytes, outDestination, inDestinationRowBytes, inFormat,
                                  inWidth, inHeight);
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, inSource, outDestination,
                          RowBytes{inSourceRowBytes}, RowBytes{inDestinationRowBytes}, inFormat, inWidth, inHeight,
                          inGain);
}

int AlphaMultiplyWithMask(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* ioDestination,
                          int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                          int inChannel)
{
    static KernelCache sKernel{kModule, "AlphaMultiplyWithMaskKernel"};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, inSource, ioDestination,
                          RowBytes{inSourceRowBytes}, RowBytes{inDestinationRowBytes}, inFormat, inWidth, inHeight,
                          inChannel);
}

int Unpremultiply(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                  int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                  float4 const& inMatteColor)
{
    static KernelCache sKernel{kModule, "UnpremultiplyKernel"};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, inSource, outDestination,
                          RowBytes{inSourceRowBytes}, RowBytes{inDestinationRowBytes}, inFormat, inWidth, inHeight,
                          inMatteColor);
}

} // namespace KR
