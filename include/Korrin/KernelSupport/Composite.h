#pragma once
// Compositing an upper pixel A (the layer, to which the opacity applies) over a lower pixel B under a blend
// mode. Pixels hold straight colour. Alpha sums at or below 0.000008 give transparent black, and the
// inputs of the dividing modes are kept away from zero, so no mode divides by zero.

#include <Korrin/KernelSupport/BlendMode.h>
#include <Korrin/KernelSupport/ColorSpaceConvert.h>
#include <Korrin/KernelSupport/PixelUtils.h>
#include <Korrin/KernelSupport/Rand.h>

#include <boost/preprocessor/cat.hpp>

KR_FUNC PixelRGB TransparentBlack() { return BGRA(0.0f, 0.0f, 0.0f, 0.0f); }

// Luma from the first rows of the R'G'B' to Y'PbPr matrices, clamped to [0, 1].
KR_FUNC float GetLuma601(PixelRGB inPixel)
{
    return saturate(kRGB32f_To_601YPbPr.m00 * inPixel.r + kRGB32f_To_601YPbPr.m01 * inPixel.g +
                    kRGB32f_To_601YPbPr.m02 * inPixel.b);
}

KR_FUNC float GetLuma709(PixelRGB inPixel)
{
    return saturate(kRGB32f_To_709YPbPr.m00 * inPixel.r + kRGB32f_To_709YPbPr.m01 * inPixel.g +
                    kRGB32f_To_709YPbPr.m02 * inPixel.b);
}

// The Normal composite, straight in and out. The upper pixel is straight display-gamma colour, or, with
// inUpperIsLinearPremultiplied, linear-light premultiplied colour. With inLinear the blend happens in
// linear light (the 2.4 power law).
KR_FUNC PixelRGB NormalComposite(PixelRGB inUpper, PixelRGB inLower, bool inLinear, bool inUpperIsLinearPremultiplied,
                                 float inAlphaGain)
{
    PixelRGB upper = inUpper;
    PixelRGB lower = inLower;
    lower.a = saturate(lower.a);
    if (inUpperIsLinearPremultiplied) {
        if (!inLinear)
            upper = PremultiplyPixel(UnpremultiplyUnlinearizePixel(upper));
        upper = MultiplyPixel(upper, inAlphaGain);
    } else {
        upper.a = saturate(upper.a) * inAlphaGain;
        if (inLinear)
            upper = PremultiplyLinearizePixel(upper);
        else
            upper = PremultiplyPixel(upper);
    }
    const float lowerWeight = lower.a * (1.0f - upper.a);
    const float alpha = lowerWeight + upper.a;
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return TransparentBlack();
    if (inLinear)
        lower = BGRA(ToLinearColor(lower.b), ToLinearColor(lower.g), ToLinearColor(lower.r), lower.a);
    const PixelRGB sum =
        BGRA(upper.b + lower.b * lowerWeight, upper.g + lower.g * lowerWeight, upper.r + lower.r * lowerWeight, alpha);
    if (inLinear)
        return UnpremultiplyUnlinearizePixel(sum);
    return UnpremultiplyPixel(sum);
}

// ---- the separable modes: a channel function f (A, B) each ----

// What a mode does to its inputs before f: a and b are the channels of A and B.
#define KR_BLEND_INPUTS_AsIs
#define KR_BLEND_INPUTS_Unit                                                                                           \
    a = saturate(a);                                                                                                   \
    b = saturate(b);
#define KR_BLEND_INPUTS_Screen                                                                                         \
    a = clamp(a, 1e-7f, 1.0f);                                                                                         \
    b = clamp(b, 1e-7f, 1.0f);
#define KR_BLEND_INPUTS_Burn                                                                                           \
    a = clamp(a, 1e-7f, 1.0f);                                                                                         \
    b = saturate(b);
#define KR_BLEND_INPUTS_Dodge                                                                                          \
    a = clamp(a, 0.0f, 0.99999f);                                                                                      \
    b = saturate(b);
#define KR_BLEND_INPUTS_Vivid                                                                                          \
    a = clamp(a, 0.000001f, 0.999999f);                                                                                \
    b = saturate(b);
#define KR_BLEND_INPUTS_Divide a = fabsf(a) < 1e-7f ? 1e-7f : a;

// X(Name, Inputs, f): the separable modes, their inputs and their channel functions.
// clang-format off
#define KR_SEPARABLE_BLEND_MODES(X)                                                                                    \
    X(Normal, AsIs, a)                                                                                                 \
    X(Darken, AsIs, a <= b ? a : b)                                                                                    \
    X(Lighten, AsIs, a >= b ? a : b)                                                                                   \
    X(Multiply, AsIs, a * b)                                                                                           \
    X(Screen, Screen, saturate(1.0f - (1.0f - a) * (1.0f - b)))                                                        \
    X(ColorBurn, Burn, saturate(1.0f - fdividef(1.0f - b, a)))                                                         \
    X(ColorDodge, Dodge, saturate(fdividef(b, 1.0f - a)))                                                              \
    X(LinearBurn, Unit, saturate(a + b - 1.0f))                                                                        \
    X(LinearDodgeAdd, AsIs, a + b)                                                                                     \
    X(Overlay, Unit, saturate(b <= 0.5f ? 2.0f * a * b : 1.0f - 2.0f * (1.0f - a) * (1.0f - b)))                       \
    X(HardLight, Unit, saturate(a <= 0.5f ? 2.0f * a * b : 1.0f - 2.0f * (1.0f - a) * (1.0f - b)))                     \
    X(SoftLight, Unit, saturate((2.0f * a - 1.0f) * (a <= 0.5f ? b - b * b : sqrtf(b) - b) + b))                       \
    X(VividLight, Vivid, saturate(a <= 0.5f ? 1.0f - fdividef(1.0f - b, 2.0f * a) : fdividef(b, 2.0f * (1.0f - a))))   \
    X(LinearLight, Unit, b + 2.0f * a - 1.0f)                                                                          \
    X(PinLight, Unit, b < 2.0f * a - 1.0f ? 2.0f * a - 1.0f : (b > 2.0f * a ? 2.0f * a : b))                           \
    X(HardMix, AsIs, a < 1.0f - b ? 0.0f : 1.0f)                                                                       \
    X(Difference, AsIs, fabsf(a - b))                                                                                  \
    X(Exclusion, Unit, saturate(a + b - 2.0f * a * b))                                                                 \
    X(Subtract, AsIs, b - a)                                                                                           \
    X(Divide, Divide, fdividef(b, a))
// clang-format on

// The separable blend of A at opacity o over B, given f of each colour channel: the alphas o * A.a and B.a
// combine as a union; each channel mixes B with A by A's share k of that alpha, and A itself mixes with f
// by B's alpha.
KR_FUNC PixelRGB SeparableBlend(PixelRGB inA, PixelRGB inB, float inOpacity, float inBlendB, float inBlendG,
                                float inBlendR)
{
    const float alphaA = inOpacity * inA.a;
    const float alpha = alphaA + inB.a - alphaA * inB.a;
    if (fIsLessThanOrEqual(alpha, 0.0f))
        return TransparentBlack();
    const float k = fdividef(alphaA, alpha);
    const float uncovered = 1.0f - inB.a;
    return BGRA((1.0f - k) * inB.b + k * (uncovered * inA.b + inB.a * inBlendB),
                (1.0f - k) * inB.g + k * (uncovered * inA.g + inB.a * inBlendG),
                (1.0f - k) * inB.r + k * (uncovered * inA.r + inB.a * inBlendR), alpha);
}

#define KR_SEPARABLE_CHANNEL_FN(Name, Inputs, F)                                                                       \
    KR_FUNC float BlendMode_ChannelFn_kBlendMode_##Name(float a, float b) { KR_BLEND_INPUTS_##Inputs return F; }       \
    KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_##Name(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth,     \
                                                         int inX, int inY)                                             \
    {                                                                                                                  \
        return SeparableBlend(inA, inB, inOpacity, BlendMode_ChannelFn_kBlendMode_##Name(inA.b, inB.b),                \
                              BlendMode_ChannelFn_kBlendMode_##Name(inA.g, inB.g),                                     \
                              BlendMode_ChannelFn_kBlendMode_##Name(inA.r, inB.r));                                    \
    }

KR_SEPARABLE_BLEND_MODES(KR_SEPARABLE_CHANNEL_FN)

// ---- the non-separable helpers; luma is always Rec. 601 ----

// Brings channels below 0 or above 1 back toward the luma, keeping it.
KR_FUNC PixelRGB ClipColor(PixelRGB inColor)
{
    const float l = GetLuma601(inColor);
    const float n = min(min(inColor.r, inColor.g), inColor.b);
    const float x = max(max(inColor.r, inColor.g), inColor.b);
    PixelRGB color = inColor;
    if (n < 0.0f) {
        const float scale = fdividef(l, l - n);
        color = BGRA(l + (color.b - l) * scale, l + (color.g - l) * scale, l + (color.r - l) * scale, color.a);
    }
    if (x > 1.0f) {
        const float scale = fdividef(1.0f - l, x - l);
        color = BGRA(l + (color.b - l) * scale, l + (color.g - l) * scale, l + (color.r - l) * scale, color.a);
    }
    return color;
}

KR_FUNC PixelRGB SetLuma(PixelRGB inColor, float inLuma)
{
    const float d = inLuma - GetLuma601(inColor);
    return ClipColor(BGRA(inColor.b + d, inColor.g + d, inColor.r + d, inColor.a));
}

KR_FUNC float GetSaturation(PixelRGB inColor)
{
    return saturate(max(max(inColor.r, inColor.g), inColor.b) - min(min(inColor.r, inColor.g), inColor.b));
}

// Channels by index: 0 red, 1 green, 2 blue.
KR_FUNC float ChannelOf(PixelRGB inColor, int inChannel)
{
    return inChannel == 0 ? inColor.r : (inChannel == 1 ? inColor.g : inColor.b);
}

// The colour with saturation s: its channels ranked into min, mid and max (ties broken in a fixed order),
// max becomes s, mid keeps its place between them, min becomes 0.
KR_FUNC PixelRGB SetSaturation(PixelRGB inColor, float inSaturation)
{
    const float lowest = min(min(inColor.r, inColor.g), inColor.b);
    const float highest = max(max(inColor.r, inColor.g), inColor.b);
    int maxChannel;
    int midChannel;
    if (lowest == inColor.r) {
        maxChannel = highest == inColor.g ? 1 : 2;
        midChannel = highest == inColor.g ? 2 : 1;
    } else if (highest == inColor.r) {
        maxChannel = 0;
        midChannel = lowest == inColor.g ? 2 : 1;
    } else {
        maxChannel = lowest == inColor.g ? 2 : 1;
        midChannel = 0;
    }
    float newMax = 0.0f;
    float newMid = 0.0f;
    if (highest > lowest) {
        newMid = fdividef((ChannelOf(inColor, midChannel) - lowest) * inSaturation, highest - lowest);
        newMax = inSaturation;
    }
    const float r = maxChannel == 0 ? newMax : (midChannel == 0 ? newMid : 0.0f);
    const float g = maxChannel == 1 ? newMax : (midChannel == 1 ? newMid : 0.0f);
    const float b = maxChannel == 2 ? newMax : (midChannel == 2 ? newMid : 0.0f);
    return BGRA(b, g, r, inColor.a);
}

// ---- the non-separable and special modes ----

// The blended colour T in place of f (A, B) of the separable blend: where B is transparent A shows as it
// is, and T only where B is there to give it its luma or saturation.
KR_FUNC PixelRGB NonSeparableBlend(PixelRGB inT, PixelRGB inA, PixelRGB inB, float inOpacity)
{
    return SeparableBlend(inA, inB, inOpacity, inT.b, inT.g, inT.r);
}

KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_Hue(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth, int inX,
                                                  int inY)
{
    const PixelRGB t = SetLuma(SetSaturation(inA, GetSaturation(inB)), GetLuma601(inB));
    return NonSeparableBlend(t, inA, inB, inOpacity);
}

KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_Saturation(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth,
                                                         int inX, int inY)
{
    const PixelRGB t = SetLuma(SetSaturation(inB, GetSaturation(inA)), GetLuma601(inB));
    return NonSeparableBlend(t, inA, inB, inOpacity);
}

KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_Color(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth, int inX,
                                                    int inY)
{
    return NonSeparableBlend(SetLuma(inA, GetLuma601(inB)), inA, inB, inOpacity);
}

KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_Luminosity(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth,
                                                         int inX, int inY)
{
    return NonSeparableBlend(SetLuma(inB, GetLuma601(inA)), inA, inB, inOpacity);
}

// Whole pixels of A or B, A on the share o * A.a of the pixels, the same ones on every launch.
KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_Dissolve(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth,
                                                       int inX, int inY)
{
    const float alphaA = inOpacity * inA.a;
    if (fIsLessThanOrEqual(alphaA, 0.0f))
        return inB;
    if (fIsGreaterThanOrEqual(alphaA, 1.0f))
        return inA;
    const int threshold = (int)(alphaA * (float)kRandMax);
    if (Rand2D((uint)inX, (uint)inY) <= threshold)
        return inA;
    return inB;
}

// DarkerColor and LighterColor: Normal where A's luma is below (above) B's, else B. Images up to 720
// pixels wide are taken as standard definition (Rec. 601 luma), wider ones as Rec. 709.
KR_FUNC PixelRGB PickByLuma(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth, int inX, int inY, bool inDarker)
{
    const float alphaA = inOpacity * inA.a;
    if (fIsLessThanOrEqual(alphaA, 0.0f))
        return inB;
    if (fIsLessThanOrEqual(inB.a, 0.0f))
        return BGRA(inA.b, inA.g, inA.r, alphaA);
    const bool standardDefinition = inWidth <= 720;
    const float lumaA = standardDefinition ? GetLuma601(inA) : GetLuma709(inA);
    const float lumaB = standardDefinition ? GetLuma601(inB) : GetLuma709(inB);
    if (inDarker ? lumaA < lumaB : lumaA > lumaB)
        return BlendMode_PixelFn_kBlendMode_Normal(inA, inB, inOpacity, inWidth, inX, inY);
    return inB;
}

KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_DarkerColor(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth,
                                                          int inX, int inY)
{
    return PickByLuma(inA, inB, inOpacity, inWidth, inX, inY, true);
}

KR_FUNC PixelRGB BlendMode_PixelFn_kBlendMode_LighterColor(PixelRGB inA, PixelRGB inB, float inOpacity, int inWidth,
                                                           int inX, int inY)
{
    return PickByLuma(inA, inB, inOpacity, inWidth, inX, inY, false);
}

// ---- a pixel over the destination, for the kernels that take the mode as an argument ----

#define KR_COMPOSITE_CASE_NORMAL(Name)
#define KR_COMPOSITE_CASE_BLEND(Name)                                                                                  \
    if (inMode == kBlendMode_##Name)                                                                                   \
        return BlendMode_PixelFn_kBlendMode_##Name(upper, inLower, inAlphaGain, inWidth, inX, inY);
#define KR_COMPOSITE_CASE(Name, Kind) BOOST_PP_CAT(KR_COMPOSITE_CASE_, Kind)(Name)

// Normal through NormalComposite; every other mode takes the upper pixel straight and in display gamma
// (converted first when it holds linear-light premultiplied colour) and ignores inLinear. A mode outside
// the enumeration returns the upper pixel as given.
KR_FUNC PixelRGB CompositePixels(PixelRGB inUpper, PixelRGB inLower, int inWidth, int inHeight, float inAlphaGain,
                                 BlendMode inMode, bool inLinear, bool inUpperIsLinearPremultiplied, int inX, int inY)
{
    if (inMode == kBlendMode_Normal)
        return NormalComposite(inUpper, inLower, inLinear, inUpperIsLinearPremultiplied, inAlphaGain);
    PixelRGB upper = inUpper;
    if (inUpperIsLinearPremultiplied) {
        if (fIsLessThanOrEqual(inUpper.a, 0.0f))
            upper = TransparentBlack();
        else
            upper =
                BGRA(FromLinearColor(fdividef(inUpper.b, inUpper.a)), FromLinearColor(fdividef(inUpper.g, inUpper.a)),
                     FromLinearColor(fdividef(inUpper.r, inUpper.a)), inUpper.a);
    }
    KR_BLEND_MODES(KR_COMPOSITE_CASE)
    return inUpper;
}

// The pixel to store at (x, y): inPixel composited over the destination's pixel there when inOver is set;
// otherwise, for Normal, inPixel with its alpha scaled by the gain (and brought to straight display-gamma
// colour when it is linear-light premultiplied), and for any other mode inPixel as it is.
KR_FUNC PixelRGB GetCompositePixel(PixelRGB inPixel, KR_GLOBAL_PTR(float4) inImage, int inPitch,
                                   DevicePixelFormat inFormat, int inX, int inY, int inWidth, int inHeight,
                                   float inAlphaGain, BlendMode inMode, bool inOver, bool inLinear,
                                   bool inUpperIsLinearPremultiplied)
{
    if (inOver) {
        const PixelRGB lower = ReadRGBPixel(inImage, inPitch, inFormat, inX, inY);
        return CompositePixels(inPixel, lower, inWidth, inHeight, inAlphaGain, inMode, inLinear,
                               inUpperIsLinearPremultiplied, inX, inY);
    }
    if (inMode != kBlendMode_Normal)
        return inPixel;
    PixelRGB pixel = inPixel;
    if (!inUpperIsLinearPremultiplied)
        pixel.a = saturate(pixel.a);
    const float alpha = pixel.a * inAlphaGain;
    if (inUpperIsLinearPremultiplied) {
        if (fIsLessThanOrEqual(alpha, 0.0f))
            pixel = TransparentBlack();
        else
            pixel = BGRA(FromLinearColor(fdividef(pixel.b, pixel.a)), FromLinearColor(fdividef(pixel.g, pixel.a)),
                         FromLinearColor(fdividef(pixel.r, pixel.a)), pixel.a);
    }
    pixel.a = alpha;
    return pixel;
}

KR_FUNC void WriteCompositedPixel(PixelRGB inPixel, KR_GLOBAL_PTR(float4) ioImage, int inPitch,
                                  DevicePixelFormat inFormat, int inX, int inY, int inWidth, int inHeight,
                                  float inAlphaGain, BlendMode inMode, bool inOver, bool inLinear,
                                  bool inUpperIsLinearPremultiplied)
{
    const PixelRGB pixel = GetCompositePixel(inPixel, ioImage, inPitch, inFormat, inX, inY, inWidth, inHeight,
                                             inAlphaGain, inMode, inOver, inLinear, inUpperIsLinearPremultiplied);
    WriteRGBPixel(pixel, ioImage, inPitch, inFormat, inX, inY);
}
