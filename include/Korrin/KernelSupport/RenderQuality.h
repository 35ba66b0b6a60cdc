/*
 * Names the quality levels as an enum, or for HLSL as an int with constants; both lists must keep
 * the same numbers, so that a level means the same in either dialect.
 */
#pragma once
// The render qualities of the Motion kernels, with the host's values.

#include <Korrin/KernelSupport/KernelCore.h>

#if defined(KR_DIALECT_HLSL)
typedef int RenderQuality;
static const int kRenderQuality_Draft = 1;
static const int kRenderQuality_Low = 2;
static const int kRenderQuality_Medium = 3;
static const int kRenderQuality_High = 4;
static const int kRenderQuality_Max = 5;
static const int kRenderQuality_Invalid = 6;
#else
typedef enum {
    kRenderQuality_Draft = 1,
    kRenderQuality_Low = 2,
    kRenderQuality_Medium = 3,
    kRenderQuality_High = 4,
    kRenderQuality_Max = 5,
    kRenderQuality_Invalid = 6
} RenderQuality;
#endif
