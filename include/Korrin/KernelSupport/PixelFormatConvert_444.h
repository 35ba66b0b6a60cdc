#pragma once
// The generic 4:4:4 kernel bodies, one work item per pixel: the plain conversion, the 12-bit PQ output
// and the 10- or 12-bit HLG output. A kernel calls one with the two descriptors of its name. With
// inFlipVertically set, source row y lands on row inHeight - 1 - y, except where the dialect defines
// KR_HOST_FLIPS_BY_PITCH: there the host reads the source from its last row with a negative pitch.

#include <Korrin/KernelSupport/PixelFormatConvert_Common.h>

#if defined(KR_HOST_FLIPS_BY_PITCH)
// Only C++ dialects define the switch, so the unused parameters may go unnamed.
KR_FUNC int ConvertedRow(int inY, int, int) { return inY; }
#else
KR_FUNC int ConvertedRow(int inY, int inHeight, int inFlipVertically)
{
    return inFlipVertically != 0 ? inHeight - inY - 1 : inY;
}
#endif

KR_FUNC void PixelFormatConvert_444_To_444(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch,
                                           ConversionPixelFormat inSrcPixelFormat, DevicePixelFormat inSrcDeviceFormat,
                                           KR_GLOBAL_PTR(float4) outDest, int inDestPitch,
                                           ConversionPixelFormat inDestPixelFormat,
                                           DevicePixelFormat inDestDeviceFormat, int inWidth, int inHeight,
                                           int inFlipVertically, KR_GLOBAL_PTR(float) inColorConvertParams, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    const float4 source = ReadPixelFormat_444(inSrc, inSrcPitch, inSrcPixelFormat, inSrcDeviceFormat, x, y);
    const float4 converted = ConvertPixel_444_To_444(source, inSrcPixelFormat, inDestPixelFormat, inColorConvertParams);
    WritePixelFormat_444(converted, outDest, inDestPitch, inDestPixelFormat, inDestDeviceFormat, x,
                         ConvertedRow(y, inHeight, inFlipVertically));
}

// The swizzles of the sources stored alpha (or an ignored word) first.
KR_NAMED_VALUE(kSwizzleModes_WZYX, 0)
KR_NAMED_VALUE(kSwizzleModes_WZY0, 1)

KR_FUNC void PixelFormatConvert_Swizzled_To_444(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch,
                                                ConversionPixelFormat inSrcPixelFormat,
                                                DevicePixelFormat inSrcDeviceFormat, KR_GLOBAL_PTR(float4) outDest,
                                                int inDestPitch, DevicePixelFormat inDestDeviceFormat, int inWidth,
                                                int inHeight, int inFlipVertically,
                                                KR_GLOBAL_PTR(float) inColorConvertParams, uint inSwizzle, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    const float4 stored = ReadPixelFormat_444(inSrc, inSrcPitch, inSrcPixelFormat, inSrcDeviceFormat, x, y);
    const float last = inSwizzle == kSwizzleModes_WZYX ? stored.x : 0.0f;
    const float4 source = make_float4(stored.w, stored.z, stored.y, last);
    const float4 converted =
        ConvertPixel_444_To_444(source, inSrcPixelFormat, kPixelFormat_BGRA_4444_32f, inColorConvertParams);
    WritePixelFormat_444(converted, outDest, inDestPitch, kPixelFormat_BGRA_4444_32f, inDestDeviceFormat, x,
                         ConvertedRow(y, inHeight, inFlipVertically));
}

// SDI full-range 12-bit codes, 16 to 4079: the codes below and above are reserved, also for inputs
// outside [0, 1].
KR_FUNC uint ConvertFloatToSDIFull12Bit(float inValue)
{
    return (uint)clamp(16.5f + 4063.0f * inValue, 16.0f, 4079.0f);
}

// The PQ inverse EOTF of a linear value whose 1.0 is 100 cd/m2.
KR_FUNC float ConvertLinearToPQ(float inValue)
{
    const float y = Power(fabsf(inValue) * 0.01f, PQ_m1);
    return Sign(inValue) * Power(fdividef(PQ_c2 * y + PQ_c1, PQ_c3 * y + 1.0f), PQ_m2);
}

// The source pixel as float BGRA: converted by a valid record (whose destination side carries the curve
// and the primaries), otherwise as read.
KR_FUNC float4 ReadHDRSource(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch, ConversionPixelFormat inSrcPixelFormat,
                             DevicePixelFormat inSrcDeviceFormat, KR_GLOBAL_PTR(float) inColorConvertParams, int inX,
                             int inY)
{
    const float4 pixel = ReadPixel(inSrc, inSrcPitch, inSrcDeviceFormat, inX, inY);
    if (!IsColorParamsValid(inColorConvertParams, kColorParams_Valid))
        return pixel;
    return ConvertPixel_444_To_444(pixel, inSrcPixelFormat, kPixelFormat_BGRA_4444_32f, inColorConvertParams);
}

// Three 16-bit words, R, G, B, each code shifted left by 4, at word (pitch * y + x) * 3; pitch counts
// 6-byte pixels.
KR_FUNC void WriteRGB12(KR_GLOBAL_PTR(int) outDest, int inDestPitch, int inX, int inY, uint4 inCodes)
{
    const int index = PixelIndex(inDestPitch, inX, inY) * 3;
    WriteUShortIndex(outDest, index, inCodes.z << 4);
    WriteUShortIndex(outDest, index + 1, inCodes.y << 4);
    WriteUShortIndex(outDest, index + 2, inCodes.x << 4);
}

KR_FUNC void PixelFormatConvert_444_To_444_PQ(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch,
                                              ConversionPixelFormat inSrcPixelFormat,
                                              DevicePixelFormat inSrcDeviceFormat, KR_GLOBAL_PTR(int) outDest,
                                              int inDestPitch, int inWidth, int inHeight, int inFlipVertically,
                                              KR_GLOBAL_PTR(float) inColorConvertParams, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    const float4 pixel =
        ReadHDRSource(inSrc, inSrcPitch, inSrcPixelFormat, inSrcDeviceFormat, inColorConvertParams, x, y);
    const uint4 codes = make_uint4(ConvertFloatToSDIFull12Bit(pixel.x), ConvertFloatToSDIFull12Bit(pixel.y),
                                   ConvertFloatToSDIFull12Bit(pixel.z), 0u);
    WriteRGB12(outDest, inDestPitch, x, ConvertedRow(y, inHeight, inFlipVertically), codes);
}

KR_FUNC uint HLGCode(float inValue, float inFoot, float inScale)
{
    return (uint)(inFoot + inScale * saturate(inValue));
}

// in12bit: three 16-bit words as the PQ body writes them, codes 16 to 4079; otherwise one word in the
// layout of RGB_444_10u, codes 4 to 1019.
KR_FUNC void PixelFormatConvert_444_To_444_HLG(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch,
                                               ConversionPixelFormat inSrcPixelFormat,
                                               DevicePixelFormat inSrcDeviceFormat, KR_GLOBAL_PTR(int) outDest,
                                               int inDestPitch, int inWidth, int inHeight, int inFlipVertically,
                                               int in12bit, KR_GLOBAL_PTR(float) inColorConvertParams, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    const float4 pixel =
        ReadHDRSource(inSrc, inSrcPitch, inSrcPixelFormat, inSrcDeviceFormat, inColorConvertParams, x, y);
    const int destY = ConvertedRow(y, inHeight, inFlipVertically);
    if (in12bit != 0) {
        const uint4 codes = make_uint4(HLGCode(pixel.x, 16.0f, 4063.0f), HLGCode(pixel.y, 16.0f, 4063.0f),
                                       HLGCode(pixel.z, 16.0f, 4063.0f), 0u);
        WriteRGB12(outDest, inDestPitch, x, destY, codes);
        return;
    }
    const uint word = (HLGCode(pixel.z, 4.0f, 1015.0f) << 22) + (HLGCode(pixel.y, 4.0f, 1015.0f) << 12) +
                      (HLGCode(pixel.x, 4.0f, 1015.0f) << 2);
    WriteWordIndex(outDest, PixelIndex(inDestPitch, x, destY), word);
}
