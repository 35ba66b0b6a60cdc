#include <Korrin/Deinterlace.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {

int FieldReverse(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                 int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
{
    static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\FieldReverse", "FieldReverseKernel"};
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // Each line is read by the work items that write the line below it.
    if (inSource == outDestination)
        return kResult_Failure;
    ImageArgument const source{"source", inSource, inSourceRowBytes};
    ImageArgument const destination{"destination", outDestination, inDestinationRowBytes};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, source, destination,
                          PitchOf(source), PitchOf(destination), inFormat, inWidth, inHeight);
}

} // namespace KR
