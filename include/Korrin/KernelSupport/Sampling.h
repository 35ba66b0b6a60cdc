#pragma once
// Sampling a source image between its pixels: nearest, bilinear, bicubic and box (area) filters, with
// straight or premultiplied results. Pixel i has its centre at coordinate i. The source is a texture read
// with nearest filtering (a module that defines KR_SAMPLING_FROM_TEXTURE before including this header), or
// a buffer with a stride in pixels and a storage format; the arithmetic is the same.
//
// Every position is tested against the reach of its filter while it is still a float, so that a position
// far outside the image, infinite or NaN never becomes an integer: it is a transparent sample, or, for
// the bicubic edge variant, which repeats the edge pixels, the edge's sample (transparent for NaN).

#include <Korrin/KernelSupport/PixelRGB.h>
#include <Korrin/KernelSupport/PixelUtils.h>

#if defined(KR_SAMPLING_FROM_TEXTURE)
#include <Tamsel/KernelSupport/KernelTexture.h>

#define KR_SAMPLE_SOURCE KrTexture inSrc, int inSrcWidth, int inSrcHeight
#define KR_SAMPLE_SOURCE_ARGUMENTS inSrc, inSrcWidth, inSrcHeight

KR_FUNC PixelRGB ReadSourcePixel(KR_SAMPLE_SOURCE, int inX, int inY)
{
    return ConvertComponents_To_RGB(ReadTextureNearest(inSrc, (float)inX + 0.5f, (float)inY + 0.5f));
}
#else
#define KR_SAMPLE_SOURCE                                                                                               \
    int inSrcStride, int inSrcWidth, int inSrcHeight, KR_GLOBAL_PTR(float4) inSrc, DevicePixelFormat inSrcFormat
#define KR_SAMPLE_SOURCE_ARGUMENTS inSrcStride, inSrcWidth, inSrcHeight, inSrc, inSrcFormat

KR_FUNC PixelRGB ReadSourcePixel(KR_SAMPLE_SOURCE, int inX, int inY)
{
    return ReadRGBPixel(inSrc, inSrcStride, inSrcFormat, inX, inY);
}
#endif

KR_FUNC bool IsInsideImage(int inX, int inY, int inWidth, int inHeight)
{
    return inX >= 0 && inY >= 0 && inX < inWidth && inY < inHeight;
}

// Whether a filter that reaches inReach pixels from (x, y) can touch the image (false for NaN).
KR_FUNC bool ReachesImage(float inX, float inY, float inReach, int inWidth, int inHeight)
{
    return inX > -1.0f - inReach && inY > -1.0f - inReach && inX < (float)inWidth + inReach &&
           inY < (float)inHeight + inReach;
}

// Pixel (x, y), premultiplied when inPremultiply is set; transparent outside the image.
KR_FUNC PixelRGB SourceTap(KR_SAMPLE_SOURCE, int inX, int inY, bool inPremultiply)
{
    if (!IsInsideImage(inX, inY, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const PixelRGB pixel = ReadSourcePixel(KR_SAMPLE_SOURCE_ARGUMENTS, inX, inY);
    if (inPremultiply)
        return PremultiplyPixel(pixel);
    return pixel;
}

// The Keys cubic of parameter a.
KR_FUNC float BicubicInterp(float inT, float inA)
{
    const float t = fabsf(inT);
    if (t < 1.0f)
        return ((inA + 2.0f) * t - (inA + 3.0f)) * t * t + 1.0f;
    if (t < 2.0f)
        return ((inA * t - 5.0f * inA) * t + 8.0f * inA) * t - 4.0f * inA;
    return 0.0f;
}

KR_FUNC PixelRGB LinearInterp(PixelRGB inA, PixelRGB inB, float inT)
{
    return BGRA(inA.b + (inB.b - inA.b) * inT, inA.g + (inB.g - inA.g) * inT, inA.r + (inB.r - inA.r) * inT,
                inA.a + (inB.a - inA.a) * inT);
}

KR_FUNC PixelRGB WeightedSum4(PixelRGB inP0, PixelRGB inP1, PixelRGB inP2, PixelRGB inP3, float inW0, float inW1,
                              float inW2, float inW3)
{
    return AddPixels(AddPixels(MultiplyPixel(inP0, inW0), MultiplyPixel(inP1, inW1)),
                     AddPixels(MultiplyPixel(inP2, inW2), MultiplyPixel(inP3, inW3)));
}

KR_FUNC PixelRGB Blend4PixelsPremul(PixelRGB inP0, PixelRGB inP1, PixelRGB inP2, PixelRGB inP3, float inW0, float inW1,
                                    float inW2, float inW3)
{
    return WeightedSum4(inP0, inP1, inP2, inP3, inW0, inW1, inW2, inW3);
}

// Straight pixels blended by their alpha-weighted colour, so that transparent pixels lend no colour.
KR_FUNC PixelRGB Blend4PixelsStraight(PixelRGB inP0, PixelRGB inP1, PixelRGB inP2, PixelRGB inP3, float inW0,
                                      float inW1, float inW2, float inW3)
{
    if (inP0.a == inP1.a && inP0.a == inP2.a && inP0.a == inP3.a) {
        PixelRGB sum = WeightedSum4(inP0, inP1, inP2, inP3, inW0, inW1, inW2, inW3);
        sum.a = inP0.a;
        return sum;
    }
    const float alpha = inW0 * inP0.a + inW1 * inP1.a + inW2 * inP2.a + inW3 * inP3.a;
    if (alpha == 0.0f) {
        PixelRGB sum = WeightedSum4(inP0, inP1, inP2, inP3, inW0, inW1, inW2, inW3);
        sum.a = 0.0f;
        return sum;
    }
    const float limited = min(alpha, 1.0f);
    const PixelRGB sum = WeightedSum4(PremultiplyPixel(inP0), PremultiplyPixel(inP1), PremultiplyPixel(inP2),
                                      PremultiplyPixel(inP3), inW0, inW1, inW2, inW3);
    const float scale = fdividef(1.0f, limited);
    return BGRA(sum.b * scale, sum.g * scale, sum.r * scale, limited);
}

// A premultiplied pixel brought back to alpha in [0, 1]: negative alpha is nothing, alpha above 1 scales
// the whole pixel down.
KR_FUNC PixelRGB LimitPremultipliedAlpha(PixelRGB inPixel)
{
    if (inPixel.a < 0.0f)
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    if (inPixel.a > 1.0f)
        return DividePixel(inPixel, inPixel.a);
    return inPixel;
}

KR_FUNC PixelRGB SubpixelSamplePoint(float inX, float inY, KR_SAMPLE_SOURCE, bool inPremultiply)
{
    if (!ReachesImage(inX, inY, 0.0f, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    return SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, (int)floor(inX + 0.5f), (int)floor(inY + 0.5f), inPremultiply);
}

KR_FUNC PixelRGB SubpixelSampleBilinear(float inX, float inY, KR_SAMPLE_SOURCE, bool inSrcIsPremultiplied)
{
    if (!ReachesImage(inX, inY, 0.0f, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float left = floor(inX);
    const float top = floor(inY);
    const float fx = inX - left;
    const float fy = inY - top;
    const int ix = (int)left;
    const int iy = (int)top;
    const bool premultiply = !inSrcIsPremultiplied;
    const PixelRGB upper = LinearInterp(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix, iy, premultiply),
                                        SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix + 1, iy, premultiply), fx);
    const PixelRGB lower = LinearInterp(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix, iy + 1, premultiply),
                                        SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix + 1, iy + 1, premultiply), fx);
    return LinearInterp(upper, lower, fy);
}

KR_FUNC PixelRGB SubpixelSampleBilinearStraight(float inX, float inY, KR_SAMPLE_SOURCE)
{
    if (!ReachesImage(inX, inY, 0.0f, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float left = floor(inX);
    const float top = floor(inY);
    const float fx = inX - left;
    const float fy = inY - top;
    const int ix = (int)left;
    const int iy = (int)top;
    return Blend4PixelsStraight(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix, iy, false),
                                SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix + 1, iy, false),
                                SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix, iy + 1, false),
                                SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, ix + 1, iy + 1, false), (1.0f - fx) * (1.0f - fy),
                                fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy);
}

// inValue held to [inLow, inHigh]; NaN stays NaN, for the reach test after it.
KR_FUNC float HoldPosition(float inValue, float inLow, float inHigh)
{
    return inValue < inLow ? inLow : (inValue > inHigh ? inHigh : inValue);
}

// All sixteen taps, the read position clamped to the image (edge pixels repeat). However far outside the
// position lies, the sample is the edge's: a position is first held to the last places where a tap can
// still differ from the edge pixel (from -2 and width + 1 on, all four taps of a row or column lie on the
// edge), and only NaN then falls outside the filter's reach.
KR_FUNC PixelRGB SubpixelSampleBicubicEdge(float inX, float inY, KR_SAMPLE_SOURCE, float inSharpen,
                                           bool inSrcIsPremultiplied)
{
    const float x = HoldPosition(inX, -2.0f, (float)inSrcWidth + 1.0f);
    const float y = HoldPosition(inY, -2.0f, (float)inSrcHeight + 1.0f);
    if (!ReachesImage(x, y, 2.0f, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float left = floor(x);
    const float top = floor(y);
    const int ix = (int)left;
    const int iy = (int)top;
    PixelRGB sum = BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    for (int j = -1; j <= 2; ++j) {
        const float wy = BicubicInterp((float)j - (y - top), inSharpen);
        const int row = clamp(iy + j, 0, inSrcHeight - 1);
        for (int i = -1; i <= 2; ++i) {
            const float wx = BicubicInterp((float)i - (x - left), inSharpen);
            const int column = clamp(ix + i, 0, inSrcWidth - 1);
            sum = AddPixels(
                sum, MultiplyPixel(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, column, row, !inSrcIsPremultiplied), wx * wy));
        }
    }
    return LimitPremultipliedAlpha(sum);
}

// The taps of the 4 x 4 window that lie inside the image; with inClampToEdge, a window that touches the
// border repeats the edge pixels instead.
KR_FUNC PixelRGB SubpixelSampleBicubic(float inX, float inY, KR_SAMPLE_SOURCE, float inSharpen,
                                       bool inSrcIsPremultiplied, bool inClampToEdge)
{
    // A window that touches the border (ix - 1 <= 0 or ix + 2 >= width, and likewise for rows), tested on
    // the float position so that a far, infinite or NaN one takes the edge variant too.
    if (inClampToEdge &&
        !(inX >= 2.0f && inY >= 2.0f && inX < (float)(inSrcWidth - 2) && inY < (float)(inSrcHeight - 2)))
        return SubpixelSampleBicubicEdge(inX, inY, KR_SAMPLE_SOURCE_ARGUMENTS, inSharpen, inSrcIsPremultiplied);
    if (!ReachesImage(inX, inY, 2.0f, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float left = floor(inX);
    const float top = floor(inY);
    const int ix = (int)left;
    const int iy = (int)top;
    PixelRGB sum = BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    for (int j = max(iy - 1, 0); j <= min(iy + 2, inSrcHeight - 1); ++j) {
        const float wy = BicubicInterp((float)(j - iy) - (inY - top), inSharpen);
        for (int i = max(ix - 1, 0); i <= min(ix + 2, inSrcWidth - 1); ++i) {
            const float wx = BicubicInterp((float)(i - ix) - (inX - left), inSharpen);
            sum = AddPixels(sum,
                            MultiplyPixel(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, i, j, !inSrcIsPremultiplied), wx * wy));
        }
    }
    return LimitPremultipliedAlpha(sum);
}

// Separable: each column of the window blended over its rows, then the columns; taps outside the image
// are transparent and weigh nothing.
KR_FUNC PixelRGB SubpixelSampleBicubicStraight(float inX, float inY, KR_SAMPLE_SOURCE, float inSharpen)
{
    if (!ReachesImage(inX, inY, 2.0f, inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float left = floor(inX);
    const float top = floor(inY);
    const int ix = (int)left;
    const int iy = (int)top;
    float wy[4];
    float wx[4];
    PixelRGB columns[4];
    for (int k = 0; k < 4; ++k) {
        wy[k] = IsInsideImage(0, iy - 1 + k, 1, inSrcHeight) ? BicubicInterp((float)(k - 1) - (inY - top), inSharpen)
                                                             : 0.0f;
        wx[k] = IsInsideImage(ix - 1 + k, 0, inSrcWidth, 1) ? BicubicInterp((float)(k - 1) - (inX - left), inSharpen)
                                                            : 0.0f;
    }
    for (int i = 0; i < 4; ++i) {
        const int column = ix - 1 + i;
        columns[i] = Blend4PixelsStraight(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, column, iy - 1, false),
                                          SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, column, iy, false),
                                          SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, column, iy + 1, false),
                                          SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, column, iy + 2, false), wy[0], wy[1],
                                          wy[2], wy[3]);
    }
    PixelRGB result = Blend4PixelsStraight(columns[0], columns[1], columns[2], columns[3], wx[0], wx[1], wx[2], wx[3]);
    result.a = saturate(result.a);
    return result;
}

// The box of half-width inRadiusX and half-height inRadiusY around the pixel at (x, y), each pixel
// weighted by the part of it the box covers, divided by the box's whole area: the parts outside the
// image count as transparent. Premultiplied.
KR_FUNC PixelRGB AreaSampleBilinear(float inRadiusX, float inRadiusY, float inX, float inY, KR_SAMPLE_SOURCE,
                                    bool inSrcIsPremultiplied)
{
    if (!(inRadiusX > 0.0f && inRadiusY > 0.0f) ||
        !ReachesImage(inX, inY, max(inRadiusX, inRadiusY), inSrcWidth, inSrcHeight))
        return BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    const float centreX = inX + 0.5f;
    const float centreY = inY + 0.5f;
    const float area = ((centreX + inRadiusX) - (centreX - inRadiusX - 1e-8f)) *
                       ((centreY + inRadiusY + 1e-8f) - (centreY - inRadiusY));
    const float left = clamp(centreX - inRadiusX, 0.0f, (float)inSrcWidth);
    const float right = clamp(centreX + inRadiusX, 0.0f, (float)inSrcWidth);
    const float upper = clamp(centreY - inRadiusY, 0.0f, (float)inSrcHeight);
    const float lower = clamp(centreY + inRadiusY, 0.0f, (float)inSrcHeight);
    const int l = (int)floor(left);
    const int u = (int)floor(upper);
    const int r = (int)ceil(right - 1.0f);
    const int lo = (int)ceil(lower - 1.0f);
    float leftFrac = (float)(l + 1) - left;
    float upperFrac = (float)(u + 1) - upper;
    const float rightFrac = right - (float)r;
    const float lowerFrac = lower - (float)lo;
    if (l == r && left == floor(left))
        leftFrac = rightFrac;
    if (u == lo && upper == floor(upper))
        upperFrac = lowerFrac;
    PixelRGB sum = BGRA(0.0f, 0.0f, 0.0f, 0.0f);
    for (int j = u; j <= lo; ++j) {
        const float rowFrac = j == u ? upperFrac : (j == lo ? lowerFrac : 1.0f);
        for (int i = l; i <= r; ++i) {
            const float columnFrac = i == l ? leftFrac : (i == r ? rightFrac : 1.0f);
            sum = AddPixels(sum, MultiplyPixel(SourceTap(KR_SAMPLE_SOURCE_ARGUMENTS, i, j, !inSrcIsPremultiplied),
                                               rowFrac * columnFrac));
        }
    }
    return DividePixel(sum, area);
}
