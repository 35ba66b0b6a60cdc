#pragma once
// How a transform samples its source, shared by the host and the TransformWithMotionBlur kernels.

#if defined(KR_DIALECT_HLSL)
typedef int SamplingMethod;
static const int kSamplingMethod_NearestNeighbor = 0;
static const int kSamplingMethod_Bilinear = 1;
static const int kSamplingMethod_BicubicLanczos = 2;
static const int kSamplingMethod_BicubicAreaSample = 3;
typedef int SamplingSharpness;
static const int kSamplingSharpness_NA = 0;
static const int kSamplingSharpness_Smooth = 1;
static const int kSamplingSharpness_Sharp = 2;
typedef int AreaSampling;
static const int kAreaSampling_NoArea = 0;
static const int kAreaSampling_Area = 1;
#else
// In C++ an int underneath, as the kernels' ints are: the host then holds whatever value a caller passes,
// which TransformWithMotionBlur refuses unless it is one of these.
#if defined(__cplusplus)
#define KR_SAMPLING_ENUM enum : int
#else
#define KR_SAMPLING_ENUM enum
#endif
// clang-format off
typedef KR_SAMPLING_ENUM {
    kSamplingMethod_NearestNeighbor = 0,
    kSamplingMethod_Bilinear = 1,
    kSamplingMethod_BicubicLanczos = 2, // bicubic after the low-pass prefilter
    kSamplingMethod_BicubicAreaSample = 3
} SamplingMethod;
typedef KR_SAMPLING_ENUM {
    kSamplingSharpness_NA = 0,
    kSamplingSharpness_Smooth = 1,
    kSamplingSharpness_Sharp = 2
} SamplingSharpness;
typedef KR_SAMPLING_ENUM { kAreaSampling_NoArea = 0, kAreaSampling_Area = 1 } AreaSampling;
// clang-format on
#undef KR_SAMPLING_ENUM
#endif

#if defined(__cplusplus) && !defined(KR_DIALECT_CUDA)
// The host's choice of sampling.
struct SampleQuality {
    SamplingMethod mMethod;
    SamplingSharpness mSharpness;
};
#endif
