/*
 * Fills a rectangle of an image with one colour. The four fixed-colour fills supply a constant to
 * FillWithColor, which picks one of three kernels by pixel format and passes its cache to the Fill
 * template. Fill describes the rectangle as an ImageArgument and launches over its size, so the
 * checks and result codes are those of LaunchPerPixel.
 */
#include <Korrin/Fills.h>

#include "image/frame/LaunchPerPixel.h"

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\ImageProcessing\\Fills";

// Formats is FloatPixels or AnyPixels and decides which formats the launch accepts.
template <class Formats>
int Fill(DevicePtr const& inDevice, KernelCache& ioKernel, Formats inFormats, void const* inImage, int inRowBytes,
         qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight, float4 inColor)
{
    // With the origin given, the check covers the far corner: x 10 and width 20 need a pitch of at
    // least 30 pixels. mData stays the start of the image, so the kernel also receives inX and
    // inY.
    ImageArgument const image{"image", inImage, inRowBytes, {inX, inY}};
    return LaunchPerPixel(inDevice, ioKernel, inFormats, {inWidth, inHeight}, image, PitchOf(image), inFormat, inX, inY,
                          inWidth, inHeight, inColor);
}

} // namespace

int FillWithColor(DevicePtr const& inDevice, void const* inImage, int inRowBytes, qelmediatypes::PixelFormat inFormat,
                  int inX, int inY, int inWidth, int inHeight, float4 inColor)
{
    // Static, so that each kernel's lookup outlives the call and is repeated only for a new
    // context generation.
    static KernelCache sKernel8{kModule, "FillWithColorKernel_8"};
    static KernelCache sKernel16{kModule, "FillWithColorKernel_16"};
    static KernelCache sKernel32{kModule, "FillWithColorKernel_32"};
    // AnyPixels here and for the 15u format below, because FloatPixels admits four-channel float
    // formats alone.
    if (inFormat == kPixelFormat_GPU_ARGB_4444_8u)
        return Fill(inDevice, sKernel8, AnyPixels{inFormat}, inImage, inRowBytes, inFormat, inX, inY, inWidth, inHeight,
                    inColor);
    if (inFormat == kPixelFormat_GPU_ARGB_4444_15u)
        return Fill(inDevice, sKernel16, AnyPixels{inFormat}, inImage, inRowBytes, inFormat, inX, inY, inWidth,
                    inHeight, inColor);
    // Every other format ends up here; unless the size is empty, one that FloatPixels does not
    // admit returns kResult_Failure and nothing is launched.
    return Fill(inDevice, sKernel32, FloatPixels{inFormat}, inImage, inRowBytes, inFormat, inX, inY, inWidth, inHeight,
                inColor);
}

int FillWithOpaqueBlack(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                        qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight)
{
    return FillWithColor(inDevice, inImage, inRowBytes, inFormat, inX, inY, inWidth, inHeight,
                         {0.0f, 0.0f, 0.0f, 1.0f});
}

int FillWithTransparentBlack(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                             qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight)
{
    return FillWithColor(inDevice, inImage, inRowBytes, inFormat, inX, inY, inWidth, inHeight,
                         {0.0f, 0.0f, 0.0f, 0.0f});
}

int FillWithOpaqueWhite(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                        qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight)
{
    return FillWithColor(inDevice, inImage, inRowBytes, inFormat, inX, inY, inWidth, inHeight,
                         {1.0f, 1.0f, 1.0f, 1.0f});
}

// The colour channels stay 1 while alpha is 0, so this colour is not premultiplied.
int FillWithTransparentWhite(DevicePtr const& inDevice, void const* inImage, int inRowBytes,
                             qelmediatypes::PixelFormat inFormat, int inX, int inY, int inWidth, int inHeight)
{
    return FillWithColor(inDevice, inImage, inRowBytes, inFormat, inX, inY, inWidth, inHeight,
                         {1.0f, 1.0f, 1.0f, 0.0f});
}

} // namespace KR
