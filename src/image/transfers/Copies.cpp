#include <Korrin/Transfers.h>

#include "image/frame/LaunchPerPixel.h"
#include "image/transfers/CopyRegions.h"

#include <Korrin/PixelFormats.h>

#include <cstdint>

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\Transfer\\Memory";
constexpr i64 kOffsetUnit = 16; // one four-channel 32-bit float pixel

// The rows that a copy addresses in one buffer. The float kernels count pitches in whole pixels and offsets
// in 16-byte units, so the four-channel float formats drop what is left over; other formats are copied at
// the bytes given.
BufferRows RowsOf(int inRowBytes, i64 inStart, int inBytesPerPixel, bool inFloats)
{
    if (!inFloats)
        return {inStart, inRowBytes};
    return {inStart, i64{inRowBytes / inBytesPerPixel} * inBytesPerPixel};
}

i64 OffsetStart(int inOffset, bool inFloats) { return inFloats ? inOffset / kOffsetUnit * kOffsetUnit : inOffset; }

// The rows moved unchanged, in the widest of 4, 2 or 1 bytes that every start, pitch and row length allows.
i32 CopyBytes(DevicePtr const& inDevice, void const* inSource, void* outDestination,
              qelmediatypes::PixelFormat inFormat, CopyRegions const& inRegions)
{
    static KernelCache sKernel{kModule, "CopyMemory2DBytesKernel"};
    BufferRows const& source = inRegions.mSource;
    BufferRows const& destination = inRegions.mDestination;
    int unit = 4;
    for (i64 const bytes : {source.mStart, source.mPitch, destination.mStart, destination.mPitch, inRegions.mRowBytes})
        while (bytes % unit != 0)
            unit /= 2;
    auto const units = [unit](i64 inBytes) { return static_cast<int>(inBytes / unit); };
    int const width = units(inRegions.mRowBytes);
    int const height = static_cast<int>(inRegions.mRows);
    return LaunchPerPixel(inDevice, sKernel, AnyPixels{inFormat}, {width, height}, CheckedBuffer{inSource},
                          CheckedBuffer{outDestination}, units(source.mPitch), units(source.mStart),
                          units(destination.mPitch), units(destination.mStart), unit, width, height);
}

// A buffer copied onto itself needs nothing; one whose source and destination overlap otherwise cannot be
// copied by work items that run in any order. Source and destination share bytes in one buffer named
// twice, and on CUDA, where a pointer is an address, also in two pointers into one block: there both are
// placed from the destination's address. The four-channel float formats go through inLaunchFloats where
// the device stores them.
template <class LaunchFloats>
i32 Copy(DevicePtr const& inDevice, void const* inSource, void* outDestination, qelmediatypes::PixelFormat inFormat,
         CopyRegions const& inRegions, LaunchFloats const& inLaunchFloats)
{
    if (inSource == outDestination || inDevice->mFramework == kDeviceFramework_CUDA) {
        CopyRegions regions = inRegions;
        regions.mSource.mStart += static_cast<i64>(reinterpret_cast<std::uintptr_t>(inSource) -
                                                   reinterpret_cast<std::uintptr_t>(outDestination));
        RegionOverlap const overlap = CompareRegions(regions);
        if (overlap == RegionOverlap::kSame)
            return kResult_Success;
        if (overlap == RegionOverlap::kOverlapping)
            return kResult_Failure;
    }
    if (IsFourChannelFloatFormat(inFormat) && Accepts(inDevice, FloatPixels{inFormat}))
        return inLaunchFloats();
    return CopyBytes(inDevice, inSource, outDestination, inFormat, inRegions);
}

} // namespace

int FastDeviceMemcpy2D(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                       int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
{
    return FastDeviceMemcpy2DWithOffsets(inDevice, inSource, inSourceRowBytes, 0, outDestination, inDestinationRowBytes,
                                         0, inFormat, inWidth, inHeight);
}

int FastDeviceMemcpy2DWithOffsets(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                                  int inSourceOffset, void* outDestination, int inDestinationRowBytes,
                                  int inDestinationOffset, qelmediatypes::PixelFormat inFormat, int inWidth,
                                  int inHeight)
{
    static KernelCache sKernel{kModule, "CopyMemory2DKernel"};
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    ImageArgument const source{
        .mName = "source", .mData = inSource, .mRowBytes = inSourceRowBytes, .mOffset = inSourceOffset};
    ImageArgument const destination{.mName = "destination",
                                    .mData = outDestination,
                                    .mRowBytes = inDestinationRowBytes,
                                    .mOffset = inDestinationOffset};
    if (i32 const refused = CheckImages({inDevice, "FastDeviceMemcpy2DWithOffsets", inFormat, {inWidth, inHeight}},
                                        {source, destination}))
        return refused;
    int const bytesPerPixel = BytesPerPixel(inFormat);
    bool const floats = IsFourChannelFloatFormat(inFormat);
    CopyRegions const regions{
        RowsOf(inSourceRowBytes, OffsetStart(inSourceOffset, floats), bytesPerPixel, floats),
        RowsOf(inDestinationRowBytes, OffsetStart(inDestinationOffset, floats), bytesPerPixel, floats),
        i64{inWidth} * bytesPerPixel, inHeight};
    return Copy(inDevice, inSource, outDestination, inFormat, regions, [&] {
        return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, source, destination,
                              PitchOf(source), Offset16{inSourceOffset}, PitchOf(destination),
                              Offset16{inDestinationOffset}, inFormat, inWidth, inHeight);
    });
}

int DeviceCopyRect(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                   int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inSourceX, int inSourceY,
                   int inDestinationX, int inDestinationY, int inWidth, int inHeight)
{
    static KernelCache sKernel{kModule, "CopyRectKernel"};
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    ImageArgument const source{"source", inSource, inSourceRowBytes, {inSourceX, inSourceY}};
    ImageArgument const destination{
        "destination", outDestination, inDestinationRowBytes, {inDestinationX, inDestinationY}};
    if (i32 const refused =
            CheckImages({inDevice, "DeviceCopyRect", inFormat, {inWidth, inHeight}}, {source, destination}))
        return refused;
    int const bytesPerPixel = BytesPerPixel(inFormat);
    bool const floats = IsFourChannelFloatFormat(inFormat);
    auto const rowsAt = [&](int inRowBytes, int inX, int inY) {
        BufferRows rows = RowsOf(inRowBytes, 0, bytesPerPixel, floats);
        rows.mStart = inY * rows.mPitch + i64{inX} * bytesPerPixel;
        return rows;
    };
    CopyRegions const regions{rowsAt(inSourceRowBytes, inSourceX, inSourceY),
                              rowsAt(inDestinationRowBytes, inDestinationX, inDestinationY),
                              i64{inWidth} * bytesPerPixel, inHeight};
    return Copy(inDevice, inSource, outDestination, inFormat, regions, [&] {
        return LaunchPerPixel(inDevice, sKernel, FloatPixels{inFormat}, {inWidth, inHeight}, CheckedBuffer{inSource},
                              CheckedBuffer{outDestination}, PitchOf(source), PitchOf(destination), inFormat, inSourceX,
                              inSourceY, inDestinationX, inDestinationY, inWidth, inHeight);
    });
}

} // namespace KR
