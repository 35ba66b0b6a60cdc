/*
 * Moves alpha between images that may differ in size, and blends a mask into an image of the same
 * size. The two copy functions differ in their kernel and in which image sets the launch grid;
 * both go through one shared helper that checks the formats and describes the images. The blend
 * needs one format, one size and one pitch, so it launches directly.
 */
#include <Korrin/Alpha.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\ImageProcessing\\CopyAlpha";

// The kernels read the source in the destination's float width, so both are of one width: then the
// destination's bytes per pixel also convert the source's pitch.
bool SameFloatWidth(qelmediatypes::PixelFormat inSource, qelmediatypes::PixelFormat inDestination)
{
    // The four-channel test is made on the source alone, because equal device formats carry its
    // float width over to the destination. A source of 16-bit floats with a destination of 32-bit
    // floats is refused.
    return IsFourChannelFloatFormat(inSource) && ToDevicePixelFormat(inSource) == ToDevicePixelFormat(inDestination);
}

// The caller picks the grid to suit its kernel: the source's size or the destination's. The kernel
// cache also comes from the caller, since each kernel needs a static one of its own.
int CopyAlpha(DevicePtr const& inDevice, KernelCache& ioKernel, std::array<int, 2> const& inGrid, void const* inSource,
              int inSourceRowBytes, qelmediatypes::PixelFormat inSourceFormat, int inSourceWidth, int inSourceHeight,
              void* outDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inDestinationFormat,
              int inDestinationWidth, int inDestinationHeight)
{
    // An empty destination succeeds before the formats are compared, so mismatched formats are not
    // reported for it.
    if (inDestinationWidth < 1 || inDestinationHeight < 1)
        return kResult_Success;
    if (!SameFloatWidth(inSourceFormat, inDestinationFormat))
        return kResult_Failure;
    // Both images state their own size because the grid describes only one of them when the sizes
    // differ. The source adds its format, as the launch is described by the destination's.
    ImageArgument const source{.mName = "source",
                               .mData = inSource,
                               .mRowBytes = inSourceRowBytes,
                               .mSize = std::array{inSourceWidth, inSourceHeight},
                               .mFormat = inSourceFormat};
    ImageArgument const destination{.mName = "destination",
                                    .mData = outDestination,
                                    .mRowBytes = inDestinationRowBytes,
                                    .mSize = std::array{inDestinationWidth, inDestinationHeight}};
    // Only the destination's format reaches the kernel, which is why SameFloatWidth has to pass
    // first.
    return LaunchPerPixel(inDevice, ioKernel, FloatPixels{inDestinationFormat}, inGrid, source, destination,
                          PitchOf(source), inSourceWidth, inSourceHeight, PitchOf(destination), inDestinationFormat,
                          inDestinationWidth, inDestinationHeight);
}

} // namespace

int CopyPackedAlpha(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                    qelmediatypes::PixelFormat inSourceFormat, int inSourceWidth, int inSourceHeight,
                    void* outDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inDestinationFormat,
                    int inDestinationWidth, int inDestinationHeight)
{
    static KernelCache sKernel{kModule, "CopyAlphaKernel"};
    // One work item per packed source pixel.
    return CopyAlpha(inDevice, sKernel, {inSourceWidth, inSourceHeight}, inSource, inSourceRowBytes, inSourceFormat,
                     inSourceWidth, inSourceHeight, outDestination, inDestinationRowBytes, inDestinationFormat,
                     inDestinationWidth, inDestinationHeight);
}

// The grid here is the destination's size, one work item per destination pixel, where
// CopyPackedAlpha walks the source.
int CopyUnpackedAlpha(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                      qelmediatypes::PixelFormat inSourceFormat, int inSourceWidth, int inSourceHeight,
                      void* outDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inDestinationFormat,
                      int inDestinationWidth, int inDestinationHeight)
{
    static KernelCache sKernel{kModule, "CopyDeepAlphaKernel"};
    return CopyAlpha(inDevice, sKernel, {inDestinationWidth, inDestinationHeight}, inSource, inSourceRowBytes,
                     inSourceFormat, inSourceWidth, inSourceHeight, outDestination, inDestinationRowBytes,
                     inDestinationFormat, inDestinationWidth, inDestinationHeight);
}

// The mask has no pitch parameter of its own: inRowBytes describes both buffers, so a caller must
// lay the mask out with the image's rows. That is also why a single PitchOf is passed to the
// kernel.
int BlendUnpackedAlpha(DevicePtr const& inDevice, void const* inMask, void* ioImage,
                       qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, int inRowBytes, int inChannel,
                       bool inInvert)
{
    static KernelCache sKernel{kModule, "BlendDeepAlphaKernel"};
    ImageArgument const mask{"mask", inMask, inRowBytes};
    ImageArgument const image{"image", ioImage, inRowBytes};
    return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, mask, image, inFormat, inWidth,
                          inHeight, PitchOf(image), inChannel, inInvert);
}

} // namespace KR
