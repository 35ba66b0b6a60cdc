#pragma once
// Changes of the alpha channel of four-channel float device images, and copies of alpha (matte)
// information between them.
//
// The images are kPixelFormat_GPU_BGRA_4444_16f or kPixelFormat_GPU_BGRA_4444_32f (or their BGRX and
// linear variants), straight alpha; pitches are in bytes. Any other format, or half floats on a device
// without them, gives kResult_Failure with nothing launched, except where a shortcut below hands the work
// to a fill or a copy, which take the formats they take. An empty size returns 0 at once. The work is
// enqueued on the device's default queue; the caller holds the device's exclusive access and observes
// completion through the queue.
//
// Images are checked as Transfers.h describes; a NaN gain and a NaN or infinite matte colour are refused too.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// Alpha times inGain, unclamped; the colour is kept. A gain of 8e-6 or less fills the destination with
// transparent black without reading the source (FillWithTransparentBlack); a gain within 8e-6 of 1 or
// above copies the source unchanged (FastDeviceMemcpy2D). Source and destination may be the same image.
KR_EXPORT int AlphaGain(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                        int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                        float inGain);

// The destination holds the mask on entry: it receives the source's colour with alpha = the source's
// alpha times the mask's channel inChannel (0 red, 1 green, 2 blue, 3 alpha, any other value red),
// clamped to [0, 1].
KR_EXPORT int AlphaMultiplyWithMask(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                                    void* ioDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat,
                                    int inWidth, int inHeight, int inChannel);

// Removes the matte colour (x blue, y green, z red; w unused) that the source was composited over: the
// matte times 1 - alpha comes off each colour channel, clamped to [0, 1], and the colour is divided by the
// alpha clamped to [0, 1]. A pixel of alpha 8e-6 or less becomes transparent black.
KR_EXPORT int Unpremultiply(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                            int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                            float4 const& inMatteColor);

// Packed alpha: every source pixel holds the alpha of four destination pixels in its blue, green, red and
// alpha channels, which become destination columns 4x to 4x + 3 (those inside the destination) with
// colour 0. Rows past the destination's height are not read.
//
// Both copies return 0 for an empty destination before anything else; source and destination are of one
// float width (both 16-bit or both 32-bit), since the source is read in the destination's.
KR_EXPORT int CopyPackedAlpha(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                              qelmediatypes::PixelFormat inSourceFormat, int inSourceWidth, int inSourceHeight,
                              void* outDestination, int inDestinationRowBytes,
                              qelmediatypes::PixelFormat inDestinationFormat, int inDestinationWidth,
                              int inDestinationHeight);

// Unpacked alpha: every destination pixel becomes colour 0 with the alpha of the source pixel at the same
// place, or alpha 0 outside the source.
KR_EXPORT int CopyUnpackedAlpha(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                                qelmediatypes::PixelFormat inSourceFormat, int inSourceWidth, int inSourceHeight,
                                void* outDestination, int inDestinationRowBytes,
                                qelmediatypes::PixelFormat inDestinationFormat, int inDestinationWidth,
                                int inDestinationHeight);

// In place: the image's alpha times the mask's channel inChannel (3 alpha, 2 blue, 1 green, any other
// value red), or 1 minus it with inInvert, clamped to [0, 1]; the colour is kept. Both images have the
// format, the size and the pitch given.
KR_EXPORT int BlendUnpackedAlpha(DevicePtr const& inDevice, void const* inMask, void* ioImage,
                                 qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, int inRowBytes,
                                 int inChannel, bool inInvert);

} // namespace KR
