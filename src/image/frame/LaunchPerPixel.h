#pragma once
// What every image operation does alike: the launch over a grid of pixels. An operation reads as
//
//   static KernelCache sKernel{"..\\..\\Src\\ImageProcessing\\AlphaGain", "AlphaGainKernel"};
//   return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight},
//                         inSource, outDest, RowBytes{inSourceRowBytes}, RowBytes{inDestRowBytes}, inFormat,
//                         inWidth, inHeight, inGain);
//
// with the kernel's arguments in parameter order. RowBytes{n} reaches the kernel as n divided by the
// bytes per pixel of the launch's format (truncated), Offset16{n} as n / 16 (offsets that count
// four-channel float pixels whatever the storage).

#include "image/frame/KernelCache.h"

#include "core/queue/LaunchKernel.h"

#include <Korrin/PixelFormats.h>

#include <array>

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

} // namespace detail

// 0 for an empty size; kResult_Failure for a format the launch does not accept, a missing kernel or a
// device without a slot; otherwise the binding's or the queue's result. Nothing is launched on failure.
template <class Formats, class... Args>
i32 LaunchPerPixel(DevicePtr const& inDevice, KernelCache& ioKernel, Formats inFormats, std::array<int, 2> inSize,
                   Args const&... inArgs)
{
    if (inSize[0] < 1 || inSize[1] < 1)
        return kResult_Success;
    if (!Accepts(inDevice, inFormats))
        return kResult_Failure;
    void* const kernel = ioKernel.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    int const bytesPerPixel = BytesPerPixel(inFormats.mFormat);
    LaunchShape const shape = PerPixelShape(inDevice, inSize);
    return LaunchKernel2D(inDevice, kernel, shape.mGroups, shape.mLocal,
                          detail::PrepareArgument(inArgs, bytesPerPixel)...);
}

} // namespace KR
