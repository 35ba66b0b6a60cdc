#pragma once
// What every image operation does alike: the launch over a grid of pixels. An operation reads as
//
//   static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\AlphaGain", "AlphaGainKernel"};
//   ImageArgument const source{"source", inSource, inSourceRowBytes};
//   ImageArgument const destination{"destination", outDest, inDestRowBytes};
//   return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight},
//                         source, destination, PitchOf(source), PitchOf(destination), inFormat,
//                         inWidth, inHeight, inGain);
//
// with the kernel's arguments in parameter order. Every buffer is an ImageArgument: the frame checks each one
// against the launch's format and size (ImageArguments.h) and binds its pointer; a bare pointer does
// not compile. RowBytes{n} reaches the kernel as n divided by the
// bytes per pixel of the launch's format (truncated), Offset16{n} as n / 16 (offsets that count
// four-channel float pixels whatever the storage).

#include "image/frame/ImageArguments.h"
#include "image/frame/KernelCache.h"

#include "core/queue/LaunchKernel.h"

#include <Korrin/PixelFormats.h>

#include <array>
#include <type_traits>

namespace KR {

// The float nearest to 8e-6 (0x370637BD): an amount, gain, opacity or scale this close to 0 or 1 counts
// as 0 or 1.
constexpr float kAmountTolerance = 7.99999998e-06f;

struct RowBytes {
    int mBytes;
};

struct Offset16 {
    int mBytes;
};

inline RowBytes PitchOf(ImageArgument const& inImage) { return {inImage.mRowBytes}; }

// A buffer that the operation has checked with CheckImages in a geometry other than the launch's (a copy
// in units of 4, 2 or 1 bytes, say); the launch binds it without checking it again.
struct CheckedBuffer {
    void const* mData;
};

// The formats a launch accepts. FloatPixels: the four-channel half and float formats, halves only on a
// device that stores them. AnyPixels: every format whose pixels have a size.
struct FloatPixels {
    qelmediatypes::PixelFormat mFormat;
};

struct AnyPixels {
    qelmediatypes::PixelFormat mFormat;
};

// Four packed float channels of 16 or 32 bits (the BGRA, BGRX and linear variants).
bool IsFourChannelFloatFormat(qelmediatypes::PixelFormat inFormat);
bool Accepts(DevicePtr const& inDevice, FloatPixels inFormat);
bool Accepts(DevicePtr const& inDevice, AnyPixels inFormat);

// The groups that cover inExtent items, inPerGroup to a group.
inline u32 GroupsCovering(int inExtent, u32 inPerGroup)
{
    u32 const extent = static_cast<u32>(inExtent);
    return extent / inPerGroup + (extent % inPerGroup != 0 ? 1 : 0);
}

// The grid over inSize with the device's default local size.
struct LaunchShape {
    std::array<u32, 2> mGroups;
    std::array<u32, 2> mLocal;
};
LaunchShape PerPixelShape(DevicePtr const& inDevice, std::array<int, 2> const& inSize);

namespace detail {

template <class T>
T const& PrepareArgument(T const& inArgument, int)
{
    return inArgument;
}

inline int PrepareArgument(RowBytes inPitch, int inBytesPerPixel) { return inPitch.mBytes / inBytesPerPixel; }

inline int PrepareArgument(Offset16 inOffset, int) { return inOffset.mBytes / 16; }

inline void const* PrepareArgument(ImageArgument const& inImage, int) { return inImage.mData; }

inline void const* PrepareArgument(CheckedBuffer inBuffer, int) { return inBuffer.mData; }

template <class T>
i32 CheckArgument(OperationFrame const&, T const&)
{
    return kResult_Success;
}

inline i32 CheckArgument(OperationFrame const& inFrame, ImageArgument const& inImage)
{
    return CheckImage(inFrame, inImage);
}

} // namespace detail

// 0 for an empty size; kResult_Failure for a device or an image that the frame refuses, a format the
// launch does not accept, a missing kernel or a device without a slot; otherwise the binding's or the
// queue's result. Nothing is launched on failure.
template <class Formats, class... Args>
i32 LaunchPerPixel(DevicePtr const& inDevice, KernelCache& ioKernel, Formats inFormats, std::array<int, 2> inSize,
                   Args const&... inArgs)
{
    static_assert(!(std::is_pointer_v<Args> || ...),
                  "a buffer reaches the launch as an ImageArgument, which the frame checks");
    if (inSize[0] < 1 || inSize[1] < 1)
        return kResult_Success;
    if (i32 const refused = CheckDevice(inDevice, ioKernel.Name()))
        return refused;
    if (!Accepts(inDevice, inFormats))
        return kResult_Failure;
    OperationFrame const frame{inDevice, ioKernel.Name(), inFormats.mFormat, inSize};
    i32 refused = kResult_Success;
    ((refused = refused ? refused : detail::CheckArgument(frame, inArgs)), ...);
    if (refused)
        return refused;
    void* const kernel = ioKernel.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    int const bytesPerPixel = BytesPerPixel(inFormats.mFormat);
    LaunchShape const shape = PerPixelShape(inDevice, inSize);
    return LaunchKernel2D(inDevice, kernel, shape.mGroups, shape.mLocal,
                          detail::PrepareArgument(inArgs, bytesPerPixel)...);
}

} // namespace KR
