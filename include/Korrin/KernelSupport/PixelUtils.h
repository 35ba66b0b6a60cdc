/*
 * Builds new pixels from pixels passed by value, so a caller's pixel changes only when the result
 * is assigned back. Besides the channel-by-channel arithmetic, it converts between straight and
 * premultiplied colour, and a second pair of conversions joins that step with the change to and
 * from linear light.
 */
#pragma once
// Pixel arithmetic, on all four channels unless said otherwise. Linear light is a 2.4 power law.

#include <Korrin/KernelSupport/PixelRGB.h>

KR_FUNC PixelRGB AddPixels(PixelRGB inA, PixelRGB inB)
{
    return BGRA(inA.b + inB.b, inA.g + inB.g, inA.r + inB.r, inA.a + inB.a);
}

KR_FUNC PixelRGB SubtractPixels(PixelRGB inA, PixelRGB inB)
{
    return BGRA(inA.b - inB.b, inA.g - inB.g, inA.r - inB.r, inA.a - inB.a);
}

KR_FUNC PixelRGB MultiplyPixels(PixelRGB inA, PixelRGB inB)
{
    return BGRA(inA.b * inB.b, inA.g * inB.g, inA.r * inB.r, inA.a * inB.a);
}

KR_FUNC PixelRGB MultiplyPixel(PixelRGB inPixel, float inScale)
{
    return BGRA(inPixel.b * inScale, inPixel.g * inScale, inPixel.r * inScale, inPixel.a * inScale);
}

KR_FUNC PixelRGB DividePixels(PixelRGB inA, PixelRGB inB)
{
    return BGRA(fdividef(inA.b, inB.b), fdividef(inA.g, inB.g), fdividef(inA.r, inB.r), fdividef(inA.a, inB.a));
}

KR_FUNC PixelRGB DividePixel(PixelRGB inPixel, float inDivisor)
{
    return BGRA(fdividef(inPixel.b, inDivisor), fdividef(inPixel.g, inDivisor), fdividef(inPixel.r, inDivisor),
                fdividef(inPixel.a, inDivisor));
}

// Alpha is raised too, so this is no substitute for ToLinearColor, which is applied to colour
// alone.
KR_FUNC PixelRGB PowerPixels(PixelRGB inPixel, float inExponent)
{
    return BGRA(Power(inPixel.b, inExponent), Power(inPixel.g, inExponent), Power(inPixel.r, inExponent),
                Power(inPixel.a, inExponent));
}

KR_FUNC PixelRGB AbsPixels(PixelRGB inPixel)
{
    return BGRA(fabsf(inPixel.b), fabsf(inPixel.g), fabsf(inPixel.r), fabsf(inPixel.a));
}

// Alpha counts: an opaque pixel with colours below 1 gives 1.
KR_FUNC float MaxPixel(PixelRGB inPixel) { return max(max(inPixel.b, inPixel.g), max(inPixel.r, inPixel.a)); }

KR_FUNC PixelRGB ClampPixel(PixelRGB inPixel, float inLow, float inHigh)
{
    return BGRA(clamp(inPixel.b, inLow, inHigh), clamp(inPixel.g, inLow, inHigh), clamp(inPixel.r, inLow, inHigh),
                clamp(inPixel.a, inLow, inHigh));
}

KR_FUNC PixelRGB OpaquePixel(PixelRGB inPixel)
{
    inPixel.a = 1.0f;
    return inPixel;
}

KR_FUNC PixelRGB PremultiplyPixel(PixelRGB inPixel)
{
    return BGRA(inPixel.b * inPixel.a, inPixel.g * inPixel.a, inPixel.r * inPixel.a, inPixel.a);
}

// Alpha clamped to [0, 1]; a pixel of alpha 0.000008 or less becomes transparent black.
KR_FUNC PixelRGB UnpremultiplyPixel(PixelRGB inPixel)
{
    // Clamping comes before the division, so alpha 2 with blue 0.5 gives scale 1 and keeps blue at
    // 0.5, whereas blue 0.2 at alpha 0.5 becomes 0.4.
    const float alpha = saturate(inPixel.a);
    // Leaves before the reciprocal of a zero or tiny alpha is taken.
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float scale = fdividef(1.0f, alpha);
    return BGRA(inPixel.b * scale, inPixel.g * scale, inPixel.r * scale, alpha);
}

KR_FUNC float ToLinearColor(float inValue) { return Power(inValue, 2.4f); }

KR_FUNC float FromLinearColor(float inValue) { return Power(inValue, 1.0f / 2.4f); }

// Colour is linearised while still straight, because the power of a product is a different value:
// 0.5 at alpha 0.5 gives about 0.19 * 0.5 = 0.095, but 0.25 to the power 2.4 is about 0.036.
KR_FUNC PixelRGB PremultiplyLinearizePixel(PixelRGB inPixel)
{
    // Not named "linear": that is a word of HLSL.
    const PixelRGB linearPixel =
        BGRA(ToLinearColor(inPixel.b), ToLinearColor(inPixel.g), ToLinearColor(inPixel.r), saturate(inPixel.a));
    return PremultiplyPixel(linearPixel);
}

// Undoes PremultiplyLinearizePixel in reverse order, dividing by alpha before the inverse power;
// colour under a near-zero alpha is lost.
KR_FUNC PixelRGB UnpremultiplyUnlinearizePixel(PixelRGB inPixel)
{
    const PixelRGB straight = UnpremultiplyPixel(inPixel);
    return BGRA(FromLinearColor(straight.b), FromLinearColor(straight.g), FromLinearColor(straight.r), straight.a);
}

// The weights add up to 1, so a grey pixel returns its own value; alpha plays no part.
KR_FUNC float NTSCLuminance(PixelRGB inPixel) { return 0.299f * inPixel.r + 0.587f * inPixel.g + 0.114f * inPixel.b; }
