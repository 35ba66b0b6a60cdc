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
typedef enum {
    kSamplingMethod_NearestNeighbor = 0,
    kSamplingMethod_Bilinear = 1,
    kSamplingMethod_BicubicLanczos = 2, // bicubic after the low-pass prefilter
    kSamplingMethod_BicubicAreaSample = 3
} SamplingMethod;
typedef enum {
    kSamplingSharpness_NA = 0,
    kSamplingSharpness_Smooth = 1,
    kSamplingSharpness_Sharp = 2
} SamplingSharpness;
typedef enum { kAreaSampling_NoArea = 0, kAreaSampling_Area = 1 } AreaSampling;
#endif

#if defined(__cplusplus) && !defined(KR_DIALECT_CUDA)
// The host's choice of sampling.
struct SampleQuality {
    SamplingMethod mMethod;
    SamplingSharpness mSharpness;
};
#endif
