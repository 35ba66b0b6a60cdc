#pragma once
// Encoding of the device's float BGRA pixel into a bi-planar Y'CbCr 4:2:0 frame picture, one 2 x 2 block a
// work item: four luma samples and one chroma pair, the mean of the block's four.
//
// The destination (outYDest, addressed in bytes) holds the luma rows 0 to inHeight - 1 and, from row
// inUVRowPitch on, one row of (Cb, Cr) pairs per two luma rows; every row is inDestPitch bytes apart, a
// multiple of 4. 8-bit formats store bytes; 10-bit formats (10u_as16u) store each code shifted left by 6 in
// a little-endian 16-bit word. Every block of the frame is written, the partial ones of an odd width or
// height too: such a block repeats its last column or row into the samples it lacks, writes only its luma
// samples inside inWidth x inHeight, and writes its chroma pair, so (inHeight + 1) / 2 chroma rows.
//
// Rec. 2020 destinations first take the Rec. 709 colour to Rec. 2020 primaries in linear light (a 2.4
// power law): standard range with gamut mapping into [0, 1], HDR through the PQ curve (1.0 = 100 cd/m2)
// without it. Then, as for Rec. 709 and 601, ConvertPixel_444_To_444 encodes limited range with the
// destination's offsets; without a valid record Rec. 2020 takes BT.2020's own matrix. 10-bit codes are the
// 8-bit matrices' times 4, so black lands on 64, white on 940 and neutral chroma on 512.

#include <Korrin/KernelSupport/PixelFormatConvert_Common.h>

// Linear-light Rec. 709 to Rec. 2020 primaries; rows give R, G, B.
// clang-format off
KR_CONSTANT Float3x3 m_From709 = {
    0.627401710f, 0.329291970f, 0.0433061272f,
    0.0690954849f, 0.919544339f, 0.0113602262f,
    0.0163937043f, 0.0880281329f, 0.895578384f};
// R'G'B' in [0, 1] to 8-bit codes without offsets by BT.2020's Kr 0.2627 and Kb 0.0593: luma 0 to 219,
// chroma -112 to 112.
KR_CONSTANT Float3x3 kRGB32f_To_2020YCbCr = {
    57.5313f, 148.482f, 12.9867f,
    -31.277134f, -80.722866f, 112.0f,
    112.0f, -102.991998f, -9.008002f};
// clang-format on

// The luminance weights of Rec. 2020, for the gamut mapping.
KR_CONSTANT float k2020LumaR = 0.262699991f;
KR_CONSTANT float k2020LumaG = 0.677999973f;
KR_CONSTANT float k2020LumaB = 0.0593000017f;

KR_FUNC float Luminance2020(float4 inRGB) { return k2020LumaR * inRGB.y + k2020LumaG * inRGB.z + k2020LumaB * inRGB.w; }

KR_FUNC float MinComponent(float4 inRGB) { return min(min(inRGB.y, inRGB.z), inRGB.w); }

KR_FUNC float MaxComponent(float4 inRGB) { return max(max(inRGB.y, inRGB.z), inRGB.w); }

// Every colour component moved from inY by inScale: Y + (c - Y) * scale.
KR_FUNC float4 AboutLuminance(float4 inRGB, float inY, float inScale)
{
    return make_float4(inRGB.x, inY + (inRGB.y - inY) * inScale, inY + (inRGB.z - inY) * inScale,
                       inY + (inRGB.w - inY) * inScale);
}

// The scale at which a negative component reaches 0 moving toward the luminance; 1 for the others.
KR_FUNC float ScaleToZero(float inComponent, float inY)
{
    return inComponent < 0.0f ? inY / (inY - inComponent) : 1.0f;
}

// Linear Rec. 2020 colour (working order) pulled toward its luminance until no component is negative,
// then its highlights brought down until the largest is 1. A colour of no positive luminance has nothing
// to pull toward and is black. A grey has no colour to pull, and neither step can move it: it is held to
// [0, 1] instead. The result is held to [0, 1] too, against rounding.
KR_FUNC float4 MapGamut2020(float4 inRGB)
{
    float4 rgb = inRGB;
    if (MinComponent(rgb) < 0.0f) {
        const float y = Luminance2020(rgb);
        if (y <= 0.0f)
            return make_float4(inRGB.x, 0.0f, 0.0f, 0.0f);
        const float s = min(min(ScaleToZero(rgb.y, y), ScaleToZero(rgb.z, y)), ScaleToZero(rgb.w, y));
        rgb = AboutLuminance(rgb, y, s);
    }
    const float mx = MaxComponent(rgb);
    if (mx > 1.0f) {
        const float mn = MinComponent(rgb);
        const float4 corner = make_float4(0.0f, rgb.y - mn, rgb.z - mn, rgb.w - mn) / (mx - mn);
        const float y = clamp(Luminance2020(corner), 0.15f, 0.9f);
        rgb = AboutLuminance(rgb, y, (1.0f - y) / (mx - y));
    }
    return make_float4(rgb.x, saturate(rgb.y), saturate(rgb.z), saturate(rgb.w));
}

KR_FUNC bool IsGrey(float4 inPixel) { return inPixel.x == inPixel.y && inPixel.y == inPixel.z; }

KR_FUNC float4 ToLinear2020(float4 inBGRA)
{
    const float4 working = make_float4(1.0f, Power(inBGRA.z, 2.4f), Power(inBGRA.y, 2.4f), Power(inBGRA.x, 2.4f));
    return ColorSpaceConvert(working, m_From709);
}

KR_FUNC float4 FromWorking(float4 inRGB) { return make_float4(inRGB.w, inRGB.z, inRGB.y, 1.0f); }

// Float BGRA, Rec. 709, to Rec. 2020 R'G'B' in [0, 1] by a 2.4 power law; alpha 1.
KR_FUNC float4 ConvertPixelsFromRec709_2020(float4 inPixel)
{
    if (IsGrey(inPixel))
        return make_float4(saturate(inPixel.x), saturate(inPixel.y), saturate(inPixel.z), 1.0f);
    const float4 mapped = MapGamut2020(ToLinear2020(inPixel));
    const float exponent = 1.0f / 2.4f;
    return FromWorking(
        make_float4(1.0f, Power(mapped.y, exponent), Power(mapped.z, exponent), Power(mapped.w, exponent)));
}

// The PQ inverse EOTF of a linear value whose 1.0 is 100 cd/m2, with the value's sign.
KR_FUNC float LinearToPQ100(float inValue)
{
    const float y = Power(fabsf(inValue) * 0.01f, PQ_m1);
    return Sign(inValue) * Power((PQ_c2 * y + PQ_c1) / (PQ_c3 * y + 1.0f), PQ_m2);
}

// Float BGRA, Rec. 709, to PQ-coded Rec. 2020; alpha 1. Nothing is mapped into the gamut.
KR_FUNC float4 ConvertPixelsFromRec709_2020_HDR(float4 inPixel)
{
    const float4 light = ToLinear2020(inPixel);
    return FromWorking(make_float4(1.0f, LinearToPQ100(light.y), LinearToPQ100(light.z), LinearToPQ100(light.w)));
}

KR_FUNC bool HasCoding(ConversionPixelFormat inFormat, uint inCoding) { return (inFormat & inCoding) != 0u; }

// Float BGRA to the destination's codes in memory order (Cr, Cb, Y', A), rounding term added and clamped.
KR_FUNC float4 EncodeBiPlanarPixel(float4 inPixel, ConversionPixelFormat inSrc, ConversionPixelFormat inDest,
                                   KR_GLOBAL_PTR(float) inColorConvertParams)
{
    const bool rec2020 = HasCoding(inDest, kColorCoding_Rec2020_HDR | kColorCoding_Rec2020);
    if (!rec2020 || IsColorParamsValid(inColorConvertParams, kColorParams_Valid))
        return ConvertPixel_444_To_444(inPixel, inSrc, inDest, inColorConvertParams);
    // The built-in conversion of ConvertPixel_444_To_444 with BT.2020's matrix; the colour is opaque.
    const float4 held = ClampRGBInputBeforeConvertToYCbCr(SwapComponentOrder(inPixel), inDest);
    const float4 codes = ScaleColor(ColorSpaceConvert(held, kRGB32f_To_2020YCbCr), CodeScaleFrom8Bit(inDest));
    const float4 offset = AddAYCbCrOffset(OpaqueComponents(codes, inDest), inDest);
    return ClampComponents(AddComponents(SwapComponentOrder(offset), 0.5f), 0.0f, MaxDepthValue(inDest));
}

KR_FUNC float4 PrepareBiPlanarPixel(float4 inPixel, ConversionPixelFormat inDest)
{
    if (HasCoding(inDest, kColorCoding_Rec2020_HDR))
        return ConvertPixelsFromRec709_2020_HDR(inPixel);
    if (HasCoding(inDest, kColorCoding_Rec2020))
        return ConvertPixelsFromRec709_2020(inPixel);
    return inPixel;
}

KR_FUNC float4 EncodedPixel(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch, DevicePixelFormat inSrcDeviceFormat,
                            ConversionPixelFormat inSrcFormat, ConversionPixelFormat inDest,
                            KR_GLOBAL_PTR(float) inColorConvertParams, int inX, int inY)
{
    const float4 pixel = ReadPixel(inSrc, inSrcPitch, inSrcDeviceFormat, inX, inY);
    return EncodeBiPlanarPixel(PrepareBiPlanarPixel(pixel, inDest), inSrcFormat, inDest, inColorConvertParams);
}

// inSrcFormat is the descriptor of the float BGRA pixels read.
KR_FUNC void PixelFormatConvert_444_To_YUV_BiPlanar_2x2(
    KR_GLOBAL_PTR(float4) inSrc, KR_GLOBAL_PTR(int) outYDest, ConversionPixelFormat inSrcFormat,
    ConversionPixelFormat inDestFormat, KR_GLOBAL_PTR(float) inColorConvertParams, int inUVRowPitch, int inSrcPitch,
    int inDestPitch, DevicePixelFormat inSrcDeviceFormat, int inWidth, int inHeight, uint2 inXY)
{
    const int bx = (int)inXY.x;
    const int by = (int)inXY.y;
    const int dstX = 2 * bx;
    const int top = 2 * by;
    if (dstX >= inWidth || top >= inHeight)
        return;
    // A block past an odd width or height repeats its last column or row into the samples it lacks, which
    // are not written.
    const int right = min(dstX + 1, inWidth - 1);
    const int bottom = min(top + 1, inHeight - 1);
    const ConversionPixelFormat dest = SetConversionValue(inDestFormat, 0u, kEndian_Bitfield);
    const float4 p00 =
        EncodedPixel(inSrc, inSrcPitch, inSrcDeviceFormat, inSrcFormat, dest, inColorConvertParams, dstX, top);
    const float4 p01 =
        EncodedPixel(inSrc, inSrcPitch, inSrcDeviceFormat, inSrcFormat, dest, inColorConvertParams, right, top);
    const float4 p10 =
        EncodedPixel(inSrc, inSrcPitch, inSrcDeviceFormat, inSrcFormat, dest, inColorConvertParams, dstX, bottom);
    const float4 p11 =
        EncodedPixel(inSrc, inSrcPitch, inSrcDeviceFormat, inSrcFormat, dest, inColorConvertParams, right, bottom);
    const uint cb = (uint)((p00.y + p01.y + p10.y + p11.y) / 4.0f);
    const uint cr = (uint)((p00.x + p01.x + p10.x + p11.x) / 4.0f);
    const bool pair = right > dstX;
    const int upper = top * inDestPitch;
    const int lower = upper + inDestPitch;
    const int chroma = (inUVRowPitch + by) * inDestPitch;
    if (GetChannelBitDepth(dest) == kChannelBitDepth_10) {
        const int column = 4 * bx;
        if (pair) {
            WriteWordIndex(outYDest, (upper + column) / 4, ((uint)p00.z << 6) | ((uint)p01.z << 22));
            if (bottom > top)
                WriteWordIndex(outYDest, (lower + column) / 4, ((uint)p10.z << 6) | ((uint)p11.z << 22));
        } else {
            WriteUShortIndex(outYDest, (upper + column) / 2, (uint)p00.z << 6);
            if (bottom > top)
                WriteUShortIndex(outYDest, (lower + column) / 2, (uint)p10.z << 6);
        }
        WriteWordIndex(outYDest, (chroma + column) / 4, (cb << 6) | (cr << 22));
        return;
    }
    if (pair) {
        WriteUChar2Index(outYDest, (upper + dstX) / 2, make_uint2((uint)p00.z, (uint)p01.z));
        if (bottom > top)
            WriteUChar2Index(outYDest, (lower + dstX) / 2, make_uint2((uint)p10.z, (uint)p11.z));
    } else {
        WriteUCharIndex(outYDest, upper + dstX, (uint)p00.z);
        if (bottom > top)
            WriteUCharIndex(outYDest, lower + dstX, (uint)p10.z);
    }
    WriteUChar2Index(outYDest, (chroma + dstX) / 2, make_uint2(cb, cr));
}

// A kernel of the body for the destination kPixelFormat_<Dst>.
#define BIPLANAR_OUT_KERNEL(Dst)                                                                                       \
    KR_KERNEL(PixelFormatConvert_BGRA_4444_32f_To_##Dst##_Kernel,                                                      \
              KR_BUFFER(float4, inSrc) KR_BUFFER(int, outYDest) KR_BUFFER(float, inColorConvertParams)                 \
                  KR_INT(inUVRowPitch) KR_INT(inSrcPitch) KR_INT(inDestPitch) KR_FORMAT(inSrcDeviceFormat)             \
                      KR_INT(inWidth) KR_INT(inHeight),                                                                \
              KR_XY(inXY))                                                                                             \
    {                                                                                                                  \
        PixelFormatConvert_444_To_YUV_BiPlanar_2x2(inSrc, outYDest, kPixelFormat_BGRA_4444_32f, kPixelFormat_##Dst,    \
                                                   inColorConvertParams, inUVRowPitch, inSrcPitch, inDestPitch,        \
                                                   inSrcDeviceFormat, inWidth, inHeight, inXY);                        \
    }
