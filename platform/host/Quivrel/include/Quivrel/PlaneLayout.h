#pragma once
// Where the renderer keeps the planes of a 4:2:0 picture in one buffer: the luma plane first, then the
// chroma plane or planes, each row rounded up to 128 bytes. Three-plane pictures keep 32-row-aligned
// planes; field pictures of 8-bit samples end with one more chroma row.

#include <qelcore/Export.h>
#include <qelmediatypes/NamedFormats.h>

#include <cstdint>

// The renderer's own name for each 4:2:0 format, and for the float BGRA pictures it renders (four floats
// a pixel in memory order B, G, R, A, straight alpha); QV_QELPixelFormatToQVPixelFormat gives
// QV_PixelFormat_Unknown for every format but the 4:2:0 ones.
#define QV_DECLARE_PIXEL_FORMAT(NAME, CODE, PROPERTIES) QV_PixelFormat_##NAME,
enum QV_PixelFormat : std::int32_t {
    QV_PixelFormat_Unknown = 0,
    QEL_NAMED_PIXEL_FORMATS_420(QV_DECLARE_PIXEL_FORMAT) QV_PixelFormat_BGRA_4444_32f = 260,
};
#undef QV_DECLARE_PIXEL_FORMAT

QEL_EXPORT QV_PixelFormat QV_QELPixelFormatToQVPixelFormat(qelmediatypes::PixelFormat const& inFormat);

// Fills the addresses of the Y, U and V planes of a picture that starts at inBase (byte offsets when
// inBase is null) and their row bytes. A format that is not a three-plane picture, or an empty size,
// gives zeros.
QEL_EXPORT void QV_GetPlanarBuffers(void const* inBase, QV_PixelFormat inFormat, std::int32_t inWidth,
                                    std::int32_t inHeight, std::uint64_t outPlanes[3], std::int32_t outRowBytes[3]);

// The same for the luma and interleaved chroma planes of a bi-planar picture.
QEL_EXPORT void QV_GetBiPlanarBuffers(void const* inBase, QV_PixelFormat inFormat, std::int32_t inWidth,
                                      std::int32_t inHeight, std::uint64_t outPlanes[2], std::int32_t outRowBytes[2]);
