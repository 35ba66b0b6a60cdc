/*
 * Builds small synthetic images whose components follow linear ramps. MakeSourceImage picks a
 * component type from the format's depth, and MakeSwatch allocates and clears the buffer, then
 * chooses plane writers by the format's layout. Each writer hands ForEachColumn a lambda that
 * stores the components of one column, and returns the start of the next plane, so planes are
 * written in order by passing that address on.
 */
#include "checks/harness/SourceSwatches.h"

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/ConvertCheckResults.h"

#include "core/config/Trace.h"

#include <cstring>

namespace KR::Test {

namespace media = qelmediatypes;

namespace {

// Each mask covers two bits while the value sets one of them, so the masked field has to be
// compared for equality; testing the single bit would also accept a field with both bits set.
constexpr u32 kPacked422Kind = 0x80000, kKindMask = 0x180000;
constexpr u32 kPacked422Sampling = 0x800, kSamplingMask = 0x1800;
constexpr u32 kChromaFirst = 0x2000;

// The luma and the two chroma ramps of a component type; the 16-bit ones are the 8-bit ones times 256,
// the float ones the 8-bit ones over 255 (the base of C1 one unit in the last place above).
template <class T>
struct Ramps {
    SwatchRamp<RampValue<T>> mL, mC1, mC2;
};
// Each entry is base, step per column, step per row. The last luma of a 6 x 8 swatch is 64 + 5 *
// 20 + 7 * 4 = 192, so the 8-bit luma does not wrap at this size.
constexpr Ramps<u8> kRamps8u{{64, 20, 4}, {126, 4, 2}, {130, -2, -4}};
constexpr Ramps<u16> kRamps16u{{16384, 5120, 1024}, {32256, 1024, 512}, {33280, -512, -1024}};
constexpr Ramps<float> kRamps32f{{0.2509804f, 0.078431375f, 0.015686275f},
                                 {0.49411768f, 0.015686275f, 0.007843138f},
                                 {0.50980395f, -0.007843138f, -0.015686275f}};

template <class T>
T RampAt(SwatchRamp<RampValue<T>> const& inRamp, int x, int y)
{
    if constexpr (std::is_floating_point_v<T>) {
        // The order of the operations is part of the result: single precision rounds after each
        // step, and regrouping the sum could change the last bits of a component.
        float const row = static_cast<float>(y) * inRamp.mStepY + inRamp.mBase;
        return row + static_cast<float>(x) * inRamp.mStepX;
    } else {
        // Unsigned narrowing keeps the low bits: the value modulo 2^8 or 2^16.
        return static_cast<T>(inRamp.mBase + x * inRamp.mStepX + y * inRamp.mStepY);
    }
}

struct PlaneGeometry {
    int mColumns;
    int mRows;
    int mRowBytes;
};

PlaneGeometry GeometryOf(Image const& inImage, int inPlane)
{
    GroupInfo const info(inImage.mFormat);
    return {info.PixelsPerWidth(inImage.mWidth, inPlane), info.PixelsPerHeight(inImage.mHeight, inPlane),
            info.BytesPerRow(inImage.mWidth, inPlane)};
}

u8* NextPlane(u8* inPlane, Image const& inImage, int inPlaneIndex)
{
    return inPlane + GroupInfo(inImage.mFormat).BytesPerPlane(inImage.mWidth, inImage.mHeight, inPlaneIndex);
}

// Calls inWrite(row start, x, y) for every column of every row of the plane.
template <class T, class Write>
u8* ForEachColumn(u8* inPlane, Image const& inImage, int inPlaneIndex, Write inWrite)
{
    // T has to match the component size of the image's format: the row stride comes from the
    // format, but the step between columns comes from T, and nothing here checks that a row's
    // columns fit in its bytes.
    PlaneGeometry const plane = GeometryOf(inImage, inPlaneIndex);
    for (int y = 0; y < plane.mRows; ++y) {
        T* const row = reinterpret_cast<T*>(inPlane + static_cast<ptrdiff_t>(y) * plane.mRowBytes);
        for (int x = 0; x < plane.mColumns; ++x)
            inWrite(row, x, y);
    }
    return NextPlane(inPlane, inImage, inPlaneIndex);
}

bool IsPacked422(media::PixelFormat inFormat)
{
    return (inFormat.mProperties & kKindMask) == kPacked422Kind &&
           (inFormat.mProperties & kSamplingMask) == kPacked422Sampling;
}

template <class T>
Image MakeSwatch(media::PixelFormat inFormat, Ramps<T> const& inRamps)
{
    Image image;
    image.mFormat = inFormat;
    image.mFormatProvenance = inFormat;
    image.mWidth = kSwatchWidth;
    image.mHeight = kSwatchHeight;
    image.mKey = MakeResultKey(inFormat, inFormat);
    auto const bytes = static_cast<size_t>(GroupInfo(inFormat).BytesPerImage(kSwatchWidth, kSwatchHeight));
    image.mBuffer = AllocateCPUBuffer(bytes);
    // On a failed allocation the image keeps its format, size and key but has no buffer, so
    // callers have to test mBuffer and not the width.
    if (!image.mBuffer)
        return image;
    // The gaps at the ends of rows and planes are not part of the swatch; cleared, a file stays the same.
    std::memset(image.mBuffer.get(), 0, bytes);
    u8* const start = static_cast<u8*>(image.mBuffer.get());
    if (media::IsYUV_420_MPEG(inFormat)) {
        // The returned address is where the chroma starts. Bi-planar formats hold both chroma
        // ramps in plane 1; otherwise the inner call writes plane 1 and its result is the start of
        // plane 2 for the outer one.
        u8* const chroma = WriteSwatchPlane<T>(start, image, 0, inRamps.mL);
        if (media::IsBiPlanar(inFormat))
            WriteSwatchPlanePairs<T>(chroma, image, 1, inRamps.mC1, inRamps.mC2);
        else
            WriteSwatchPlane<T>(WriteSwatchPlane<T>(chroma, image, 1, inRamps.mC1), image, 2, inRamps.mC2);
    } else if (IsPacked422(inFormat)) {
        WriteSwatchPlane422<T>(start, image, 0, {inFormat, &inRamps.mL, &inRamps.mC1, &inRamps.mC2});
    }
    return image;
}

} // namespace

// The writers' bodies live in this source file, so other source files see only the declarations; a
// component type not used by the makers below needs an explicit instantiation here.
template <class T>
u8* WriteSwatchPlane(u8* inPlane, Image const& inImage, int inPlaneIndex, SwatchRamp<RampValue<T>> const& inRamp)
{
    return ForEachColumn<T>(inPlane, inImage, inPlaneIndex,
                            [&](T* ioRow, int x, int y) { ioRow[x] = RampAt<T>(inRamp, x, y); });
}

template <class T>
u8* WriteSwatchPlane422(u8* inPlane, Image const& inImage, int inPlaneIndex,
                        SwatchRamps422<RampValue<T>> const& inRamps)
{
    bool const chromaFirst = (inRamps.mFormat.mProperties & kChromaFirst) != 0;
    // In the 8-bit swatch, column 3 of row 0 takes its chroma at x = 2, 126 + 2 * 4 = 134, and its
    // own luma, 64 + 3 * 20 = 124. They go to components 6 and 7, chroma first if the format's
    // flag says so.
    return ForEachColumn<T>(inPlane, inImage, inPlaneIndex, [&](T* ioRow, int x, int y) {
        // Both columns of a pixel pair take the chroma of the pair's even column.
        T const chroma = x % 2 != 0 ? RampAt<T>(*inRamps.mChromaOdd, x - 1, y) : RampAt<T>(*inRamps.mChromaEven, x, y);
        T const luma = RampAt<T>(*inRamps.mLuma, x, y);
        ioRow[2 * x] = chromaFirst ? chroma : luma;
        ioRow[2 * x + 1] = chromaFirst ? luma : chroma;
    });
}

template <class T>
u8* WriteSwatchPlanePairs(u8* inPlane, Image const& inImage, int inPlaneIndex, SwatchRamp<RampValue<T>> const& inFirst,
                          SwatchRamp<RampValue<T>> const& inSecond)
{
    // Here x counts pairs, not components: in the 8-bit swatch, column 1 of row 1 stores 126 + 4 +
    // 2 = 132 at component 2 and 130 - 2 - 4 = 124 at component 3.
    return ForEachColumn<T>(inPlane, inImage, inPlaneIndex, [&](T* ioRow, int x, int y) {
        ioRow[2 * x] = RampAt<T>(inFirst, x, y);
        ioRow[2 * x + 1] = RampAt<T>(inSecond, x, y);
    });
}

Image MakeSwatch8u(media::PixelFormat inFormat) { return MakeSwatch<u8>(inFormat, kRamps8u); }
Image MakeSwatch16u(media::PixelFormat inFormat) { return MakeSwatch<u16>(inFormat, kRamps16u); }
Image MakeSwatch32f(media::PixelFormat inFormat) { return MakeSwatch<float>(inFormat, kRamps32f); }

Image MakeSourceImage(media::PixelFormat inFormat)
{
    u32 const depth = media::DepthCode(inFormat);
    if (media::IsYUV_420_MPEG(inFormat))
        return depth != media::kChannelBitDepth_8 ? MakeSwatch16u(inFormat) : MakeSwatch8u(inFormat);
    // Keeps these formats out of the packed branch, so they reach the trace at the end, whereas
    // other packed 4:2:2 depths without a maker return an empty image untraced.
    bool const tenBit422 = media::FormatClass(inFormat) == 0 && media::IsYUV(inFormat) &&
                           depth == media::kChannelBitDepth_10 && !media::IsFloat(inFormat);
    if (IsPacked422(inFormat) && !tenBit422) {
        if (depth == media::kChannelBitDepth_8)
            return MakeSwatch8u(inFormat);
        if (depth == media::kChannelBitDepth_32)
            return MakeSwatch32f(inFormat);
        return {};
    }
    KR_TRACE("PixelFormatConvertTest", 5, "a source image function is not yet implemented." << TraceEndl);
    return {};
}

} // namespace KR::Test
