#pragma once
// The packed 4:2:2 kernel bodies: decoders to the device's float BGRA pixel and encoders from it. A work
// item handles one unit of the 4:2:2 side: a pixel pair (8-bit, 16-bit and float layouts) or a 16-byte
// group of six pixels (the 10-bit layout). Every pixel passes ConvertPixel_444_To_444.
//
// A unit travels as a float4 of its four stored values. In memory the little-endian descriptors hold
// chroma first (Cb, Y0, Cr, Y1), the big-endian ones luma first (Y0, Cb, Y1, Cr). Chroma pair k belongs
// to pixels 2k and 2k + 1 and is co-sited with pixel 2k.
//
// The 10-bit group is four little-endian words of three 10-bit fields (bits 0-9, 10-19, 20-29; 30-31
// zero):  Cb0 Y0 Cr0 | Y1 Cb2 Y2 | Cr2 Y3 Cb4 | Y4 Cr4 Y5.
//
// Decoding interpolates the chroma of pixel 2k + 1 midway between pairs k and k + 1 while pixel 2k + 2
// lies inside the width; the last pair inside takes its own chroma, and an odd last pixel is written
// alone. Encoding filters chroma [1, 2, 1] / 4 over the pixels before, at and after the co-sited pixel,
// repeating the edge pixels.

#include <Korrin/KernelSupport/PixelFormatConvert_Common.h>

// ---- decoding ----

KR_FUNC float4 ChromaFirstUnit(float4 inUnit, ConversionPixelFormat inFormat)
{
    if (GetEndian(inFormat) == kEndian_Big)
        return make_float4(inUnit.y, inUnit.x, inUnit.w, inUnit.z);
    return inUnit;
}

// One pixel of a 4:2:2 descriptor, in chroma-first order, to the destination. The source has no alpha,
// so the result is opaque.
KR_FUNC float4 ConvertPixel_422_To_444(float inY, float inCb, float inCr, ConversionPixelFormat inSrc,
                                       ConversionPixelFormat inDest, KR_GLOBAL_PTR(float) inColorConvertParams)
{
    const ConversionPixelFormat chromaFirst = SetConversionValue(inSrc, 0u, kEndian_Bitfield);
    return ConvertPixel_444_To_444(make_float4(inCr, inCb, inY, 0.0f), chromaFirst, inDest, inColorConvertParams);
}

// Pixel i of a unit: luma i, and chroma of pair i / 2, or for an odd pixel the mean of that pair and the
// next while pixel inX + 1 lies inside the width. The kernels loop over their pixels, so that each
// inlines a single conversion.
KR_FUNC void WriteDecodedPixel_422(float inLuma, float inCb, float inCr, float inNextCb, float inNextCr, bool inIsOdd,
                                   ConversionPixelFormat inSrc, KR_GLOBAL_PTR(float4) outDest, int inDestPitch,
                                   DevicePixelFormat inDestDeviceFormat, int inX, int inRow, int inWidth,
                                   KR_GLOBAL_PTR(float) inColorConvertParams)
{
    if (inX >= inWidth)
        return;
    const float weight = inIsOdd && inX + 1 < inWidth ? 0.5f : 0.0f;
    const float4 pixel =
        ConvertPixel_422_To_444(inLuma, inCb + weight * (inNextCb - inCb), inCr + weight * (inNextCr - inCr), inSrc,
                                kPixelFormat_BGRA_4444_32f, inColorConvertParams);
    WritePixel(pixel, outDest, inDestPitch, inDestDeviceFormat, inX, inRow);
}

// The pair layouts differ only in the unit's storage; a float unit is never half. (glslang fails on a
// buffer read passed straight on to another call, hence the named values.)
KR_FUNC float4 ReadUnit_uchar4(KR_GLOBAL_PTR(float4) inSrc, int inIndex)
{
    const uint4 bytes = ReadUChar4Index(KR_AS_BUFFER(int, inSrc), inIndex);
    return UIntToFloat4(bytes);
}

KR_FUNC float4 ReadUnit_ushort4(KR_GLOBAL_PTR(float4) inSrc, int inIndex)
{
    const uint4 words = ReadUShort4Index(KR_AS_BUFFER(int, inSrc), inIndex);
    return UIntToFloat4(words);
}

KR_FUNC float4 ReadUnit_float4(KR_GLOBAL_PTR(float4) inSrc, int inIndex) { return ReadFloat4(inSrc, inIndex, false); }

// The pair decoders: the next unit is read only when the pixel after the pair lies inside the width.
#define KR_PAIR_DECODER_422(Name, ReadUnit)                                                                            \
    KR_FUNC void Name(KR_GLOBAL_PTR(float4) inSrc, KR_GLOBAL_PTR(float4) outDest,                                      \
                      KR_GLOBAL_PTR(float) inColorConvertParams, int inSrcPitch, int inDestPitch,                      \
                      DevicePixelFormat inDestDeviceFormat, int inWidth, int inHeight, ConversionPixelFormat inSrc422, \
                      uint2 inXY)                                                                                      \
    {                                                                                                                  \
        const int x = (int)inXY.x;                                                                                     \
        const int y = (int)inXY.y;                                                                                     \
        const int destX = 2 * x;                                                                                       \
        if (y >= inHeight || destX >= inWidth)                                                                         \
            return;                                                                                                    \
        const int index = PixelIndex(inSrcPitch, x, y);                                                                \
        const float4 unit = ChromaFirstUnit(ReadUnit(inSrc, index), inSrc422);                                         \
        float4 next = unit;                                                                                            \
        if (destX + 2 < inWidth)                                                                                       \
            next = ChromaFirstUnit(ReadUnit(inSrc, index + 1), inSrc422);                                              \
        for (int i = 0; i < 2; ++i) {                                                                                  \
            const float luma = i == 0 ? unit.y : unit.w;                                                               \
            WriteDecodedPixel_422(luma, unit.x, unit.z, next.x, next.z, i == 1, inSrc422, outDest, inDestPitch,        \
                                  inDestDeviceFormat, destX + i, y, inWidth, inColorConvertParams);                    \
        }                                                                                                              \
    }

KR_PAIR_DECODER_422(PixelFormatConvert_422_To_444_uchar4_u8vec4, ReadUnit_uchar4)
KR_PAIR_DECODER_422(PixelFormatConvert_422_To_444_ushort4_uint4, ReadUnit_ushort4)
KR_PAIR_DECODER_422(PixelFormatConvert_422_To_444_float4_float4, ReadUnit_float4)

KR_FUNC float Field10(uint inWord, uint inShift) { return (float)((inWord >> inShift) & 0x3FFu); }

KR_FUNC void PixelFormatConvert_v210_To_444(KR_GLOBAL_PTR(float4) inSrc, KR_GLOBAL_PTR(float4) outDest,
                                            KR_GLOBAL_PTR(float) inColorConvertParams, int inSrcPitch, int inDestPitch,
                                            DevicePixelFormat inDestDeviceFormat, int inWidth, int inHeight,
                                            ConversionPixelFormat inSrc422, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    const int destX = 6 * x;
    if (y >= inHeight || destX >= inWidth)
        return;
    const int word = 4 * PixelIndex(inSrcPitch, x, y);
    const uint w0 = ReadWordIndex(KR_AS_BUFFER(int, inSrc), word);
    const uint w1 = ReadWordIndex(KR_AS_BUFFER(int, inSrc), word + 1);
    const uint w2 = ReadWordIndex(KR_AS_BUFFER(int, inSrc), word + 2);
    const uint w3 = ReadWordIndex(KR_AS_BUFFER(int, inSrc), word + 3);
    float luma[6];
    float cb[4];
    float cr[4];
    cb[0] = Field10(w0, 0u);
    luma[0] = Field10(w0, 10u);
    cr[0] = Field10(w0, 20u);
    luma[1] = Field10(w1, 0u);
    cb[1] = Field10(w1, 10u);
    luma[2] = Field10(w1, 20u);
    cr[1] = Field10(w2, 0u);
    luma[3] = Field10(w2, 10u);
    cb[2] = Field10(w2, 20u);
    luma[4] = Field10(w3, 0u);
    cr[2] = Field10(w3, 10u);
    luma[5] = Field10(w3, 20u);
    // Only the chroma of the next group's first pair is used.
    cb[3] = cb[2];
    cr[3] = cr[2];
    if (destX + 6 < inWidth) {
        const uint next = ReadWordIndex(KR_AS_BUFFER(int, inSrc), word + 4);
        cb[3] = Field10(next, 0u);
        cr[3] = Field10(next, 20u);
    }
    for (int i = 0; i < 6; ++i) {
        const int k = i / 2;
        WriteDecodedPixel_422(luma[i], cb[k], cr[k], cb[k + 1], cr[k + 1], (i & 1) != 0, inSrc422, outDest, inDestPitch,
                              inDestDeviceFormat, destX + i, y, inWidth, inColorConvertParams);
    }
}

// ---- encoding ----

// Source pixel inX, held to the row, as the destination's rounded and clamped (Cr, Cb, Y', A).
KR_FUNC float4 EncodedPixel_422(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch, DevicePixelFormat inSrcDeviceFormat,
                                int inX, int inY, int inWidth, ConversionPixelFormat inDest,
                                KR_GLOBAL_PTR(float) inColorConvertParams)
{
    const float4 pixel = ReadPixel(inSrc, inSrcPitch, inSrcDeviceFormat, clamp(inX, 0, inWidth - 1), inY);
    return ConvertPixel_444_To_444(pixel, kPixelFormat_BGRA_4444_32f, inDest, inColorConvertParams);
}

KR_FUNC void WriteUnit_422(float4 inUnit, KR_GLOBAL_PTR(float4) outDest, int inIndex, ConversionPixelFormat inDest)
{
    if (IsFloatStorage(inDest)) {
        WriteFloat4(inUnit, outDest, inIndex, false);
        return;
    }
    // Integer codes arrive clamped to the storage's range.
    const uint4 codes = Float4ToUInt(inUnit);
    if (GetChannelBitDepth(inDest) == kChannelBitDepth_16)
        WriteUShort4Index(KR_AS_BUFFER(int, outDest), inIndex, codes);
    else
        WriteUChar4Index(KR_AS_BUFFER(int, outDest), inIndex, codes);
}

// Chroma is filtered [1, 2, 1] / 4 over pixels srcX - 1, srcX and srcX + 1; Y0 is pixel srcX, Y1 pixel
// srcX + 1. Each value truncates to the storage, which with the half the conversion added rounds.
KR_FUNC void PixelFormatConvert_444_To_422(KR_GLOBAL_PTR(float4) inSrc, KR_GLOBAL_PTR(float4) outDest,
                                           KR_GLOBAL_PTR(float) inColorConvertParams, int inSrcPitch,
                                           DevicePixelFormat inSrcDeviceFormat, int inDestPitch, int inWidth,
                                           int inHeight, ConversionPixelFormat inDest422, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    const int srcX = 2 * x;
    if (y >= inHeight || srcX >= inWidth)
        return;
    const ConversionPixelFormat dest = SetConversionValue(inDest422, 0u, kEndian_Bitfield);
    float4 chroma = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    float luma[2];
    for (int i = 0; i < 3; ++i) {
        const float4 pixel = EncodedPixel_422(inSrc, inSrcPitch, inSrcDeviceFormat, srcX - 1 + i, y, inWidth, dest,
                                              inColorConvertParams);
        chroma = chroma + pixel * (i == 1 ? 0.5f : 0.25f);
        if (i > 0)
            luma[i - 1] = pixel.z;
    }
    float4 unit = make_float4(chroma.y, luma[0], chroma.x, luma[1]);
    if (GetEndian(inDest422) == kEndian_Big)
        unit = make_float4(luma[0], chroma.y, luma[1], chroma.x);
    WriteUnit_422(unit, outDest, PixelIndex(inDestPitch, x, y), inDest422);
}

KR_FUNC uint PackFields10(float inLow, float inMiddle, float inHigh)
{
    return (uint)inLow + ((uint)inMiddle << 10) + ((uint)inHigh << 20);
}

// Seven source pixels from the one before the group; pixel m (0 to 6) is the group's pixel m - 1. The
// conversion has clamped every field to 1023, so bits 30 and 31 stay clear.
KR_FUNC void PixelFormatConvert_444_To_v210(KR_GLOBAL_PTR(float4) inSrc, KR_GLOBAL_PTR(float4) outDest,
                                            KR_GLOBAL_PTR(float) inColorConvertParams, int inSrcPitch,
                                            DevicePixelFormat inSrcDeviceFormat, int inDestPitch, int inWidth,
                                            int inHeight, ConversionPixelFormat inDest422, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    const int srcX = 6 * x;
    if (y >= inHeight || srcX >= inWidth)
        return;
    float luma[7];
    float cb[4];
    float cr[4];
    for (int k = 0; k < 4; ++k) {
        cb[k] = 0.0f;
        cr[k] = 0.0f;
    }
    for (int m = 0; m < 7; ++m) {
        const float4 pixel = EncodedPixel_422(inSrc, inSrcPitch, inSrcDeviceFormat, srcX - 1 + m, y, inWidth, inDest422,
                                              inColorConvertParams);
        luma[m] = pixel.z;
        // Odd pixels are co-sited with pair (m - 1) / 2; even ones touch pair m / 2 - 1 and pair m / 2 (the
        // fourth pair collects the weight that belongs to no pair of the group).
        const int pair = (m - 1) / 2;
        const float weight = (m & 1) != 0 ? 0.5f : 0.25f;
        if (m > 0) {
            cb[pair] += weight * pixel.y;
            cr[pair] += weight * pixel.x;
        }
        if ((m & 1) == 0) {
            cb[m / 2] += 0.25f * pixel.y;
            cr[m / 2] += 0.25f * pixel.x;
        }
    }
    const int word = 4 * PixelIndex(inDestPitch, x, y);
    WriteWordIndex(KR_AS_BUFFER(int, outDest), word, PackFields10(cb[0], luma[1], cr[0]));
    WriteWordIndex(KR_AS_BUFFER(int, outDest), word + 1, PackFields10(luma[2], cb[1], luma[3]));
    WriteWordIndex(KR_AS_BUFFER(int, outDest), word + 2, PackFields10(cr[1], luma[4], cb[2]));
    WriteWordIndex(KR_AS_BUFFER(int, outDest), word + 3, PackFields10(luma[5], cr[2], luma[6]));
}
