#pragma once
// What the two deinterlacers share: the rebuilt line of a work item and the value of a rebuilt pixel
// from the premultiplied pixels of the lines above (U) and below (D), left (L), centre (C) and right (R).
// Both read only lines of the kept field and write only lines of the rebuilt one, so they work in place.

#include <Korrin/KernelSupport/PixelUtils.h>

// Work-item row y rebuilds line 2 y + 1 when the upper (even) field is kept, 2 y otherwise.
KR_FUNC int RebuiltLine(int inRow, int inUpperField) { return 2 * inRow + (inUpperField != 0 ? 1 : 0); }

KR_FUNC float MedianF(float inA, float inB, float inC) { return max(min(inA, inB), min(max(inA, inB), inC)); }

KR_FUNC float4 MedianF4(float4 inA, float4 inB, float4 inC)
{
    return make_float4(MedianF(inA.x, inB.x, inC.x), MedianF(inA.y, inB.y, inC.y), MedianF(inA.z, inB.z, inC.z),
                       MedianF(inA.w, inB.w, inC.w));
}

KR_FUNC float4 AverageF4(float4 inA, float4 inB) { return (inA + inB) * 0.5f; }

// Of blue, green and red; alpha does not count.
KR_FUNC float PixelDifferenceSquaredF4(float4 inA, float4 inB)
{
    const float4 d = inA - inB;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

KR_FUNC float4 PremultipliedF4(float4 inPixel)
{
    return ConvertRGB_To_Components(PremultiplyPixel(ConvertComponents_To_RGB(inPixel)));
}

KR_FUNC float4 UnpremultipliedF4(float4 inPixel)
{
    return ConvertRGB_To_Components(UnpremultiplyPixel(ConvertComponents_To_RGB(inPixel)));
}

// The six neighbours of a rebuilt pixel, premultiplied.
typedef struct KR_ALIGN16 FieldNeighbours_ {
    float4 mUpLeft;
    float4 mUp;
    float4 mUpRight;
    float4 mDownLeft;
    float4 mDown;
    float4 mDownRight;
} FieldNeighbours;

// Away from the border: the median of up, down and the average of the diagonal or vertical pair that
// differs least (ties go to the vertical pair, then to the second diagonal). In the first and last
// column: the average of up and down. The result is unpremultiplied.
KR_FUNC float4 RebuiltPixel(FieldNeighbours inN, bool inInterior)
{
    float4 value = AverageF4(inN.mUp, inN.mDown);
    if (inInterior) {
        const float d0 = PixelDifferenceSquaredF4(inN.mUpLeft, inN.mDownRight);
        const float d1 = PixelDifferenceSquaredF4(inN.mUp, inN.mDown);
        const float d2 = PixelDifferenceSquaredF4(inN.mUpRight, inN.mDownLeft);
        if (d0 < d1 && d0 < d2)
            value = MedianF4(inN.mUp, inN.mDown, AverageF4(inN.mUpLeft, inN.mDownRight));
        else if (!(d1 < d2))
            value = MedianF4(inN.mUp, inN.mDown, AverageF4(inN.mUpRight, inN.mDownLeft));
    }
    return UnpremultipliedF4(value);
}

// What a work item does with its pixel (x, y) of a width x height frame.
#if defined(KR_DIALECT_HLSL)
typedef int FieldAction;
static const int kFieldAction_None = 0;
static const int kFieldAction_Rebuild = 1;
static const int kFieldAction_CopyBelow = 2;
static const int kFieldAction_CopyAbove = 3;
#else
typedef enum {
    kFieldAction_None = 0,      // outside the frame, or a line without both neighbours
    kFieldAction_Rebuild = 1,   // from the lines above and below
    kFieldAction_CopyBelow = 2, // line 0 when the lower field is kept: a copy of line 1
    kFieldAction_CopyAbove = 3  // the last line when the upper field is kept: a copy of the line above
} FieldAction;
#endif

KR_FUNC FieldAction FieldActionAt(int inX, int inY, int inWidth, int inHeight, int inUpperField)
{
    if (inX >= inWidth || inY >= inHeight)
        return kFieldAction_None;
    if (inY > 0 && inY < inHeight - 1)
        return kFieldAction_Rebuild;
    if (inY == 0 && inUpperField == 0 && inHeight > 1)
        return kFieldAction_CopyBelow;
    if (inY == inHeight - 1 && inUpperField != 0 && inY > 0)
        return kFieldAction_CopyAbove;
    return kFieldAction_None;
}
