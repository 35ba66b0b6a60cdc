#pragma once
// Where a destination pixel of the Motion renderer finds its source: the offset of the pixel from the
// position, corrected for the pixel aspects, rotated in square source pixels, scaled and moved to the
// anchor. The caller's position already holds the half pixel that brings a pixel to its centre.

#include <Korrin/KernelSupport/KernelCore.h>
#include <Tamsel/KernelSupport/FloatingPoint.h>

KR_FUNC float2 TransformDestToSrc(int inSrcPARNumerator, int inSrcPARDenominator, float inDestX, float inDestY,
                                  float inPositionX, float inPositionY, float inAnchorX, float inAnchorY,
                                  float inRecipScaleX, float inRecipScaleY, float inRotationRadians,
                                  float inPARCorrection)
{
    float tx = (inDestX + inPositionX) * inPARCorrection;
    float ty = inDestY + inPositionY;
    if (fIsNotEqual(inRotationRadians, 0.0f)) {
        const float c = cosf(inRotationRadians);
        const float s = sinf(inRotationRadians);
        const float aspect = fdividef((float)inSrcPARNumerator, (float)inSrcPARDenominator);
        const float ax = tx * aspect;
        tx = fdividef(ax * c + ty * s, aspect);
        ty = -ax * s + ty * c;
    }
    return make_float2(tx * inRecipScaleX + inAnchorX, ty * inRecipScaleY + inAnchorY);
}
