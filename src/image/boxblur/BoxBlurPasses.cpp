#include "image/boxblur/BoxBlurPasses.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryManager.h>

#include "image/frame/LaunchPerPixel.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <array>

namespace KR {
namespace {

constexpr char kModule[] = "FastBoxBlur";
constexpr int kLinesPerGroup = 128; // the box kernel's work group: one work item a line

KernelCache sPremulKernel{kModule, "BoxBlurPremulKernel"};
KernelCache sBoxKernel{kModule, "BoxBlurKernel"};

// An int2 of the kernels: x along the line, y from one line to the next.
struct alignas(8) Steps {
    i32 x;
    i32 y;
};

// The lines of one pass: where they start in the source and the destination, how many, and how
// elements follow each other in both.
struct PassLines {
    Steps mSourceSteps;
    Steps mDestinationSteps;
    int mFirstSourceLine;
    int mFirstDestinationLine;
    int mCount;
};

struct PassBuffers {
    void const* mSource;
    void* mDestination;
    std::array<void*, 2> mScratch;
};

// The source rectangle of span 0 into scratch buffer 0, premultiplied when the plan says so.
i32 CopyInput(DevicePtr const& inDevice, void* inKernel, PassBuffers const& inBuffers, PassLines const& inLines,
              qelmediatypes::PixelFormat inFormat, BoxBlur_1DImgOpInfo const& inPlan)
{
    std::array<u32, 3> const local = GetDefaultLocalSize(inDevice);
    int const width = inPlan.GetSpanWidthAtIndex(0);
    bool const matting = inPlan.GetInputNeedsMatting();
    return LaunchKernel2D(inDevice, inKernel,
                          {GroupsCovering(std::max(width, 0), local[0]), GroupsCovering(inLines.mCount, local[1])},
                          {local[0], local[1]}, inBuffers.mSource, inBuffers.mScratch[0], inPlan.GetSrcOffset(),
                          inLines.mFirstSourceLine, inLines.mSourceSteps.x, inLines.mSourceSteps.y, 0, 0,
                          inPlan.GetScratchSize(), inFormat, width, inLines.mCount, matting && inPlan.GetDoRedChannel(),
                          matting && inPlan.GetDoGreenChannel(), matting && inPlan.GetDoBlueChannel());
}

// Pass i reads scratch buffer i mod 2; it writes the other one, premultiplied, or, the last pass, the
// destination in its alpha type.
i32 BoxPass(DevicePtr const& inDevice, void* inKernel, PassBuffers const& inBuffers, PassLines const& inLines,
            qelmediatypes::PixelFormat inFormat, BoxBlur_1DImgOpInfo const& inPlan, int inPass)
{
    bool const last = inPass == inPlan.GetIterations() - 1;
    Steps const scratchSteps{1, inPlan.GetScratchSize()};
    void* const input = inBuffers.mScratch[static_cast<size_t>(inPass % 2)];
    void* const output = last ? inBuffers.mDestination : inBuffers.mScratch[static_cast<size_t>((inPass + 1) % 2)];
    Steps const outputSteps = last ? inLines.mDestinationSteps : scratchSteps;
    int const outputFirstLine = last ? inLines.mFirstDestinationLine : 0;
    bool const premultiplied = !last || inPlan.GetDestAlphaType() == kAlphaType_Premultiplied;
    return LaunchKernel2D(
        inDevice, inKernel, {GroupsCovering(inLines.mCount, kLinesPerGroup), 1}, {static_cast<u32>(kLinesPerGroup), 1},
        input, output, scratchSteps, 0, inPlan.GetSpanWidthAtIndex(inPass), outputSteps, outputFirstLine,
        inPlan.GetSpanWidthAtIndex(inPass + 1), inLines.mCount, inPlan.GetSpanSrcDestOffsetAtIndex(inPass),
        premultiplied, inPlan.GetBlurRadius(), inPlan.GetDoRedChannel(), inPlan.GetDoGreenChannel(),
        inPlan.GetDoBlueChannel(), inPlan.GetDoAlphaChannel(), inPlan.GetRepeatEdge(), inFormat, kLinesPerGroup);
}

// The copy, then the box passes; the first failure ends the queueing and is the result.
i32 RunBoxBlurPasses(DevicePtr const& inDevice, PassBuffers const& inBuffers, PassLines const& inLines,
                     qelmediatypes::PixelFormat inFormat, BoxBlur_1DImgOpInfo const& inPlan)
{
    void* const premulKernel = sPremulKernel.Find(inDevice);
    void* const boxKernel = sBoxKernel.Find(inDevice);
    if (!premulKernel || !boxKernel)
        return kResult_Failure;
    if (i32 const copied = CopyInput(inDevice, premulKernel, inBuffers, inLines, inFormat, inPlan); copied < 0)
        return copied;
    for (int pass = 0; pass < inPlan.GetIterations(); ++pass)
        if (i32 const result = BoxPass(inDevice, boxKernel, inBuffers, inLines, inFormat, inPlan, pass); result < 0)
            return result;
    return kResult_Success;
}

PassLines LinesOf(BlurImage const& inSource, BlurImage const& inDestination, bool inHorizontal, int inBytesPerPixel)
{
    int const sourcePitch = inSource.mRowBytes / inBytesPerPixel;
    int const destinationPitch = inDestination.mRowBytes / inBytesPerPixel;
    int const sourceAcross = inHorizontal ? inSource.mOriginY : inSource.mOriginX;
    int const destinationAcross = inHorizontal ? inDestination.mOriginY : inDestination.mOriginX;
    int const sourceLines = inHorizontal ? inSource.mHeight : inSource.mWidth;
    int const destinationLines = inHorizontal ? inDestination.mHeight : inDestination.mWidth;
    // The origins are the caller's: their difference is reckoned in 64 bits. Lines in common lie inside
    // both images, so their first lines and count are ints.
    i64 const delta = i64{sourceAcross} - destinationAcross;
    i64 const count = std::min<i64>(sourceLines, destinationLines + delta) - std::max<i64>(0, delta);
    PassLines lines;
    lines.mSourceSteps = inHorizontal ? Steps{1, sourcePitch} : Steps{sourcePitch, 1};
    lines.mDestinationSteps = inHorizontal ? Steps{1, destinationPitch} : Steps{destinationPitch, 1};
    lines.mCount = count < 1 ? 0 : static_cast<int>(count);
    lines.mFirstSourceLine = lines.mCount > 0 ? static_cast<int>(std::max<i64>(0, delta)) : 0;
    lines.mFirstDestinationLine = lines.mCount > 0 ? static_cast<int>(std::max<i64>(0, -delta)) : 0;
    return lines;
}

} // namespace

void FreeDeviceMemoryDeleter(DevicePtr inDevice, void* inPointer)
{
    inDevice->mDeviceMemoryManager->Release(inPointer, EventPtr());
    inDevice.reset();
}

i32 FastBoxBlur1D(DevicePtr const& inDevice, BlurImage const& inSource, BlurImage const& outDestination,
                  qelmediatypes::PixelFormat inFormat, BoxBlurPassOptions const& inOptions)
{
    int const bytesPerPixel = BytesPerPixel(inFormat);
    bool const horizontal = (inOptions.mPassFlags & kBlurFlag_Horizontal) != 0;
    PassLines const lines = LinesOf(inSource, outDestination, horizontal, bytesPerPixel);
    if (lines.mCount < 1)
        return kResult_Success;
    try {
        BoxBlur_1DImgOpInfo const plan(inOptions.mPassRadius, inOptions.mIterations, inOptions.mPassFlags,
                                       inOptions.mSrcAlphaType, -(horizontal ? inSource.mOriginX : inSource.mOriginY),
                                       horizontal ? inSource.mWidth : inSource.mHeight, 0, inOptions.mDestAlphaType,
                                       -(horizontal ? outDestination.mOriginX : outDestination.mOriginY),
                                       horizontal ? outDestination.mWidth : outDestination.mHeight, 0, true);
        u64 const scratchBytes =
            static_cast<u64>(plan.GetScratchSize()) * static_cast<u64>(bytesPerPixel) * static_cast<u64>(lines.mCount);
        if (scratchBytes == 0)
            return kResult_Success;
        // Held until the device has finished the passes: the wait below comes first.
        std::array<boost::shared_ptr<void>, 2> scratch;
        for (int i = 0; i < plan.GetNumberOfBuffers(); ++i) {
            void* const block = inDevice->mDeviceMemoryManager->Allocate(scratchBytes, nullptr, 0);
            if (!block)
                return kResult_OutOfMemory;
            scratch[static_cast<size_t>(i)].reset(
                block, [inDevice](void* inBlock) { FreeDeviceMemoryDeleter(inDevice, inBlock); });
        }
        PassBuffers const buffers{
            inSource.mPixels, const_cast<void*>(outDestination.mPixels), {scratch[0].get(), scratch[1].get()}};
        i32 const result = RunBoxBlurPasses(inDevice, buffers, lines, inFormat, plan);
        if (CommandQueuePtr const queue = inDevice->mDefaultCommandQueue)
            if (EventPtr const done = queue->RecordEvent())
                done->Wait();
        return result;
    } catch (...) {
        return kResult_Failure;
    }
}

} // namespace KR
