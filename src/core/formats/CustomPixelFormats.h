#pragma once
// The formats the library registers with the host's media types at every full initialisation.

#include <Korrin/PixelFormats.h>

#include <array>

namespace KR {

// Eight-bit YUV 4:2:2 pixel pairs of the GPU; registered, not exported.
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_YUV_422_601_8u =
    qelmediatypes::MakePixelFormat("@y42", 0x80801);
inline constexpr qelmediatypes::PixelFormat kPixelFormat_GPU_YUV_422_709_8u =
    qelmediatypes::MakePixelFormat("@y52", 0x80821);

// In registration order; the first 21 are the exported formats.
inline constexpr std::array<qelmediatypes::PixelFormat, 23> kCustomPixelFormats{
    kPixelFormat_GPU_BGRA_4444_16f,    kPixelFormat_GPU_BGRX_4444_16f,    kPixelFormat_GPU_BGRX_4444_16f_Linear,
    kPixelFormat_GPU_BGRA_4444_32f,    kPixelFormat_GPU_BGRX_4444_32f,    kPixelFormat_GPU_BGRX_4444_32f_Linear,
    kPixelFormat_GPU_ARGB_4444_8u,     kPixelFormat_GPU_ARGB_4444_15u,    kPixelFormat_GPU_UV_32f,
    kPixelFormat_RGB_444_12u_PQ_709,   kPixelFormat_RGB_444_12u_PQ_P3,    kPixelFormat_RGB_444_12u_PQ_2020,
    kPixelFormat_RGB_444_10u_HLG,      kPixelFormat_RGB_444_12u_HLG,      kPixelFormat_GPU_YUV_422_16u,
    kPixelFormat_GPU_AVYU_4444_16u,    kPixelFormat_GPU_XVYU_4444_16u,    kPixelFormat_GPU_AVYU_4444_601_8u,
    kPixelFormat_GPU_AVYU_4444_709_8u, kPixelFormat_GPU_XVYU_4444_601_8u, kPixelFormat_GPU_XVYU_4444_709_8u,
    kPixelFormat_GPU_YUV_422_601_8u,   kPixelFormat_GPU_YUV_422_709_8u,
};

inline constexpr std::size_t kExportedPixelFormatCount = 21;

// Registers every format of kCustomPixelFormats, in order, with qelmediatypes.
void RegisterCustomPixelFormats();

} // namespace KR
