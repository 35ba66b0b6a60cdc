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
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, inSource, outDestination,
                          RowBytes{inSourceRowBytes}, RowBytes{inDestinationRowBytes}, inFormat, inWidth, inHeight);
}

} // namespace KR
