// The recursive Gaussian blur of four-channel BGRA images, one pass per kernel: along each line a
// second-order causal recursion, an anticausal one back, and their sum. The vendor modules include this
// body unchanged.
//
// The destination may be larger or smaller than the source, which sits centred in it (destination pixel
// (X, Y) is source pixel (X - ox, Y - oy), ox = (dest_width - src_width) >> 1, oy likewise); outside the
// source the image is transparent black. Pixels are filtered premultiplied, in linear light when asked,
// and stored straight. The causal result waits in pOut, in the pass's storage, for the way back. With
// repeat_edge_pixels each recursion starts where a constant line of its edge pixel would have brought it,
// so that the image continues with its edges; without, from zero (transparent black beyond them).
//
// Both passes are launched in groups of exactly 32 x 4 work items and stage the image through work-group
// memory, one block at a time, so that every work item loads and stores while the recursions run from
// the staged samples. The vertical pass takes ceil(dest_width / 32) x 1 groups, one for 32 columns: all
// 128 work items load a block of 4 rows into four planes (blue, green, red, alpha) of 4 x 32 floats, and
// work item (tx, ty) runs the recursion of channel ty down column tx. The horizontal pass takes
// 1 x ceil(dest_height / 8) groups, one for 8 rows: work item (tx, ty) loads rows ty and ty + 4 of a block
// of 32 columns into four planes of 8 x 33 floats (the padding keeps the walkers on distinct banks), and
// the 32 work items of row 0 each run one sequence, channel tx / 8 of row tx mod 8. A barrier follows each
// block's load, its recursions and its store. Work items outside the destination load and store nothing,
// and every work item reaches every barrier.
//
// An OpenCL runtime for the processor (one that builds with KR_OPENCL_CPU_DEVICE) runs a work group as
// loops over its work items between the barriers, one channel of one work item at a time: there the
// staged blocks run at half the speed of whole lines walked, or less, so it takes walkers instead, in the
// same launch. The first row of work items of a vertical group walks one column each, and the first eight
// work items of a horizontal group one row each, filtering all four channels at once; the other work
// items have nothing to do, and no work item waits for another. Both forms run the same recursions in
// the same order.

#include "RecursiveGaussian.h"

#include <Korrin/KernelSupport/KernelMemory.h>
#include <Korrin/KernelSupport/PixelUtils.h>

#define GAUSSIAN_PARAMETERS                                                                                            \
    KR_BUFFER(float4, pIn)                                                                                             \
    KR_BUFFER(float4, pOut)                                                                                            \
    KR_INT(src_pitch)                                                                                                  \
    KR_INT(src_width)                                                                                                  \
    KR_INT(src_height)                                                                                                 \
    KR_INT(dest_pitch)                                                                                                 \
    KR_INT(dest_width)                                                                                                 \
    KR_INT(dest_height)                                                                                                \
    KR_INT(repeat_edge_pixels)                                                                                         \
    KR_INT(linearize_intermediate)                                                                                     \
    KR_FLOAT(n_plus0)                                                                                                  \
    KR_FLOAT(n_plus1)                                                                                                  \
    KR_FLOAT(neg_d_plus1)                                                                                              \
    KR_FLOAT(neg_d_plus2) KR_FLOAT(n_minus1) KR_FLOAT(n_minus2) KR_FLOAT(neg_d_minus1) KR_FLOAT(neg_d_minus2)

KR_CONSTANT int kColumnsPerGroup = 32; // of a vertical group, and of a horizontal block
KR_CONSTANT int kBlockRows = 4;        // of a vertical block
KR_CONSTANT int kRowsPerGroup = 8;     // of a horizontal group
KR_CONSTANT int kRowStride = 33;       // floats from one staged row of a horizontal block to the next

// Where a pass reads and writes: pitches in pixels, and the source's offset in the destination.
typedef struct KR_ALIGN16 BlurLayout_ {
    int sourcePitch;
    int sourceWidth;
    int sourceHeight;
    int destinationPitch;
    int destinationWidth;
    int destinationHeight;
    int offsetX;
    int offsetY;
} BlurLayout;

// The source offset of a centred image: half the difference, rounded down.
KR_FUNC int CentringOffset(int inDestination, int inSource) { return (inDestination - inSource) >> 1; }

KR_FUNC BlurLayout MakeBlurLayout(int inSourcePitch, int inSourceWidth, int inSourceHeight, int inDestinationPitch,
                                  int inDestinationWidth, int inDestinationHeight)
{
    BlurLayout result;
    result.sourcePitch = inSourcePitch;
    result.sourceWidth = inSourceWidth;
    result.sourceHeight = inSourceHeight;
    result.destinationPitch = inDestinationPitch;
    result.destinationWidth = inDestinationWidth;
    result.destinationHeight = inDestinationHeight;
    result.offsetX = CentringOffset(inDestinationWidth, inSourceWidth);
    result.offsetY = CentringOffset(inDestinationHeight, inSourceHeight);
    return result;
}

KR_FUNC float4 BlurOutput(float4 inSum, bool inLinearize)
{
    const PixelRGB sum = ConvertComponents_To_RGB(inSum);
    if (inLinearize)
        return ConvertRGB_To_Components(UnpremultiplyUnlinearizePixel(sum));
    return ConvertRGB_To_Components(UnpremultiplyPixel(sum));
}

// HLSL has no pointers to work-group memory, so what touches the planes is written out in the kernels'
// bodies. A pixel's four channels lie inPlaneSize floats apart.
#define GAUSSIAN_STAGE(Planes, inAt, inPlaneSize, inPixel)                                                             \
    {                                                                                                                  \
        const float4 stagedPixel = (inPixel);                                                                          \
        Planes[(inAt)] = stagedPixel.x;                                                                                \
        Planes[(inPlaneSize) + (inAt)] = stagedPixel.y;                                                                \
        Planes[2 * (inPlaneSize) + (inAt)] = stagedPixel.z;                                                            \
        Planes[3 * (inPlaneSize) + (inAt)] = stagedPixel.w;                                                            \
    }
#define GAUSSIAN_STAGED(Planes, inAt, inPlaneSize)                                                                     \
    make_float4(Planes[(inAt)], Planes[(inPlaneSize) + (inAt)], Planes[2 * (inPlaneSize) + (inAt)],                    \
                Planes[3 * (inPlaneSize) + (inAt)])

// Stages destination pixel (inX, inY) at inAt: the centred source's pixel, premultiplied, or zero outside
// the source or the destination. Written out here rather than called, so that the format folds into it;
// the read is of the nearest pixel inside the source, so that it needs no branch around it.
#define GAUSSIAN_LOAD(Planes, inAt, inPlaneSize, inX, inY, Format)                                                     \
    {                                                                                                                  \
        const int sourceX = (inX)-layout.offsetX;                                                                      \
        const int sourceY = (inY)-layout.offsetY;                                                                      \
        const bool inside = (inX) < dest_width && (inY) < dest_height && sourceX >= 0 && sourceY >= 0 &&               \
                            sourceX < src_width && sourceY < src_height;                                               \
        const PixelRGB pixel =                                                                                         \
            ReadRGBPixel(pIn, src_pitch, Format, clamp(sourceX, 0, src_width - 1), clamp(sourceY, 0, src_height - 1)); \
        const float4 premultiplied =                                                                                   \
            ConvertRGB_To_Components(linearize ? PremultiplyLinearizePixel(pixel) : PremultiplyPixel(pixel));          \
        GAUSSIAN_STAGE(Planes, inAt, inPlaneSize, inside ? premultiplied : make_float4(0.0f, 0.0f, 0.0f, 0.0f))        \
    }

// One step of a sweep over staged sample Planes[inAt], replacing it by the recursion's output.
#define GAUSSIAN_STEP(Planes, inAt, Step)                                                                              \
    {                                                                                                                  \
        const float sample = Planes[(inAt)];                                                                           \
        state = Step(state, sample, weights);                                                                          \
        Planes[(inAt)] = RecursionOutput(state);                                                                       \
    }

// Where the image repeats its edge, the recursion starts over at the edge sample Planes[inAt].
#define GAUSSIAN_EDGE(Planes, inAt, inGain)                                                                            \
    if (repeat)                                                                                                        \
        state = StartRecursion(Planes[(inAt)], (inGain), feedsBack);

// The unrolled walk of a staged block, where the language takes the hint.
#if defined(KR_DIALECT_OPENCL) || (defined(KR_DIALECT_CUDA) && !defined(KR_DIALECT_CUDA_CPU))
#define GAUSSIAN_UNROLL _Pragma("unroll")
#else
#define GAUSSIAN_UNROLL
#endif

#define GAUSSIAN_SETUP                                                                                                 \
    const int tx = (int)inThread.x;                                                                                    \
    const int ty = (int)inThread.y;                                                                                    \
    const BlurLayout layout = MakeBlurLayout(src_pitch, src_width, src_height, dest_pitch, dest_width, dest_height);   \
    const GaussianWeights weights = GAUSSIAN_WEIGHTS;                                                                  \
    const bool repeat = repeat_edge_pixels != 0;                                                                       \
    const bool linearize = linearize_intermediate != 0;                                                                \
    const bool feedsBack = FeedsBack(weights);                                                                         \
    const float causalGain = CausalGain(weights);                                                                      \
    const float anticausalGain = AnticausalGain(weights);                                                              \
    RecursionState state = StartRecursion(0.0f, 0.0f, feedsBack);

// Column tx of the group's 32; planes of kBlockRows x 32 floats, the sample of channel c at block row r
// at (c kBlockRows + r) 32 + tx.
#define GAUSSIAN_STAGED_VERTICAL_KERNEL(Name, Format)                                                                  \
    KR_KERNEL_SHARED(Name, GAUSSIAN_PARAMETERS, KR_THREAD(inThread) KR_BLOCK(inBlock),                                 \
                     KR_SHARED(float, Name##_Planes, 512), 32, 4)                                                      \
    {                                                                                                                  \
        GAUSSIAN_SETUP                                                                                                 \
        const int planeSize = kBlockRows * kColumnsPerGroup;                                                           \
        const int column = (int)inBlock.x * kColumnsPerGroup + tx;                                                     \
        const bool inColumn = column < dest_width;                                                                     \
        const int staged = ty * kColumnsPerGroup + tx;                                                                 \
        const int walk = ty * planeSize + tx;                                                                          \
        for (int block = 0; block < dest_height; block += kBlockRows) {                                                \
            const int row = block + ty;                                                                                \
            GAUSSIAN_LOAD(Name##_Planes, staged, planeSize, column, row, Format)                                       \
            SyncThreads();                                                                                             \
            if (inColumn) {                                                                                            \
                if (block == 0)                                                                                        \
                    GAUSSIAN_EDGE(Name##_Planes, walk, causalGain)                                                     \
                GAUSSIAN_UNROLL                                                                                        \
                for (int k = 0; k < kBlockRows; ++k)                                                                   \
                    GAUSSIAN_STEP(Name##_Planes, walk + k * kColumnsPerGroup, CausalStep)                              \
            }                                                                                                          \
            SyncThreads();                                                                                             \
            if (inColumn && row < dest_height)                                                                         \
                WritePixel(GAUSSIAN_STAGED(Name##_Planes, staged, planeSize), pOut, dest_pitch, Format, column, row);  \
            SyncThreads();                                                                                             \
        }                                                                                                              \
        state = StartRecursion(0.0f, 0.0f, feedsBack);                                                                 \
        for (int block = (dest_height - 1) / kBlockRows * kBlockRows; block >= 0; block -= kBlockRows) {               \
            const int row = block + ty;                                                                                \
            GAUSSIAN_LOAD(Name##_Planes, staged, planeSize, column, row, Format)                                       \
            SyncThreads();                                                                                             \
            if (inColumn) {                                                                                            \
                const int end = min(kBlockRows, dest_height - block);                                                  \
                if (block + kBlockRows >= dest_height)                                                                 \
                    GAUSSIAN_EDGE(Name##_Planes, walk + (end - 1) * kColumnsPerGroup, anticausalGain)                  \
                GAUSSIAN_UNROLL                                                                                        \
                for (int k = kBlockRows - 1; k >= 0; --k)                                                              \
                    if (k < end)                                                                                       \
                        GAUSSIAN_STEP(Name##_Planes, walk + k * kColumnsPerGroup, AnticausalStep)                      \
            }                                                                                                          \
            SyncThreads();                                                                                             \
            if (inColumn && row < dest_height) {                                                                       \
                const float4 causal = ReadPixel(pOut, dest_pitch, Format, column, row);                                \
                const float4 sum = causal + GAUSSIAN_STAGED(Name##_Planes, staged, planeSize);                         \
                WritePixel(BlurOutput(sum, linearize), pOut, dest_pitch, Format, column, row);                         \
            }                                                                                                          \
            SyncThreads();                                                                                             \
        }                                                                                                              \
    }

// Rows ty and ty + 4 of the group's 8; planes of kRowsPerGroup rows of kRowStride floats, the sample of
// channel c in row r at column block + k at (c kRowsPerGroup + r) kRowStride + k. Sequence owner tx walks
// plane row tx, that is channel tx / 8 of row tx mod 8.
#define GAUSSIAN_STAGED_HORIZONTAL_KERNEL(Name, Format)                                                                \
    KR_KERNEL_SHARED(Name, GAUSSIAN_PARAMETERS, KR_THREAD(inThread) KR_BLOCK(inBlock),                                 \
                     KR_SHARED(float, Name##_Planes, 1056), 32, 4)                                                     \
    {                                                                                                                  \
        GAUSSIAN_SETUP                                                                                                 \
        const int planeSize = kRowsPerGroup * kRowStride;                                                              \
        const int firstRow = (int)inBlock.y * kRowsPerGroup;                                                           \
        const int walk = tx * kRowStride;                                                                              \
        const bool owns = ty == 0 && firstRow + tx % kRowsPerGroup < dest_height;                                      \
        for (int block = 0; block < dest_width; block += kColumnsPerGroup) {                                           \
            const int column = block + tx;                                                                             \
            for (int i = 0; i < 2; ++i)                                                                                \
                GAUSSIAN_LOAD(Name##_Planes, (ty + i * kBlockRows) * kRowStride + tx, planeSize, column,               \
                              firstRow + (ty + i * kBlockRows), Format)                                                \
            SyncThreads();                                                                                             \
            if (owns) {                                                                                                \
                if (block == 0)                                                                                        \
                    GAUSSIAN_EDGE(Name##_Planes, walk, causalGain)                                                     \
                GAUSSIAN_UNROLL                                                                                        \
                for (int k = 0; k < kColumnsPerGroup; ++k)                                                             \
                    GAUSSIAN_STEP(Name##_Planes, walk + k, CausalStep)                                                 \
            }                                                                                                          \
            SyncThreads();                                                                                             \
            for (int i = 0; i < 2; ++i)                                                                                \
                if (column < dest_width && firstRow + (ty + i * kBlockRows) < dest_height)                             \
                    WritePixel(GAUSSIAN_STAGED(Name##_Planes, (ty + i * kBlockRows) * kRowStride + tx, planeSize),     \
                               pOut, dest_pitch, Format, column, firstRow + (ty + i * kBlockRows));                    \
            SyncThreads();                                                                                             \
        }                                                                                                              \
        state = StartRecursion(0.0f, 0.0f, feedsBack);                                                                 \
        for (int block = (dest_width - 1) / kColumnsPerGroup * kColumnsPerGroup; block >= 0;                           \
             block -= kColumnsPerGroup) {                                                                              \
            const int column = block + tx;                                                                             \
            for (int i = 0; i < 2; ++i)                                                                                \
                GAUSSIAN_LOAD(Name##_Planes, (ty + i * kBlockRows) * kRowStride + tx, planeSize, column,               \
                              firstRow + (ty + i * kBlockRows), Format)                                                \
            SyncThreads();                                                                                             \
            if (owns) {                                                                                                \
                const int end = min(kColumnsPerGroup, dest_width - block);                                             \
                if (block + kColumnsPerGroup >= dest_width)                                                            \
                    GAUSSIAN_EDGE(Name##_Planes, walk + end - 1, anticausalGain)                                       \
                GAUSSIAN_UNROLL                                                                                        \
                for (int k = kColumnsPerGroup - 1; k >= 0; --k)                                                        \
                    if (k < end)                                                                                       \
                        GAUSSIAN_STEP(Name##_Planes, walk + k, AnticausalStep)                                         \
            }                                                                                                          \
            SyncThreads();                                                                                             \
            for (int i = 0; i < 2; ++i)                                                                                \
                if (column < dest_width && firstRow + (ty + i * kBlockRows) < dest_height) {                           \
                    const int row = firstRow + (ty + i * kBlockRows);                                                  \
                    const float4 causal = ReadPixel(pOut, dest_pitch, Format, column, row);                            \
                    const float4 sum =                                                                                 \
                        causal + GAUSSIAN_STAGED(Name##_Planes, (ty + i * kBlockRows) * kRowStride + tx, planeSize);   \
                    WritePixel(BlurOutput(sum, linearize), pOut, dest_pitch, Format, column, row);                     \
                }                                                                                                      \
            SyncThreads();                                                                                             \
        }                                                                                                              \
    }

#if defined(KR_DIALECT_OPENCL)
// The program decides between the forms: a processor's device has KR_OPENCL_CPU_DEVICE defined in its first
// piece of text.
__KR_DIRECTIVE__(ifdef KR_OPENCL_CPU_DEVICE)

// Destination pixel (inX, inY) premultiplied, from the centred source; transparent black outside it.
KR_FUNC float4 BlurInput(KR_GLOBAL_PTR(float4) inSource, BlurLayout inLayout, int inX, int inY,
                         DevicePixelFormat inFormat, bool inLinearize)
{
    const int x = inX - inLayout.offsetX;
    const int y = inY - inLayout.offsetY;
    if (x < 0 || y < 0 || x >= inLayout.sourceWidth || y >= inLayout.sourceHeight)
        return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    const PixelRGB pixel = ReadRGBPixel(inSource, inLayout.sourcePitch, inFormat, x, y);
    if (inLinearize)
        return ConvertRGB_To_Components(PremultiplyLinearizePixel(pixel));
    return ConvertRGB_To_Components(PremultiplyPixel(pixel));
}

// One column (inVertical) or row of the destination: the causal sweep stores its result, the anticausal
// sweep adds to it and writes the blurred pixels.
KR_FUNC void BlurLine(KR_GLOBAL_PTR(float4) inSource, KR_GLOBAL_PTR(float4) outDestination, BlurLayout inLayout,
                      GaussianWeights inWeights, int inLine, bool inVertical, bool inRepeatEdge, bool inLinearize,
                      DevicePixelFormat inFormat)
{
    const int length = inVertical ? inLayout.destinationHeight : inLayout.destinationWidth;
    const int pitch = inLayout.destinationPitch;
    const float4 zero = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    const bool feedsBack = FeedsBack(inWeights);
    PixelRecursion state = StartPixelRecursion(zero, 0.0f, feedsBack);
    for (int i = 0; i < length; ++i) {
        const int x = inVertical ? inLine : i;
        const int y = inVertical ? i : inLine;
        const float4 sample = BlurInput(inSource, inLayout, x, y, inFormat, inLinearize);
        if (inRepeatEdge && i == 0)
            state = StartPixelRecursion(sample, CausalGain(inWeights), feedsBack);
        state = PixelCausalStep(state, sample, inWeights);
        WritePixel(PixelRecursionOutput(state), outDestination, pitch, inFormat, x, y);
    }
    state = StartPixelRecursion(zero, 0.0f, feedsBack);
    for (int i = length - 1; i >= 0; --i) {
        const int x = inVertical ? inLine : i;
        const int y = inVertical ? i : inLine;
        const float4 sample = BlurInput(inSource, inLayout, x, y, inFormat, inLinearize);
        if (inRepeatEdge && i == length - 1)
            state = StartPixelRecursion(sample, AnticausalGain(inWeights), feedsBack);
        state = PixelAnticausalStep(state, sample, inWeights);
        const float4 causal = ReadPixel(outDestination, pitch, inFormat, x, y);
        WritePixel(BlurOutput(causal + PixelRecursionOutput(state), inLinearize), outDestination, pitch, inFormat, x,
                   y);
    }
}

#define GAUSSIAN_LAYOUT MakeBlurLayout(src_pitch, src_width, src_height, dest_pitch, dest_width, dest_height)

#define GAUSSIAN_WALKING_VERTICAL_KERNEL(Name, Format)                                                                 \
    KR_KERNEL_GROUP(Name, GAUSSIAN_PARAMETERS, KR_THREAD(inThread) KR_BLOCK(inBlock), 32, 4)                           \
    {                                                                                                                  \
        const int column = (int)inBlock.x * kColumnsPerGroup + (int)inThread.x;                                        \
        if (inThread.y == 0u && column < dest_width)                                                                   \
            BlurLine(pIn, pOut, GAUSSIAN_LAYOUT, GAUSSIAN_WEIGHTS, column, true, repeat_edge_pixels != 0,              \
                     linearize_intermediate != 0, Format);                                                             \
    }

#define GAUSSIAN_WALKING_HORIZONTAL_KERNEL(Name, Format)                                                               \
    KR_KERNEL_GROUP(Name, GAUSSIAN_PARAMETERS, KR_THREAD(inThread) KR_BLOCK(inBlock), 32, 4)                           \
    {                                                                                                                  \
        const int row = (int)inBlock.y * kRowsPerGroup + (int)inThread.x;                                              \
        if (inThread.y == 0u && (int)inThread.x < kRowsPerGroup && row < dest_height)                                  \
            BlurLine(pIn, pOut, GAUSSIAN_LAYOUT, GAUSSIAN_WEIGHTS, row, false, repeat_edge_pixels != 0,                \
                     linearize_intermediate != 0, Format);                                                             \
    }

GAUSSIAN_WALKING_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_WALKING_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
GAUSSIAN_WALKING_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_WALKING_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
__KR_DIRECTIVE__(else)
GAUSSIAN_STAGED_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_STAGED_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
GAUSSIAN_STAGED_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_STAGED_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
__KR_DIRECTIVE__(endif)
#else
GAUSSIAN_STAGED_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_STAGED_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
GAUSSIAN_STAGED_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_STAGED_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
#endif
