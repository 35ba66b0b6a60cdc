#include <Korrin/ChannelOrder.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {

int SwizzleRGBA8uToARGB8u(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inWidth,
                          int inHeight, void* outDestination, int inDestinationRowBytes)
{
    static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\ChannelOrder8", "SwizzleRGBA8utoARGB8u_Kernel"};
    // The operation takes no format: both images have four bytes a pixel, as this format has.
    AnyPixels const fourBytes{kPixelFormat_GPU_ARGB_4444_8u};
    ImageArgument const source{"source", inSource, inSourceRowBytes};
    ImageArgument const destination{"destination", outDestination, inDestinationRowBytes};
    return LaunchPerPixel(inDevice, sKernel, fourBytes, {inWidth, inHeight}, source, destination, PitchOf(source),
                          inWidth, inHeight, PitchOf(destination));
}

} // namespace KR
