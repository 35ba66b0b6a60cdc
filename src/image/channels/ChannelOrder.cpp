#include <Korrin/ChannelOrder.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {

int SwizzleRGBA8uToARGB8u(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inWidth,
                          int inHeight, void* outDestination, int inDestinationRowBytes)
{
    static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\ChannelOrder8", "SwizzleRGBA8utoARGB8u_Kernel"};
    // The operation takes no format: both images have four bytes a pixel, as this format has.
    AnyPixels const fourBytes{kPixelFormat_GPU_ARGB_4444_8u};
    return LaunchPerPixel(inDevice, sKernel, fourBytes, {inWidth, inHeight}, inSource, outDestination,
                          RowBytes{inSourceRowBytes}, inWidth, inHeight, RowBytes{inDestinationRowBytes});
}

} // namespace KR
