#pragma once
// The CUDA modules of the low-pass prefilter: the passes of the LowPass module with the radius and the
// precision fixed in each kernel, so that every loop over the taps unrolls. A module defines
// LPF_DEVICE_PIXEL_FORMAT before it includes this template, and gets, for each radius R from 0 to 63,
// HorizConvKernel_planar_out_R<R>, HorizConvKernel_R<R> and VertConvKernel_planar_in_R<R>, and the
// InterleavedToPlanar kernel. The taps are the module global LPFCoefficients (256 floats, laid out as the
// LowPass module's buffer of that name), which the host fills before the launch.

#include "LowPassPasses.h"

#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/repetition/repeat.hpp>

#if defined(KR_DIALECT_CUDA_CPU)
// The processor build reaches the driver's memory of the global through the module's runtime.
#define LPFCoefficients kr_LPFCoefficients
#define LPF_BIND_COEFFICIENTS                                                                                          \
    float const* const kr_LPFCoefficients = static_cast<float const*>(gKrCpuRuntime->Global("LPFCoefficients"));
#else
__device__ float LPFCoefficients[kCoefficientCount];
#define LPF_BIND_COEFFICIENTS
#endif

#define LPF_CONSTANTS(R)                                                                                               \
    const int radius = (R);                                                                                            \
    const DevicePixelFormat device_pixel_format = LPF_DEVICE_PIXEL_FORMAT;                                             \
    LPF_BIND_COEFFICIENTS

#define LPF_HORIZONTAL_PARAMETERS(Output, Staged)                                                                      \
    KR_BUFFER(Output, dest)                                                                                            \
    KR_BUFFER(float4, src)                                                                                             \
    KR_LOCAL_BUFFER(float, Staged, 1272) KR_INT(pitch_in_pixels) KR_INT(width) KR_INT(height) KR_FLOAT(multiplier)

#define LPF_VERTICAL_PARAMETERS                                                                                        \
    KR_BUFFER(float4, dest)                                                                                            \
    KR_BUFFER(float, src)                                                                                              \
    KR_LOCAL_BUFFER(float, smemPlanarIn, 3040) KR_INT(pitch_in_pixels) KR_INT(width) KR_INT(height) KR_FLOAT(Multiplier)

KR_KERNEL_GROUP(InterleavedToPlanar,
                KR_BUFFER(float, dest_a) KR_BUFFER(float4, src) KR_INT(pitch_in_pixels) KR_INT(width) KR_INT(height)
                    KR_FORMAT(device_pixel_format),
                KR_XY(inXY), 32, 8){INTERLEAVED_TO_PLANAR}

// Local size 192 x 1 for the horizontal kernels, exactly 16 x 16 for the vertical one, as in LowPass.
#define LPF_RADIUS_KERNELS(z, R, unused)                                                                               \
    KR_KERNEL_SHARED(BOOST_PP_CAT(HorizConvKernel_planar_out_R, R), LPF_HORIZONTAL_PARAMETERS(float, smemPlanarOut),   \
                     HORIZ_CONV_INDICES, KR_SHARED(float, sPlanarOutCoefficients, 256), 192, 1)                        \
    {                                                                                                                  \
        LPF_CONSTANTS(R)                                                                                               \
        HORIZONTAL_CONVOLUTION(smemPlanarOut, sPlanarOutCoefficients)                                                  \
        if (inRow && column < width)                                                                                   \
            WritePlanes(result, dest, pitch_in_pixels* height, rowStart + column, Is16BitFormat(device_pixel_format)); \
    }                                                                                                                  \
    KR_KERNEL_SHARED(BOOST_PP_CAT(HorizConvKernel_R, R), LPF_HORIZONTAL_PARAMETERS(float4, smemInterleaved),           \
                     HORIZ_CONV_INDICES, KR_SHARED(float, sInterleavedCoefficients, 256), 192, 1)                      \
    {                                                                                                                  \
        LPF_CONSTANTS(R)                                                                                               \
        HORIZONTAL_CONVOLUTION(smemInterleaved, sInterleavedCoefficients)                                              \
        if (inRow && column < width)                                                                                   \
            WritePixelIndex(result, dest, device_pixel_format, rowStart + column);                                     \
    }                                                                                                                  \
    KR_KERNEL_SHARED(BOOST_PP_CAT(VertConvKernel_planar_in_R, R), LPF_VERTICAL_PARAMETERS, VERT_CONV_INDICES,          \
                     KR_SHARED(float, sPlanarInCoefficients, 256), 16, 16)                                             \
    {                                                                                                                  \
        LPF_CONSTANTS(R)                                                                                               \
        VERTICAL_CONVOLUTION(smemPlanarIn, sPlanarInCoefficients, 16, 16)                                              \
    }

BOOST_PP_REPEAT(64, LPF_RADIUS_KERNELS, ~)
