#pragma once
// The vertical low-pass pass from planar linear premultiplied input to interleaved pixels, shared by the
// LowPass module and the work-group-size experiment. A group of Bx x By work items covers Bx columns and
// 4 By rows; each plane is staged as 4 By + 2 radius rows of Bx floats, the rows outside the image
// repeating its border. Columns past the image load and write nothing, and every work item reaches every
// barrier.
//
// HLSL has no pointers to work-group memory, so the pass is written out in the kernel's body:
// VERTICAL_CONVOLUTION expands inside a kernel whose parameters are VERT_CONV_PARAMETERS and whose indices
// are VERT_CONV_INDICES, with Staged its work-group array of staged rows, Coefficients its array of 256
// floats, and the group's size.

#include <Korrin/KernelSupport/DevicePixelFormat.h>
#include <Korrin/KernelSupport/KernelMemory.h>

#define VERT_CONV_PARAMETERS(Staged, StagedFloats)                                                                     \
    KR_BUFFER(float4, dest)                                                                                            \
    KR_BUFFER(float, src)                                                                                              \
    KR_LOCAL_BUFFER(float, Staged, StagedFloats)                                                                       \
    KR_BUFFER(float, LPFCoefficients)                                                                                  \
    KR_INT(pitch_in_pixels)                                                                                            \
    KR_INT(width) KR_INT(height) KR_FLOAT(Multiplier) KR_INT(radius) KR_FORMAT(device_pixel_format)

#define VERT_CONV_INDICES KR_XY(inXY) KR_THREAD(inThread) KR_BLOCK(inBlock) KR_BLOCKSIZE(inBlockSize)

// How one tap is added to a sum; a module may fix it before including this header.
#if !defined(VERT_CONV_ACCUMULATE)
#define VERT_CONV_ACCUMULATE(inSum, inValue, inTap) ((inSum) + (inValue) * (inTap))
#endif

// LPFCoefficients: 128 horizontal taps, then the vertical ones that this pass uses.
KR_CONSTANT int kCoefficientCount = 256;
KR_CONSTANT int kFirstVerticalTap = 128;
KR_CONSTANT int kPlaneCount = 4;
KR_CONSTANT int kRowsPerWorkItem = 4;

#define VERTICAL_CONVOLUTION(Staged, Coefficients, BlockWidth, BlockHeight)                                            \
    {                                                                                                                  \
        const bool is16Bit = Is16BitFormat(device_pixel_format);                                                       \
        const int blockWidth = (BlockWidth);                                                                           \
        const int blockHeight = (BlockHeight);                                                                         \
        const int tx = (int)inThread.x;                                                                                \
        const int ty = (int)inThread.y;                                                                                \
        const int column = (int)inXY.x;                                                                                \
        const bool inColumn = column < width;                                                                          \
        const int firstRow = (int)inBlock.y * kRowsPerWorkItem * blockHeight;                                          \
        const int stagedRows = kRowsPerWorkItem * blockHeight + 2 * radius;                                            \
        const int planeSize = pitch_in_pixels * height;                                                                \
                                                                                                                       \
        for (int i = ty * blockWidth + tx; i < kCoefficientCount; i += blockWidth * blockHeight)                       \
            Coefficients[i] = ReadFloat(LPFCoefficients, i, false);                                                    \
                                                                                                                       \
        float results[16]; /* [plane * 4 + k] for row ty + k By of the group */                                        \
        for (int plane = 0; plane < kPlaneCount; ++plane) {                                                            \
            for (int r = ty; r < stagedRows; r += blockHeight) {                                                       \
                float value = 0.0f;                                                                                    \
                if (inColumn) {                                                                                        \
                    const int row = clamp(firstRow - radius + r, 0, height - 1);                                       \
                    value = ReadFloat(src, plane * planeSize + Mul24(row, pitch_in_pixels) + column, is16Bit);         \
                }                                                                                                      \
                Staged[r * blockWidth + tx] = value;                                                                   \
            }                                                                                                          \
            SyncThreads();                                                                                             \
            for (int k = 0; k < kRowsPerWorkItem; ++k) {                                                               \
                const int offset = ty + k * blockHeight;                                                               \
                float sum = 0.0f;                                                                                      \
                if (inColumn && firstRow + offset < height)                                                            \
                    for (int i = 0; i <= 2 * radius; ++i)                                                              \
                        sum = VERT_CONV_ACCUMULATE(sum, Staged[(offset + i) * blockWidth + tx],                        \
                                                   Coefficients[kFirstVerticalTap + i]);                               \
                results[plane * kRowsPerWorkItem + k] = Multiplier * sum;                                              \
            }                                                                                                          \
            SyncThreads();                                                                                             \
        }                                                                                                              \
                                                                                                                       \
        for (int k = 0; k < kRowsPerWorkItem; ++k) {                                                                   \
            const int row = firstRow + ty + k * blockHeight;                                                           \
            if (inColumn && row < height)                                                                              \
                WriteFloat4(make_float4(results[k], results[kRowsPerWorkItem + k], results[2 * kRowsPerWorkItem + k],  \
                                        results[3 * kRowsPerWorkItem + k]),                                            \
                            dest, Mul24(row, pitch_in_pixels) + column, is16Bit);                                      \
        }                                                                                                              \
    }
