/*
 * Blurs an image with a recursive Gaussian, as a vertical pass, a horizontal pass or both, and
 * centres the source when the destination has another size. The entry function first decides which
 * passes have work to do. With none it copies, with one it goes straight from source to
 * destination, and with two it puts a scratch image between them. Each pass picks a kernel by
 * float width and derives its weights from its own radius.
 */
#include <Korrin/Blur.h>
#include <Korrin/Fills.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include "image/blur/RecursiveGaussian.h"
#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"

#include <algorithm>

namespace KR {
namespace {

constexpr char kModule[] = "GaussianBlur";
// Both passes use work groups of 32 by 4 items, but they divide the image differently: a vertical
// group covers 32 columns, a horizontal one covers 8 rows. An image of 1920 by 1080 pixels takes
// 60 vertical groups or 135 horizontal ones.
constexpr u32 kGroupWidth = 32;
constexpr u32 kGroupHeight = 4;
constexpr u32 kRowsPerGroup = 8; // of a horizontal pass

// A view that owns nothing. It serves sources and destinations alike, so the pixels are const here
// and the constness is cast away where a pass or a copy writes.
struct Image {
    void const* mPixels;
    int mRowBytes;
    int mWidth;
    int mHeight;
};

// References to the static caches of one pass direction, one for each float width, so that RunPass
// can choose without knowing the direction.
struct PassKernels {
    CachePreferringKernel& mHalves;
    CachePreferringKernel& mFloats;
};

struct PassSettings {
    qelmediatypes::PixelFormat mFormat;
    bool mRepeatEdge;
    bool mLinearize;
};

// Destination pixel (x, y) is source pixel (x - offset.x, y - offset.y).
int CentringOffset(int inDestination, int inSource) { return (inDestination - inSource) >> 1; }

// The source centred in the destination as the kernels centre it, clipped to the destination, which is
// transparent black around it. An image copied onto itself at another size would be filled first.
i32 CentredCopy(DevicePtr const& inDevice, Image const& inSource, Image const& inDestination,
                qelmediatypes::PixelFormat inFormat)
{
    void* const destination = const_cast<void*>(inDestination.mPixels);
    if (inSource.mWidth != inDestination.mWidth || inSource.mHeight != inDestination.mHeight) {
        if (inSource.mPixels == destination)
            return kResult_Failure;
        if (i32 const result = FillWithTransparentBlack(inDevice, destination, inDestination.mRowBytes, inFormat, 0, 0,
                                                        inDestination.mWidth, inDestination.mHeight);
            result < 0)
            return result;
    }
    // The shift rounds towards negative infinity: a destination 5 wide and a source 8 wide give -3
    // >> 1 = -2, where a division by 2 would give -1. The copy has to round as the kernels do, or
    // an unblurred image would sit a pixel away from a blurred one.
    int const offsetX = CentringOffset(inDestination.mWidth, inSource.mWidth);
    int const offsetY = CentringOffset(inDestination.mHeight, inSource.mHeight);
    int const left = std::max(offsetX, 0);
    int const top = std::max(offsetY, 0);
    // With a destination 60 wide and a source 100 wide, offsetX is -20, left is 0 and width is
    // min(60, 80) = 60, read from source column 20. With the sizes swapped, offsetX is 20, left is
    // 20 and width is min(100, 80) - 20 = 60, read from column 0. The result is the smaller of the
    // two extents, so it stays positive for images that are not empty.
    int const width = std::min(inDestination.mWidth, offsetX + inSource.mWidth) - left;
    int const height = std::min(inDestination.mHeight, offsetY + inSource.mHeight) - top;
    return DeviceCopyRect(inDevice, inSource.mPixels, inSource.mRowBytes, destination, inDestination.mRowBytes,
                          inFormat, left - offsetX, top - offsetY, left, top, width, height);
}

// One pass from inSource into inDestination, which must be another buffer.
i32 RunPass(DevicePtr const& inDevice, PassKernels const& inKernels, std::array<u32, 2> const& inGroups,
            Image const& inSource, Image const& inDestination, PassSettings const& inSettings, float inSigma)
{
    bool const halves = ToDevicePixelFormat(inSettings.mFormat) == kDevicePixelFormat_BGRA_4444_16f;
    void* const kernel = (halves ? inKernels.mHalves : inKernels.mFloats).Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    int const bytesPerPixel = BytesPerPixel(inSettings.mFormat);
    RecursiveGaussianWeights const w = RecursiveGaussianCoefficients(inSigma);
    // The kernel takes pitches in pixels, hence the divisions: 30720 bytes at 16 bytes per pixel
    // are 1920 pixels. The eight weights follow in the order in which RecursiveGaussianWeights
    // declares them.
    return LaunchKernel2D(inDevice, kernel, inGroups, {kGroupWidth, kGroupHeight}, inSource.mPixels,
                          const_cast<void*>(inDestination.mPixels), inSource.mRowBytes / bytesPerPixel, inSource.mWidth,
                          inSource.mHeight, inDestination.mRowBytes / bytesPerPixel, inDestination.mWidth,
                          inDestination.mHeight, inSettings.mRepeatEdge, inSettings.mLinearize, w.n_plus0, w.n_plus1,
                          w.neg_d_plus1, w.neg_d_plus2, w.n_minus1, w.n_minus2, w.neg_d_minus1, w.neg_d_minus2);
}

i32 VerticalPass(DevicePtr const& inDevice, Image const& inSource, Image const& inDestination,
                 PassSettings const& inSettings, float inSigma)
{
    static CachePreferringKernel sHalves{kModule, "VerticalRecursiveGaussianRGBAF16_kernel"};
    static CachePreferringKernel sFloats{kModule, "VerticalRecursiveGaussianRGBAF32_kernel"};
    // One group in y: the recursion feeds on its previous outputs, so a column is not split
    // between groups.
    return RunPass(inDevice, {sHalves, sFloats}, {GroupsCovering(inDestination.mWidth, kGroupWidth), 1}, inSource,
                   inDestination, inSettings, inSigma);
}

i32 HorizontalPass(DevicePtr const& inDevice, Image const& inSource, Image const& inDestination,
                   PassSettings const& inSettings, float inSigma)
{
    static CachePreferringKernel sHalves{kModule, "HorizontalRecursiveGaussianRGBAF16_kernel"};
    static CachePreferringKernel sFloats{kModule, "HorizontalRecursiveGaussianRGBAF32_kernel"};
    // The mirror of the vertical pass: one group in x, so that a row stays whole, and as many
    // groups in y as the rows need.
    return RunPass(inDevice, {sHalves, sFloats}, {1, GroupsCovering(inDestination.mHeight, kRowsPerGroup)}, inSource,
                   inDestination, inSettings, inSigma);
}

} // namespace

int GaussianBlur(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceWidth,
                 int inSourceHeight, void* outDestination, int inDestinationRowBytes, int inDestinationWidth,
                 int inDestinationHeight, qelmediatypes::PixelFormat inFormat, float inHorizontalRadius,
                 float inVerticalRadius, bool inRepeatEdge, QV_BlurDirection inDirection, bool inLinearize)
{
    if (inSourceWidth < 1 || inSourceHeight < 1 || inDestinationWidth < 1 || inDestinationHeight < 1)
        return kResult_Success;
    // An empty source or destination has already succeeded, even with an invalid direction.
    if (i32 const refused = CheckEnumerated("GaussianBlur", "direction", inDirection))
        return refused;
    ImageArgument const destinationImage{"destination", outDestination, inDestinationRowBytes};
    // The source states its own size because the frame carries the destination's.
    if (i32 const refused = CheckImages({inDevice, "GaussianBlur", inFormat, {inDestinationWidth, inDestinationHeight}},
                                        {ImageArgument{.mName = "source",
                                                       .mData = inSource,
                                                       .mRowBytes = inSourceRowBytes,
                                                       .mSize = std::array{inSourceWidth, inSourceHeight}},
                                         destinationImage}))
        return refused;
    Image const source{inSource, inSourceRowBytes, inSourceWidth, inSourceHeight};
    Image const destination{outDestination, inDestinationRowBytes, inDestinationWidth, inDestinationHeight};
    // A direction counts only if it was asked for and its radius is above 0, so a zero, negative
    // or NaN radius turns its pass off instead of failing.
    bool const horizontal = (inDirection == QV_BlurDirection_Horizontal || inDirection == QV_BlurDirection_Both) &&
                            Blurs(inHorizontalRadius);
    bool const vertical =
        (inDirection == QV_BlurDirection_Vertical || inDirection == QV_BlurDirection_Both) && Blurs(inVerticalRadius);
    // Comes before the float format test, so a call with nothing to blur does not depend on the
    // device accepting the format for the kernels.
    if (!horizontal && !vertical)
        return CentredCopy(inDevice, source, destination, inFormat);
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    PassSettings const settings{inFormat, inRepeatEdge, inLinearize};
    if (!vertical || !horizontal) {
        // A single pass reads and writes at once and cannot work in place. The two-pass route
        // needs no such test, since the scratch image separates its source from its destination.
        if (inSource == outDestination)
            return kResult_Failure;
        return vertical ? VerticalPass(inDevice, source, destination, settings, inVerticalRadius)
                        : HorizontalPass(inDevice, source, destination, settings, inHorizontalRadius);
    }
    // Later work on the queue runs after the passes, so the block goes back to the pool when this returns.
    // As many bytes as the vertical pass writes: the destination's rows at its pitch.
    boost::shared_ptr<void> const scratch =
        AllocateSharedDeviceMemory(inDevice,
                                   static_cast<u64>(ImageEnd(destinationImage, BytesPerPixel(inFormat),
                                                             {inDestinationWidth, inDestinationHeight})),
                                   0);
    if (!scratch)
        return kResult_OutOfMemory;
    // Already has the destination's size, so the vertical pass does the centring and the
    // horizontal pass works between equal sizes, where both offsets are 0.
    Image const between{scratch.get(), inDestinationRowBytes, inDestinationWidth, inDestinationHeight};
    // On failure the horizontal pass is not launched, so the destination has not been written.
    if (i32 const result = VerticalPass(inDevice, source, between, settings, inVerticalRadius); result < 0)
        return result;
    return HorizontalPass(inDevice, between, destination, settings, inHorizontalRadius);
}

} // namespace KR
