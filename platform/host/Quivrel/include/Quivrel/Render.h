#pragma once
// The renderer's CPU operations on float BGRA pictures (QV_PixelFormat_BGRA_4444_32f): fills, a view of a
// rectangle and the Gaussian blur. They compute in double precision and store floats. Row bytes are
// those of the picture, at least 16 bytes a pixel.

#include <Quivrel/BlurDirection.h>
#include <Quivrel/PlaneLayout.h>

#include <qelcore/Export.h>

#include <cstdint>

enum QV_Result : std::int32_t {
    QV_Result_Success = 0,
    QV_Result_BadParameter = 1,        // a null picture, a negative size or row bytes too small
    QV_Result_UnsupportedFormat = 2,   // any format but QV_PixelFormat_BGRA_4444_32f
    QV_Result_UnsupportedChannels = 3, // a blur of other than four channels
};

// Every pixel of the inWidth x inHeight picture becomes (0, 0, 0, 0).
QEL_EXPORT QV_Result QV_FillWithTransparentBlack(void* ioPicture, std::int32_t inRowBytes, std::int32_t inWidth,
                                                 std::int32_t inHeight, QV_PixelFormat inFormat);

// Every pixel becomes white with alpha 0: B, G and R 1, A 0.
QEL_EXPORT QV_Result QV_FillWithTransparentWhite(void* ioPicture, std::int32_t inRowBytes, std::int32_t inWidth,
                                                 std::int32_t inHeight, QV_PixelFormat inFormat);

// The address of the pixel at column inLeft of row inTop, through which a rectangle of the picture is
// handed on with the picture's row bytes. Nothing is checked against the picture's size.
QEL_EXPORT QV_Result QV_ClipBufferToRect(void* inPicture, std::int32_t inRowBytes, QV_PixelFormat inFormat,
                                         std::int32_t inLeft, std::int32_t inTop, void** outRectangle);

// The Gaussian blur of the source into the destination, which must be another picture. The radii are
// standard deviations in pixels (taken to at most 1000); a direction's pass runs when inDirection selects
// it and its radius is above 0, vertical before horizontal. Each pass filters every line of the
// destination with the second-order recursive approximation of the Gaussian (a causal recursion and an
// anticausal one, summed; weights normalised so that the two-sided response sums to 1), over the colour
// premultiplied by alpha, in linear light (a 2.4 power) with inLinearize, and leaves straight colour:
// alpha clamped to [0, 1], transparent black at alpha 0.000008 or less.
//
// The source sits centred in the destination, shifted by half the difference of the sizes rounded down,
// and is transparent black around it. With inRepeatEdge both earlier outputs of a recursion start at half
// its first input instead of at 0. Without a pass the source is copied, centred. Sizes below 1 do
// nothing.
QEL_EXPORT QV_Result QV_GaussianBlur(void const* inSource, std::int32_t inSourceRowBytes, std::int32_t inSourceWidth,
                                     std::int32_t inSourceHeight, QV_PixelFormat inSourceFormat, void* outDestination,
                                     std::int32_t inDestinationRowBytes, std::int32_t inDestinationWidth,
                                     std::int32_t inDestinationHeight, QV_PixelFormat inDestinationFormat,
                                     double inHorizontalRadius, double inVerticalRadius, bool inRepeatEdge,
                                     bool inLinearize, QV_BlurDirection inDirection, std::int32_t inChannels);
