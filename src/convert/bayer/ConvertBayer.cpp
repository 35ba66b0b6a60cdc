#include "convert/dispatch/Converters.h"
#include "core/memory/RecordedDeviceMemory.h"
#include "image/frame/ImageArguments.h"
#include "image/frame/LaunchPerPixel.h"

#include <Korrin/CommandQueue.h>

#include <qelcore/RecycledMemory.h>
#include <qelmediatypes/NamedFormats.h>

#include <cstring>
#include <optional>

namespace KR {
namespace {

namespace mt = qelmediatypes;

constexpr char kModule[] = "PixelFormatConvert_Bayer";
KernelCache sLinear{kModule, "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Linear_Kernel"};
KernelCache sLirrelGreen{kModule, "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Lirrel_Green_Kernel"};
KernelCache sLirrelChroma{kModule, "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Lirrel_Chroma_Tweak_Kernel"};

// The host stores the colour matrix at float 1 of the source buffer.
constexpr int kMatrixOffset = 1;

// The kernels read red, green / green, blue; the other mosaics are flipped vertically, or have red and
// blue exchanged, or both.
struct Pattern {
    u32 mCode;
    int mFlip;
    int mSwapRB;
};

constexpr Pattern kPatterns[] = {
    {mt::kPixelFormat_Bayer_RGGB_32f.mCode, 0, 0},
    {mt::kPixelFormat_Bayer_BGGR_32f.mCode, 0, 1},
    {mt::kPixelFormat_Bayer_GRBG_32f.mCode, 1, 1},
    {mt::kPixelFormat_Bayer_GBRG_32f.mCode, 1, 0},
};

std::optional<Pattern> PatternOf(mt::PixelFormat inFormat)
{
    for (Pattern const& pattern : kPatterns)
        if (pattern.mCode == inFormat.mCode)
            return pattern;
    return std::nullopt;
}

// The side data the host lays out with a frame, at these byte offsets.
constexpr std::size_t kSampleOffsetAt = 0; // i32: byte offset of the first photosite in the source buffer
constexpr std::size_t kClipAt = 40;        // three f32: the clip values of red, green and blue
constexpr std::size_t kApplyGammaAt = 0x20034;
constexpr std::size_t kSideDataBytes = kApplyGammaAt + 1;

struct SideData {
    int mSampleOffset; // floats
    float4 mClip;
    int mApplyGamma;
};

template <class T>
T ReadAt(std::byte const* inData, std::size_t inOffset)
{
    T value;
    std::memcpy(&value, inData + inOffset, sizeof(T));
    return value;
}

// Missing or short side data, and a sample offset that is negative or not of whole floats, would steer the
// kernels' reads outside the source: refused.
std::optional<SideData> ReadSideData(RecycledMemoryPtr const& inMemory, int inSwapRB)
{
    if (!inMemory || !inMemory->Data() || inMemory->Size() < kSideDataBytes)
        return std::nullopt;
    std::byte const* const data = inMemory->Data();
    i32 const offset = ReadAt<i32>(data, kSampleOffsetAt);
    if (offset < 0 || offset % static_cast<i32>(sizeof(float)) != 0)
        return std::nullopt;
    float const red = ReadAt<float>(data, kClipAt);
    float const green = ReadAt<float>(data, kClipAt + 4);
    float const blue = ReadAt<float>(data, kClipAt + 8);
    float4 const clip = inSwapRB ? float4{blue, green, red, 1.0f} : float4{red, green, blue, 1.0f};
    return SideData{offset / static_cast<i32>(sizeof(float)), clip, data[kApplyGammaAt] != std::byte{0} ? 1 : 0};
}

// What both methods bind: the frame's values, the pitches in elements and the even size.
struct Frame {
    void const* mSource;
    void* mDest;
    mt::PixelFormat mSourceFormat;
    mt::PixelFormat mDestFormat;
    int mSourcePitch; // floats
    int mDestPitch;   // pixels
    int mWidth;
    int mHeight;
    Pattern mPattern;
    SideData mSide;
    LaunchShape mShape; // one work item per 2 x 2 cell
};

i32 LaunchLinear(DevicePtr const& inDevice, void* inKernel, Frame const& inFrame)
{
    return LaunchKernel2D(inDevice, inKernel, inFrame.mShape.mGroups, inFrame.mShape.mLocal, inFrame.mSource,
                          inFrame.mDest, inFrame.mSide.mSampleOffset, inFrame.mSourcePitch, inFrame.mPattern.mFlip,
                          inFrame.mSourceFormat, inFrame.mDestPitch, inFrame.mPattern.mFlip, inFrame.mDestFormat,
                          inFrame.mWidth, inFrame.mHeight, inFrame.mPattern.mSwapRB, inFrame.mSide.mClip, kMatrixOffset,
                          inFrame.mSide.mApplyGamma);
}

// Green along edges into a scratch image of the destination's pitch and format, then red and blue from it
// into the destination.
i32 LaunchLirrel(DevicePtr const& inDevice, void* inGreen, void* inChroma, Frame const& inFrame, int inDestRowBytes,
                 int inHeight)
{
    i64 const scratchBytes = i64{inDestRowBytes} * inHeight;
    if (scratchBytes < 1)
        return kResult_OutOfMemory;
    ScopedRecordedDeviceMemory scratch(inDevice, static_cast<u64>(scratchBytes), 0);
    if (!scratch.Data())
        return kResult_OutOfMemory;
    LaunchShape const& shape = inFrame.mShape;
    i32 result = LaunchKernel2D(inDevice, inGreen, shape.mGroups, shape.mLocal, inFrame.mSource, scratch.Data(),
                                inFrame.mSide.mSampleOffset, inFrame.mSourcePitch, inFrame.mPattern.mFlip,
                                inFrame.mSourceFormat, inFrame.mDestPitch, inFrame.mDestFormat, inFrame.mWidth,
                                inFrame.mHeight, inFrame.mPattern.mSwapRB, inFrame.mSide.mApplyGamma);
    if (result >= 0)
        result = LaunchKernel2D(
            inDevice, inChroma, shape.mGroups, shape.mLocal, static_cast<void const*>(scratch.Data()), inFrame.mDest,
            inFrame.mSource, inFrame.mDestPitch, inFrame.mPattern.mFlip, inFrame.mDestFormat, inFrame.mWidth,
            inFrame.mHeight, inFrame.mPattern.mSwapRB, inFrame.mSide.mClip, kMatrixOffset, inFrame.mSide.mApplyGamma);
    // The queue may still be reading the scratch, so it returns to the pool behind an event.
    scratch.Record(inDevice->mDefaultCommandQueue->RecordEvent());
    return result;
}

} // namespace

int PixelFormatConvert_Bayer(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch,
                             qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                             qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight, BayerMethod inMethod,
                             RecycledMemoryPtr const& inRecycledMemory)
{
    std::optional<Pattern> const pattern = PatternOf(inSrcFormat);
    bool const lirrel = inMethod == kBayerMethod_Lirrel;
    if (!pattern || (!lirrel && inMethod != kBayerMethod_Linear) || !Accepts(inDevice, FloatPixels{inDestFormat}))
        return kResult_NotImplemented;
    std::optional<SideData> const side = ReadSideData(inRecycledMemory, pattern->mSwapRB);
    if (!side)
        return kResult_Failure;
    // The photosites lie the side data's offset into the source, past the grading matrix at its start.
    OperationFrame const checked{inDevice, "KR::PixelFormatConvert_Bayer", inSrcFormat, {inWidth, inHeight}};
    ImageArgument source{"source", inSrc, inSrcPitch, {0, 0}, i64{side->mSampleOffset} * i64{sizeof(float)}};
    source.mPixelBytes = sizeof(float);
    ImageArgument matrix = source;
    matrix.mName = "source's grading matrix";
    matrix.mOffset = 0;
    matrix.mEnd = (kMatrixOffset + 9) * i64{sizeof(float)};
    for (ImageArgument const& image : {source, matrix})
        if (i32 const refused = CheckImage(checked, image))
            return refused;
    // Every cell writes four pixels: an odd last column or row is left as it is.
    int const width = inWidth / 2 * 2;
    int const height = inHeight / 2 * 2;
    if (width < 2 || height < 2)
        return kResult_Success;

    void* const first = lirrel ? sLirrelGreen.Find(inDevice) : sLinear.Find(inDevice);
    void* const second = lirrel ? sLirrelChroma.Find(inDevice) : nullptr;
    if (!first || (lirrel && !second))
        return kResult_NotImplemented;
    Frame const frame{inSrc,
                      outDest,
                      inSrcFormat,
                      inDestFormat,
                      inSrcPitch / static_cast<int>(sizeof(float)),
                      inDestPitch / BytesPerPixel(inDestFormat),
                      width,
                      height,
                      *pattern,
                      *side,
                      PerPixelShape(inDevice, {width / 2, height / 2})};
    return lirrel ? LaunchLirrel(inDevice, first, second, frame, inDestPitch, inHeight)
                  : LaunchLinear(inDevice, first, frame);
}

} // namespace KR
