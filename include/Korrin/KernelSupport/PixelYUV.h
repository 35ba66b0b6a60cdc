#pragma once
// A luma/chroma pixel: alpha, Pr (v), Pb (u), Y' in that order, converted to and from PixelRGB through the
// Rec. 601 Y'PbPr matrices.

#include <Korrin/KernelSupport/ColorSpaceConvert.h>
#include <Korrin/KernelSupport/PixelRGB.h>

typedef struct KR_ALIGN16 PixelYUV_ {
    float a;
    float v;
    float u;
    float y;
} PixelYUV;

KR_FUNC Float3x3 ColorSpaceConvertMatrix_RGBtoYUV() { return kRGB32f_To_601YPbPr; }

KR_FUNC Float3x3 ColorSpaceConvertMatrix_YUVtoRGB() { return k601YPbPr_To_RGB32f; }

KR_FUNC PixelYUV ConvertRGB_To_YUV(PixelRGB inPixel)
{
    const float4 converted =
        ColorSpaceConvert(SwapComponentOrder(ConvertRGB_To_Components(inPixel)), ColorSpaceConvertMatrix_RGBtoYUV());
    PixelYUV pixel;
    pixel.a = converted.x;
    pixel.y = converted.y;
    pixel.u = converted.z;
    pixel.v = converted.w;
    return pixel;
}

KR_FUNC PixelRGB ConvertYUV_To_RGB(PixelYUV inPixel)
{
    const float4 converted =
        ColorSpaceConvert(make_float4(inPixel.a, inPixel.y, inPixel.u, inPixel.v), ColorSpaceConvertMatrix_YUVtoRGB());
    return ConvertComponents_To_RGB(SwapComponentOrder(converted));
}
