#pragma once
// Texture reads of a KR_TEXTURE parameter: nearest and bilinear, in unnormalised coordinates (texel i
// covers [i, i + 1), its centre at i + 0.5), clamped to the edge. OpenCL reads through samplers; CUDA
// through the module's texture reference of the parameter's name, whose filter the host sets to match the
// read; HLSL loads texels and filters them here.

#include <Tamsel/KernelSupport/KernelWrapper.h>

#if defined(KR_DIALECT_OPENCL)

KR_CONSTANT sampler_t kSampler_Nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
KR_CONSTANT sampler_t kSampler_Bilinear = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;

KR_FUNC float4 ReadTextureNearest(KrTexture inTexture, float inX, float inY)
{
    return read_imagef(inTexture, kSampler_Nearest, make_float2(inX, inY));
}

KR_FUNC float4 ReadTextureBilinear(KrTexture inTexture, float inX, float inY)
{
    return read_imagef(inTexture, kSampler_Bilinear, make_float2(inX, inY));
}

#elif defined(KR_DIALECT_CUDA)

KR_FUNC float4 ReadTextureNearest(KrTexture inTexture, float inX, float inY) { return KrFetch(inTexture, inX, inY); }

KR_FUNC float4 ReadTextureBilinear(KrTexture inTexture, float inX, float inY) { return KrFetch(inTexture, inX, inY); }

#elif defined(KR_DIALECT_HLSL)

KR_FUNC float4 KrLoadClampedTexel(KrTexture inTexture, int inX, int inY)
{
    uint width;
    uint height;
    inTexture.GetDimensions(width, height);
    return inTexture.Load(int3(clamp(inX, 0, (int)width - 1), clamp(inY, 0, (int)height - 1), 0));
}

KR_FUNC float4 ReadTextureNearest(KrTexture inTexture, float inX, float inY)
{
    return KrLoadClampedTexel(inTexture, (int)floor(inX), (int)floor(inY));
}

// The four texels around (x, y), weighted by the distance of (x, y) from their centres.
KR_FUNC float4 ReadTextureBilinear(KrTexture inTexture, float inX, float inY)
{
    const float left = floor(inX - 0.5f);
    const float top = floor(inY - 0.5f);
    const float fx = inX - 0.5f - left;
    const float fy = inY - 0.5f - top;
    const int x0 = (int)left;
    const int y0 = (int)top;
    const float4 upper = lerp(KrLoadClampedTexel(inTexture, x0, y0), KrLoadClampedTexel(inTexture, x0 + 1, y0), fx);
    const float4 lower =
        lerp(KrLoadClampedTexel(inTexture, x0, y0 + 1), KrLoadClampedTexel(inTexture, x0 + 1, y0 + 1), fx);
    return lerp(upper, lower, fy);
}

#endif
