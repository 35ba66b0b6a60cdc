/*
 * Gets pixels into the form that the low-pass sums work on, linear and premultiplied, and filters
 * them along rows. INTERLEAVED_TO_PLANAR stores each converted pixel through WritePlanes, in the
 * four-plane layout that VERTICAL_CONVOLUTION reads back. HORIZONTAL_CONVOLUTION takes interleaved
 * pixels instead and converts them itself while staging, so each staged sample is converted before
 * the barrier and the taps after it only multiply and add. It leaves its sum in result, still
 * linear and premultiplied, for the enclosing kernel to store. kCoefficientCount comes from
 * VerticalConvolution.h, since both directions share one coefficient buffer.
 */
#pragma once
// The passes of the low-pass prefilter that its modules share: the conversion to linear premultiplied
// planes and the horizontal convolution. The bodies see the kernel's radius, device_pixel_format and
// LPFCoefficients by name, as parameters or as the module's constants.

#include "VerticalConvolution.h"

#include <Korrin/KernelSupport/PixelUtils.h>

// Conversion comes before filtering because a weighted sum is only a true average of light on
// linear values, and premultiplied colour keeps transparent pixels from bleeding their colour into
// neighbours. Apply it once per pixel: the vertical pass takes its input as already converted, and
// a second application would linearize and premultiply again.
KR_FUNC float4 LinearPremultiplied(float4 inPixel)
{
    // The inner step works on the RGB form, so the pixel is changed to that form and back. The
    // result has the component order of the input, which the planes and the staged rows then keep.
    return ConvertRGB_To_Components(PremultiplyLinearizePixel(ConvertComponents_To_RGB(inPixel)));
}

// Splits one pixel over four consecutive planes. inPlaneSize and inIndex count values, not bytes,
// and inIndex must stay below inPlaneSize or the write lands in the next plane. The plane size is
// pitch times height, padding included, and inIs16Bit must agree with the reader;
// VERTICAL_CONVOLUTION derives both in the same way as INTERLEAVED_TO_PLANAR.
KR_FUNC void WritePlanes(float4 inValue, KR_GLOBAL_PTR(float) outPlanes, int inPlaneSize, int inIndex, bool inIs16Bit)
{
    // With a pitch of 8 and a height of 4, a plane holds 32 values; pixel (3, 2) has index 2 * 8 +
    // 3 = 19, and its components go to 19, 51, 83 and 115.
    WriteFloat(inValue.x, outPlanes, inIndex, inIs16Bit);
    WriteFloat(inValue.y, outPlanes, inPlaneSize + inIndex, inIs16Bit);
    WriteFloat(inValue.z, outPlanes, 2 * inPlaneSize + inIndex, inIs16Bit);
    // The last plane ends at 4 * inPlaneSize, so the destination needs room for that many values.
    WriteFloat(inValue.w, outPlanes, 3 * inPlaneSize + inIndex, inIs16Bit);
}

// The body of InterleavedToPlanar: one pixel, linear and premultiplied, into the four planes.
#define INTERLEAVED_TO_PLANAR                                                                                          \
    const int x = (int)inXY.x;                                                                                         \
    const int y = (int)inXY.y;                                                                                         \
    if (x >= width || y >= height)                                                                                     \
        return;                                                                                                        \
    const int index = Mul24(y, pitch_in_pixels) + x;                                                                   \
    const float4 pixel = ReadPixelIndex(src, device_pixel_format, index);                                              \
    WritePlanes(LinearPremultiplied(pixel), dest_a, pitch_in_pixels* height, index, Is16BitFormat(device_pixel_format));

// The convolution body uses these names directly, so renaming one here breaks it. Staged must hold
// 4 * (B + 2 * radius) floats: a group of 192 with radius 63 needs 4 * (192 + 126) = 1272, exactly
// the size given. The radius may not exceed 63, because the sum reads taps 0 to 2 * radius and the
// horizontal ones end at 127; radius 64 would take in tap 128, the first vertical one.
#define HORIZ_CONV_PARAMETERS(Output, Staged)                                                                          \
    KR_BUFFER(Output, dest)                                                                                            \
    KR_BUFFER(float4, src)                                                                                             \
    KR_LOCAL_BUFFER(float, Staged, 1272)                                                                               \
    KR_BUFFER(float, LPFCoefficients)                                                                                  \
    KR_INT(pitch_in_pixels)                                                                                            \
    KR_INT(width) KR_INT(height) KR_FLOAT(multiplier) KR_INT(radius) KR_FORMAT(device_pixel_format)

// inXY picks the pixel and inThread the slot in the staged row. With B = 128 and radius 10, the
// work item at column 133 has tx = 5: it stages column 123 in slot 5 and, as 5 < 20, column 251 in
// slot 133. Its sum then reads slots 5 to 25, columns 123 to 143, centred on 133.
#define HORIZ_CONV_INDICES KR_XY(inXY) KR_THREAD(inThread) KR_BLOCKSIZE(inBlockSize)

// A group of B x 1 work items (B >= 2 radius) filters B columns of row group y: it stages the row's
// columns X - radius to X + B - 1 + radius, clamped into the row, as four planes of B + 2 radius floats,
// linear and premultiplied. Declares column, row and, for columns inside the row, result. Every work
// item reaches the barrier; only the loads and the sums test the image.
#define HORIZONTAL_CONVOLUTION(Staged, Coefficients)                                                                   \
    const int blockWidth = (int)inBlockSize.x;                                                                         \
    const int tx = (int)inThread.x;                                                                                    \
    const int column = (int)inXY.x;                                                                                    \
    const int row = (int)inXY.y;                                                                                       \
    const int stagedWidth = blockWidth + 2 * radius;                                                                   \
    const bool inRow = row < height;                                                                                   \
    const int rowStart = Mul24(row, pitch_in_pixels);                                                                  \
    if (inRow) {                                                                                                       \
        const float4 first =                                                                                           \
            ReadPixelIndex(src, device_pixel_format, rowStart + clamp(column - radius, 0, width - 1));                 \
        const float4 staged = LinearPremultiplied(first);                                                              \
        Staged[tx] = staged.x;                                                                                         \
        Staged[stagedWidth + tx] = staged.y;                                                                           \
        Staged[2 * stagedWidth + tx] = staged.z;                                                                       \
        Staged[3 * stagedWidth + tx] = staged.w;                                                                       \
        if (tx < 2 * radius) {                                                                                         \
            const int apron = min(column - radius + blockWidth, width - 1);                                            \
            const float4 second = ReadPixelIndex(src, device_pixel_format, rowStart + apron);                          \
            const float4 stagedApron = LinearPremultiplied(second);                                                    \
            Staged[blockWidth + tx] = stagedApron.x;                                                                   \
            Staged[stagedWidth + blockWidth + tx] = stagedApron.y;                                                     \
            Staged[2 * stagedWidth + blockWidth + tx] = stagedApron.z;                                                 \
            Staged[3 * stagedWidth + blockWidth + tx] = stagedApron.w;                                                 \
        }                                                                                                              \
    }                                                                                                                  \
    for (int i = tx; i < kCoefficientCount; i += blockWidth)                                                           \
        Coefficients[i] = ReadFloat(LPFCoefficients, i, false);                                                        \
    SyncThreads();                                                                                                     \
    float4 result = make_float4(0.0f, 0.0f, 0.0f, 0.0f);                                                               \
    if (inRow && column < width) {                                                                                     \
        for (int i = 0; i <= 2 * radius; ++i) {                                                                        \
            const float tap = Coefficients[i];                                                                         \
            result = result + make_float4(Staged[tx + i], Staged[stagedWidth + tx + i],                                \
                                          Staged[2 * stagedWidth + tx + i], Staged[3 * stagedWidth + tx + i]) *        \
                                  tap;                                                                                 \
        }                                                                                                              \
        result = result * multiplier;                                                                                  \
    }
