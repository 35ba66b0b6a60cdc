#pragma once
// The library's own pixel formats, and how the library reads a qelmediatypes::PixelFormat.
//
// A format is a four-character code and a properties word; two formats are equal when both are. The
// library reads these fields of the properties word (bit 0 the least significant): IsYUV (0), DepthCode
// (1-3: 8, 10, 15, 16, 24, 32 bits), IsFloat (4), ColorMatrix (5-6), IsFullRange (7), AlphaLayout (8-10:
// none, straight, premultiplied, ignored), SamplingLayout (11-12: 4:4:4, 4:2:2, compressed fixed size,
// compressed variable size), IsReversedOrder (13), IsLinear (14), FormatClass (15-18) and PropertiesKind
// (19-20, 1 for a regular format, whose other fields describe it).

#include <Korrin/Export.h>

#include <qelmediatypes/PixelFormat.h>

#include <cstdint>

namespace KR {

// Four channels, blue first, as 16-bit half floats ("16f") or 32-bit floats ("32f"); BGRX ignores alpha.
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_BGRA_4444_16f =
    qelmediatypes::MakePixelFormat("@CDa", 0x80116);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_BGRX_4444_16f =
    qelmediatypes::MakePixelFormat("@CDx", 0x80316);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_BGRX_4444_16f_Linear =
    qelmediatypes::MakePixelFormat("@PRl", 0x84316);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_BGRA_4444_32f =
    qelmediatypes::MakePixelFormat("@CDA", 0x8011A);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_BGRX_4444_32f =
    qelmediatypes::MakePixelFormat("@CDX", 0x8031A);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_BGRX_4444_32f_Linear =
    qelmediatypes::MakePixelFormat("@PR2", 0x8431A);
// Two-channel float vectors, sized by their users (BytesPerPixel gives 0).
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_UV_32f = qelmediatypes::MakePixelFormat("@UVX", 0x8531A);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_ARGB_4444_8u =
    qelmediatypes::MakePixelFormat("@cda", 0x80100);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_ARGB_4444_15u =
    qelmediatypes::MakePixelFormat("@Cda", 0x80104);
// Three components of 12 bits, each in 16 bits; the PQ formats differ by their code alone.
inline constexpr qelmediatypes::PixelFormat kPixelFormat_RGB_444_12u_PQ_709 =
    qelmediatypes::MakePixelFormat("@PQ7", 0x80006);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_RGB_444_12u_PQ_P3 =
    qelmediatypes::MakePixelFormat("@PQP", 0x80006);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_RGB_444_12u_PQ_2020 =
    qelmediatypes::MakePixelFormat("@PQ2", 0x80006);
// Three 10-bit components packed into 32 bits.
inline constexpr qelmediatypes::PixelFormat kPixelFormat_RGB_444_10u_HLG =
    qelmediatypes::MakePixelFormat("@HL1", 0x80002);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_RGB_444_12u_HLG =
    qelmediatypes::MakePixelFormat("@HL2", 0x80006);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_YUV_422_16u =
    qelmediatypes::MakePixelFormat("@V26", 0x809A7);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_AVYU_4444_16u =
    qelmediatypes::MakePixelFormat("@Y46", 0x801A7);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_XVYU_4444_16u =
    qelmediatypes::MakePixelFormat("@Y47", 0x803A7);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_AVYU_4444_601_8u =
    qelmediatypes::MakePixelFormat("@y40", 0x80181);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_AVYU_4444_709_8u =
    qelmediatypes::MakePixelFormat("@y50", 0x801A1);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_XVYU_4444_601_8u =
    qelmediatypes::MakePixelFormat("@y41", 0x80381);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_XVYU_4444_709_8u =
    qelmediatypes::MakePixelFormat("@y51", 0x803A1);

// How a kernel is told the storage of its four-channel float pixels.
enum DevicePixelFormat : std::int32_t {
    kDevicePixelFormat_BGRA_4444_16f = 0,
    kDevicePixelFormat_BGRA_4444_32f = 1,
};

// True when the format equals one of the 21 constants above (code and properties).
KR_EXPORT bool IsExtendedPixelFormat(qelmediatypes::PixelFormat inFormat);

// Bytes per pixel of a regular format from its depth (storage bits 8, 10, 16, 16, 24, 32 for depth codes 0
// to 5): four packed channels (SamplingLayout 0, an alpha layout) take depth x 4 / 8; a 4:2:2 format takes
// depth x 2 / 8, and 0 at 10 bits; any other 10-bit format 4; three packed channels depth x 3 / 8. Planar,
// compressed and irregular formats give 0.
KR_EXPORT int BytesPerPixel(qelmediatypes::PixelFormat inFormat);

// A row pitch in bytes as the elements a conversion kernel indexes: 16-byte groups of six pixels for the
// regular 10-bit integer YUV 4:2:2 layout, pixel pairs for other regular 4:2:2 formats, pixels otherwise;
// 0 when the format has no bytes per pixel. Truncates toward zero.
KR_EXPORT int PitchInElements(int inPitch, qelmediatypes::PixelFormat inFormat);

// Half floats when the format's DepthCode is 3 (16-bit), 32-bit floats for any other format.
constexpr DevicePixelFormat ToDevicePixelFormat(qelmediatypes::PixelFormat inFormat)
{
    constexpr std::uint32_t kDepthCode16 = 3;
    return qelmediatypes::DepthCode(inFormat) == kDepthCode16 ? kDevicePixelFormat_BGRA_4444_16f
                                                              : kDevicePixelFormat_BGRA_4444_32f;
}

// A regular format of packed 4:4:4 pixels with an alpha channel (straight, premultiplied or ignored).
KR_EXPORT bool IsPackedFourChannelFormat(qelmediatypes::PixelFormat inFormat);

} // namespace KR
