/*
 * Blurs a plane holding one float per pixel, in place or into a second buffer. A vertical pass
 * writes to a scratch block and a horizontal pass reads it back, both with the same size and
 * pitch. The format parameter names a four-channel float format, of which the plane stores one
 * channel's width per value. Both passes run whatever the radii are.
 */
#include <Korrin/Blur.h>

#include <Korrin/SharedMemory.h>

#include "image/blur/RecursiveGaussian.h"
#include "image/frame/LaunchPerPixel.h"

namespace KR {
namespace {

constexpr char kModule[] = "..\\..\\Src\\ImageProcessing\\SingleChannelBlur";
constexpr u32 kColumnsPerGroup = 32;
constexpr u32 kRowsPerGroup = 32;
// A horizontal group has 32 by 8 work items yet covers 32 rows, so the group count comes from
// kRowsPerGroup and not from this height: 1024 rows take 32 groups.
constexpr u32 kGroupHeight = 8; // work items of a horizontal group in y

// The layout that both passes share. RunPass takes the buffers it reads and writes as separate
// arguments, since they change from pass to pass.
struct Plane {
    void* mValues;
    int mPitch; // in values
    qelmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
};

// The destination comes before the source, both here and in the kernel's parameters, the reverse
// of the order in the four-channel blur.
i32 RunPass(DevicePtr const& inDevice, KernelCache& ioKernel, std::array<u32, 2> const& inGroups,
            std::array<u32, 2> const& inLocal, void* outDestination, void const* inSource, Plane const& inPlane,
            float inSigma, float inHoldEdge)
{
    void* const kernel = ioKernel.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    // A radius that does not blur gives identity weights, so its pass merely carries the values
    // over. This is why the caller needs no special case for a zero radius.
    RecursiveGaussianWeights const w = RecursiveGaussianCoefficients(inSigma);
    return LaunchKernel2D(inDevice, kernel, inGroups, inLocal, outDestination, inSource, inPlane.mWidth,
                          inPlane.mHeight, inPlane.mPitch, inPlane.mFormat, w.n_plus0, w.n_plus1, w.neg_d_plus1,
                          w.neg_d_plus2, w.n_minus1, w.n_minus2, w.neg_d_minus1, w.neg_d_minus2, inHoldEdge);
}

} // namespace

int SingleChannelBlur(DevicePtr const& inDevice, void* ioImage, int inRowBytes, qelmediatypes::PixelFormat inFormat,
                      int inWidth, int inHeight, float inHorizontalRadius, float inVerticalRadius, bool inHoldEdge,
                      void* outDestination)
{
    static KernelCache sVertical{kModule, "VerticalRecursiveGaussianGray_kernel"};
    static KernelCache sHorizontal{kModule, "HorizontalRecursiveGaussianGray_kernel"};
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    if (i32 const refused = CheckDevice(inDevice, "SingleChannelBlur"))
        return refused;
    // One value of the plane is one channel of a pixel of the format.
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    OperationFrame const frame{inDevice, "SingleChannelBlur", inFormat, {inWidth, inHeight}};
    // A quarter of the four-channel pixel: 16 bytes give 4-byte values and 8 bytes give 2-byte
    // ones.
    int const valueBytes = BytesPerPixel(inFormat) / 4;
    // Without outDestination the loop checks ioImage twice, which changes nothing. The name in a
    // refusal tells which of the two buffers failed.
    for (void* const plane : {ioImage, outDestination ? outDestination : ioImage})
        if (i32 const refused = CheckImage(frame, ImageArgument{.mName = plane == ioImage ? "image" : "destination",
                                                                .mData = plane,
                                                                .mRowBytes = inRowBytes,
                                                                .mPixelBytes = valueBytes}))
            return refused;
    // Later work on the queue runs after the passes, so the block goes back to the pool when this returns.
    // As many bytes as the vertical pass writes, in whole 32-bit words: some frameworks store a half as
    // part of its word.
    u64 const written =
        static_cast<u64>(ImageEnd(ImageArgument{"scratch", nullptr, inRowBytes}, valueBytes, {inWidth, inHeight}));
    // Rounds up to a multiple of four: 10 bytes, as for one row of five halves, become 12.
    boost::shared_ptr<void> const scratch = AllocateSharedDeviceMemory(inDevice, (written + 3) / 4 * 4, 0);
    if (!scratch)
        return kResult_OutOfMemory;
    // The pitch is counted in values: a row of 7680 bytes holds 1920 values of 4 bytes. The
    // scratch block uses the same pitch, so one Plane serves both passes.
    Plane const plane{ioImage, inRowBytes / (BytesPerPixel(inFormat) / 4), inFormat, inWidth, inHeight};
    float const holdEdge = inHoldEdge ? 1.0f : 0.0f;
    // Reads ioImage without writing it, so a failure here leaves the image as it was.
    if (i32 const result = RunPass(inDevice, sVertical, {GroupsCovering(inWidth, kColumnsPerGroup), 1},
                                   {kColumnsPerGroup, 1}, scratch.get(), ioImage, plane, inVerticalRadius, holdEdge);
        result < 0)
        return result;
    // A null outDestination means in place. That works because the horizontal pass reads only the
    // scratch block, and when a destination is given, ioImage keeps its contents.
    void* const destination = outDestination ? outDestination : ioImage;
    return RunPass(inDevice, sHorizontal, {1, GroupsCovering(inHeight, kRowsPerGroup)},
                   {kColumnsPerGroup, kGroupHeight}, destination, scratch.get(), plane, inHorizontalRadius, holdEdge);
}

} // namespace KR
