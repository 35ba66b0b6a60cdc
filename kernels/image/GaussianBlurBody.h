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
// Both passes are launched in groups of exactly 32 x 4 work items: the vertical one in ceil(dest_width /
// 32) x 1 groups, of which the first row of work items walks one column each; the horizontal one in
// 1 x ceil(dest_height / 8) groups, of which the first eight work items walk one row each. A walker
// filters all four channels at once; the other work items have nothing to do, and no work item waits for
// another.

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

KR_CONSTANT int kColumnsPerGroup = 32;
KR_CONSTANT int kRowsPerGroup = 8;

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

KR_FUNC float4 BlurOutput(float4 inSum, bool inLinearize)
{
    const PixelRGB sum = ConvertComponents_To_RGB(inSum);
    if (inLinearize)
        return ConvertRGB_To_Components(UnpremultiplyUnlinearizePixel(sum));
    return ConvertRGB_To_Components(UnpremultiplyPixel(sum));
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

#define GAUSSIAN_VERTICAL_KERNEL(Name, Format)                                                                         \
    KR_KERNEL_GROUP(Name, GAUSSIAN_PARAMETERS, KR_THREAD(inThread) KR_BLOCK(inBlock), 32, 4)                           \
    {                                                                                                                  \
        const int column = (int)inBlock.x * kColumnsPerGroup + (int)inThread.x;                                        \
        if (inThread.y == 0u && column < dest_width)                                                                   \
            BlurLine(pIn, pOut, GAUSSIAN_LAYOUT, GAUSSIAN_WEIGHTS, column, true, repeat_edge_pixels != 0,              \
                     linearize_intermediate != 0, Format);                                                             \
    }

#define GAUSSIAN_HORIZONTAL_KERNEL(Name, Format)                                                                       \
    KR_KERNEL_GROUP(Name, GAUSSIAN_PARAMETERS, KR_THREAD(inThread) KR_BLOCK(inBlock), 32, 4)                           \
    {                                                                                                                  \
        const int row = (int)inBlock.y * kRowsPerGroup + (int)inThread.x;                                              \
        if (inThread.y == 0u && (int)inThread.x < kRowsPerGroup && row < dest_height)                                  \
            BlurLine(pIn, pOut, GAUSSIAN_LAYOUT, GAUSSIAN_WEIGHTS, row, false, repeat_edge_pixels != 0,                \
                     linearize_intermediate != 0, Format);                                                             \
    }

GAUSSIAN_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_VERTICAL_KERNEL(VerticalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
GAUSSIAN_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF16_kernel, kDevicePixelFormat_BGRA_4444_16f)
GAUSSIAN_HORIZONTAL_KERNEL(HorizontalRecursiveGaussianRGBAF32_kernel, kDevicePixelFormat_BGRA_4444_32f)
