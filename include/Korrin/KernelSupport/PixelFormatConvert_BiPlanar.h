#pragma once
// Decoding of bi-planar Y'CbCr 4:2:0 pictures (a luma plane, then one plane of interleaved chroma pairs)
// into the device's float BGRA pixel.
//
// The planes are read through textures of unsigned normalised texels, channel / 255 for 8-bit samples and
// channel / 65535 for 10-bit codes in the top bits of 16-bit words, with bilinear filtering in
// unnormalised coordinates (texel i centred at i + 0.5), clamped to the edge:
//   one texture    (width + 1) / 2 texels a row: rows 0 to the last luma row hold luma, two samples a
//                  texel (the first in x, the second in y), and the chroma rows follow, one per two
//                  luma rows
//   two textures   luma one sample a texel (x); chroma pairs at half width and half height
// Chroma texels hold (Cb, Cr), or (Cr, Cb) for the YVU order.
//
// inHeight is the picture's height. A field picture's textures hold one field of (inHeight + 1) / 2 rows,
// luma then that field's chroma, and every field row is written to two picture rows, the second of them
// only inside the picture. Only pixels inside inWidth are written.
//
// Siting, the same through one texture or two, so that a picture shows alike on every device: chroma
// sample x is co-sited with pixel 2x, and odd pixels take the mean of their two neighbours; vertically
// luma row 2j reads 7/8 of chroma row j and 1/8 of row j - 1 (row 0 reads chroma row 0 alone), row 2j + 1
// 5/8 of row j and 3/8 of row j + 1. A field's rows read their field's chroma rows alike.
//
// Every sample is first taken back to its code (255 times the reading for 8 bits, 65535 / 64 times it for
// a 10-bit code in the top bits of its word). Rec. 601 and 709 codes go through ConvertPixel_444_To_444,
// so that a valid record applies. Rec. 2020 codes go through fixed pipelines that ignore the record:
// Y'CbCr by BT.2020's coefficients and code ranges (limited: black 64, white 940, chroma 64 to 960 about
// 512; full: 0 to 1023, chroma about 512), then to Rec. 709 primaries in linear light, by a 2.4 power
// law and back, or by the PQ curve (1.0 = 100 cd/m2) and back by the 2.4 power law. The HLG decode gives
// the square root of 1.20503199 times the Rec. 709 scene light that the HLG inverse OETF gives (1.0 at
// its peak code), each component with its sign: no display light and no power law of 2.4.

#include <Korrin/KernelSupport/PixelFormatConvert_Common.h>
#include <Tamsel/KernelSupport/KernelTexture.h>

// The order of the chroma pair in a texel.
KR_NAMED_VALUE(kChromaOrder_YUV, 12) // Cb first
KR_NAMED_VALUE(kChromaOrder_YVU, 21) // Cr first

// The Rec. 2020 renderings of this module, told apart by the top bits; their range field is read. They
// hold 10-bit codes.
KR_NAMED_VALUE(kBiPlanar2020_Field,
               kCompressedFormat_MPEG4_FieldCoded | kColorRange_Limited | kColorSpace_YUV | kChannelBitDepth_10)
KR_NAMED_VALUE(kBiPlanar2020_Frame,
               kCompressedFormat_MPEG4_FrameCoded | kColorRange_Limited | kColorSpace_YUV | kChannelBitDepth_10)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_NonHDR, (1u << 28) | kBiPlanar2020_Field)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_NonHDR, (2u << 28) | kBiPlanar2020_Frame)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR, (3u << 28) | kBiPlanar2020_Field)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR, (4u << 28) | kBiPlanar2020_Frame)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR_HLG, (5u << 28) | kBiPlanar2020_Field)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR_HLG, (6u << 28) | kBiPlanar2020_Frame)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_NonHDR_FullRange,
               kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_NonHDR & ~kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_NonHDR_FullRange,
               kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_NonHDR & ~kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR_FullRange,
               kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR & ~kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR_FullRange,
               kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR & ~kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR_HLG_FullRange,
               kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR_HLG & ~kColorRange_Limited)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR_HLG_FullRange,
               kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR_HLG & ~kColorRange_Limited)

// 10-bit Rec. 709 field pictures, beside the frame pictures' descriptors.
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_10u_709, kColorSpace_YUV | kChannelBitDepth_10 |
                                                                            kColorCoding_Rec709 | kColorRange_Limited |
                                                                            kCompressedFormat_MPEG4_FieldCoded)
KR_NAMED_VALUE(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_10u_709_FullRange,
               kColorSpace_YUV | kChannelBitDepth_10 | kColorCoding_Rec709 | kColorRange_Full |
                   kCompressedFormat_MPEG4_FieldCoded)

// Field and frame, limited and full range.
KR_FUNC bool IsOf2020Kind(ConversionPixelFormat inFormat, ConversionPixelFormat inField, ConversionPixelFormat inFrame)
{
    const ConversionPixelFormat limited = inFormat | kColorRange_Limited;
    return limited == inField || limited == inFrame;
}

KR_FUNC bool Is2020_NonHDR(ConversionPixelFormat inFormat)
{
    return IsOf2020Kind(inFormat, kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_NonHDR,
                        kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_NonHDR);
}

KR_FUNC bool Is2020HDR(ConversionPixelFormat inFormat)
{
    return IsOf2020Kind(inFormat, kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR,
                        kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR);
}

KR_FUNC bool Is2020HDRHLG(ConversionPixelFormat inFormat)
{
    return IsOf2020Kind(inFormat, kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_2020_HDR_HLG,
                        kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_2020_HDR_HLG);
}

// Linear-light Rec. 2020 to Rec. 709 primaries; rows give R, G, B.
// clang-format off
KR_CONSTANT Float3x3 matRGB2020ToRGB709 = {
    1.6605f, -0.587657f, -0.0728399f,
    -0.124547f, 1.1329f, -0.00834799f,
    -0.0181537f, -0.100597f, 1.11875f};
// clang-format on

// The gain on the Rec. 709 scene light of the HLG decode, applied with the primaries before its square root.
KR_CONSTANT float kHLGSceneGain = 1.20503199f;

// A sample as read back to its code.
KR_FUNC float SampleCode(float inReading, ConversionPixelFormat inFormat)
{
    if (GetChannelBitDepth(inFormat) == kChannelBitDepth_10)
        return inReading * (65535.0f / 64.0f);
    return inReading * 255.0f;
}

// Sampled Rec. 2020 Y'CbCr to R'G'B' in working order (1, R, G, B), from the 10-bit codes.
KR_FUNC float4 ConvertIntegerSampledRec2020_YUV_to_NormalizedFP(float inY, float inCb, float inCr,
                                                                ConversionPixelFormat inFormat)
{
    const float codeY = SampleCode(inY, inFormat);
    const float codeCb = SampleCode(inCb, inFormat) - 512.0f;
    const float codeCr = SampleCode(inCr, inFormat) - 512.0f;
    float y;
    float cb;
    float cr;
    if (GetColorRange(inFormat) == kColorRange_Full) {
        y = codeY / 1023.0f;
        cb = codeCb / 1023.0f;
        cr = codeCr / 1023.0f;
    } else {
        y = (codeY - 64.0f) / 876.0f;
        cb = codeCb / 896.0f;
        cr = codeCr / 896.0f;
    }
    return make_float4(1.0f, y + 1.4746f * cr, y - 0.1645f * cb - 0.5713f * cr, y + 1.8814f * cb);
}

// The PQ EOTF of one component on its magnitude, 1.0 meaning 100 cd/m2, with the component's sign.
KR_FUNC float PQToLinear100(float inValue)
{
    const float e = Power(fabsf(inValue), PQ_m2Inv);
    const float ratio = max((e - PQ_c1) / (PQ_c2 - PQ_c3 * e), 0.0f);
    return Sign(inValue) * Power(ratio, PQ_m1Inv) * 100.0f;
}

KR_FUNC float4 PowerComponents(float4 inPixel, float inExponent)
{
    return make_float4(inPixel.x, Power(inPixel.y, inExponent), Power(inPixel.z, inExponent),
                       Power(inPixel.w, inExponent));
}

KR_FUNC float4 WorkingToBGRA(float4 inPixel) { return make_float4(inPixel.w, inPixel.z, inPixel.y, 1.0f); }

KR_FUNC float4 Decode2020_NonHDR(float4 inRGB)
{
    const float4 light = ColorSpaceConvert(PowerComponents(inRGB, 2.4f), matRGB2020ToRGB709);
    return WorkingToBGRA(PowerComponents(light, 1.0f / 2.4f));
}

KR_FUNC float4 Decode2020_HDR(float4 inRGB)
{
    const float4 light = make_float4(1.0f, PQToLinear100(inRGB.y), PQToLinear100(inRGB.z), PQToLinear100(inRGB.w));
    return WorkingToBGRA(PowerComponents(ColorSpaceConvert(light, matRGB2020ToRGB709), 1.0f / 2.4f));
}

KR_FUNC float4 Decode2020_HDR_HLG_Scene(float4 inRGB)
{
    const float4 light = BT2100HLGIOETF(inRGB);
    const float4 display = ColorSpaceConvert(light, matRGB2020ToRGB709) * kHLGSceneGain;
    return WorkingToBGRA(PowerComponents(display, 0.5f));
}

// One pixel of samples as read (luma, Cb, Cr) to the destination.
KR_FUNC void WriteYCbCr(float inLuma, float inCb, float inCr, ConversionPixelFormat inFormat,
                        KR_GLOBAL_PTR(float4) outDestData, int inDestPixelPitch, DevicePixelFormat inDestPixelFormat,
                        KR_GLOBAL_PTR(float) inColorConvertParams, int inX, int inY)
{
    float4 pixel;
    if (Is2020HDR(inFormat)) {
        pixel = Decode2020_HDR(ConvertIntegerSampledRec2020_YUV_to_NormalizedFP(inLuma, inCb, inCr, inFormat));
    } else if (Is2020HDRHLG(inFormat)) {
        pixel =
            Decode2020_HDR_HLG_Scene(ConvertIntegerSampledRec2020_YUV_to_NormalizedFP(inLuma, inCb, inCr, inFormat));
    } else if (Is2020_NonHDR(inFormat)) {
        pixel = Decode2020_NonHDR(ConvertIntegerSampledRec2020_YUV_to_NormalizedFP(inLuma, inCb, inCr, inFormat));
    } else {
        pixel = ConvertPixel_444_To_444(
            make_float4(SampleCode(inCr, inFormat), SampleCode(inCb, inFormat), SampleCode(inLuma, inFormat), 0.0f),
            inFormat, kPixelFormat_BGRA_4444_32f, inColorConvertParams);
    }
    WritePixel(pixel, outDestData, inDestPixelPitch, inDestPixelFormat, inX, inY);
}

// A chroma texel as (Cb, Cr).
KR_FUNC float2 ChromaPair(float4 inTexel, uint inChromaOrder)
{
    if (inChromaOrder == kChromaOrder_YVU)
        return make_float2(inTexel.y, inTexel.x);
    return make_float2(inTexel.x, inTexel.y);
}

// The luma pair inX of texture row inY, written to pixels 2x and 2x + 1 of picture row inRow. The chroma
// row coordinate is held to the chroma plane, so that the first rows blend in no luma row.
KR_FUNC void DoPair(KrTexture inTexture, KR_GLOBAL_PTR(float4) outDestData, KR_GLOBAL_PTR(float) inColorConvertParams,
                    int inDestPixelPitch, DevicePixelFormat inDestPixelFormat, int inWidth, int inLumaRows,
                    ConversionPixelFormat inFormat, uint inChromaOrder, int inX, int inY, float inChromaOffset,
                    int inRow)
{
    const float rows = (float)inLumaRows;
    const float cy = clamp((float)inY + inChromaOffset, 0.0f, rows) * 0.5f + rows + 0.5f;
    const float4 between = ReadTextureBilinear(inTexture, (float)inX + 1.0f, cy);
    const float4 sited = ReadTextureBilinear(inTexture, (float)inX + 0.5f, cy);
    const float4 luma = ReadTextureBilinear(inTexture, (float)inX + 0.5f, (float)inY + 0.5f);
    const float2 chroma0 = ChromaPair(sited, inChromaOrder);
    WriteYCbCr(luma.x, chroma0.x, chroma0.y, inFormat, outDestData, inDestPixelPitch, inDestPixelFormat,
               inColorConvertParams, 2 * inX, inRow);
    if (2 * inX + 1 < inWidth) {
        const float2 chroma1 = ChromaPair(between, inChromaOrder);
        WriteYCbCr(luma.y, chroma1.x, chroma1.y, inFormat, outDestData, inDestPixelPitch, inDestPixelFormat,
                   inColorConvertParams, 2 * inX + 1, inRow);
    }
}

// Pixel inX of row inY of the two textures, written to picture row inRow, with the chroma that DoPair
// gives the same pixel; the sampler's clamp holds the first rows to chroma row 0.
KR_FUNC void DoSingle(KrTexture inTextureY, KrTexture inTextureUV, KR_GLOBAL_PTR(float4) outDestData,
                      KR_GLOBAL_PTR(float) inColorConvertParams, int inDestPixelPitch,
                      DevicePixelFormat inDestPixelFormat, ConversionPixelFormat inFormat, uint inChromaOrder, int inX,
                      int inY, float inChromaOffset, int inRow)
{
    const float cy = ((float)inY + inChromaOffset) * 0.5f + 0.5f;
    const float4 luma = ReadTextureBilinear(inTextureY, (float)inX + 0.5f, (float)inY + 0.5f);
    const float4 texel = ReadTextureBilinear(inTextureUV, ((float)inX + 1.0f) * 0.5f, cy);
    const float2 chroma = ChromaPair(texel, inChromaOrder);
    WriteYCbCr(luma.x, chroma.x, chroma.y, inFormat, outDestData, inDestPixelPitch, inDestPixelFormat,
               inColorConvertParams, inX, inRow);
}

KR_FUNC int FieldRows(int inHeight) { return (inHeight + 1) / 2; }

// One work item per luma pair of a picture row.
KR_FUNC void PixelFormatConvert_BiPlanar_FRAME(KrTexture inTexture, KR_GLOBAL_PTR(float4) outDestData,
                                               KR_GLOBAL_PTR(float) inColorConvertParams, int inDestPixelPitch,
                                               DevicePixelFormat inDestPixelFormat, int inWidth, int inHeight,
                                               ConversionPixelFormat inFormat, uint inChromaOrder, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (2 * x >= inWidth || y >= inHeight)
        return;
    DoPair(inTexture, outDestData, inColorConvertParams, inDestPixelPitch, inDestPixelFormat, inWidth, inHeight,
           inFormat, inChromaOrder, x, y, -0.25f, y);
}

// One work item per luma pair of a field row, written to picture rows 2y and 2y + 1.
KR_FUNC void PixelFormatConvert_BiPlanar_FIELD(KrTexture inTexture, KR_GLOBAL_PTR(float4) outDestData,
                                               KR_GLOBAL_PTR(float) inColorConvertParams, int inDestPixelPitch,
                                               DevicePixelFormat inDestPixelFormat, int inWidth, int inHeight,
                                               ConversionPixelFormat inFormat, uint inChromaOrder, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    const int rows = FieldRows(inHeight);
    if (2 * x >= inWidth || y >= rows)
        return;
    DoPair(inTexture, outDestData, inColorConvertParams, inDestPixelPitch, inDestPixelFormat, inWidth, rows, inFormat,
           inChromaOrder, x, y, -0.125f, 2 * y);
    if (2 * y + 1 < inHeight)
        DoPair(inTexture, outDestData, inColorConvertParams, inDestPixelPitch, inDestPixelFormat, inWidth, rows,
               inFormat, inChromaOrder, x, y, 0.125f, 2 * y + 1);
}

// One work item per pixel.
KR_FUNC void PixelFormatConvert_BiPlanar2_FRAME(KrTexture inTextureY, KrTexture inTextureUV,
                                                KR_GLOBAL_PTR(float4) outDestData,
                                                KR_GLOBAL_PTR(float) inColorConvertParams, int inDestPixelPitch,
                                                DevicePixelFormat inDestPixelFormat, int inWidth, int inHeight,
                                                ConversionPixelFormat inFormat, uint inChromaOrder, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    DoSingle(inTextureY, inTextureUV, outDestData, inColorConvertParams, inDestPixelPitch, inDestPixelFormat, inFormat,
             inChromaOrder, x, y, -0.25f, y);
}

// One work item per pixel of a field row, written to picture rows 2y and 2y + 1.
KR_FUNC void PixelFormatConvert_BiPlanar2_FIELD(KrTexture inTextureY, KrTexture inTextureUV,
                                                KR_GLOBAL_PTR(float4) outDestData,
                                                KR_GLOBAL_PTR(float) inColorConvertParams, int inDestPixelPitch,
                                                DevicePixelFormat inDestPixelFormat, int inWidth, int inHeight,
                                                ConversionPixelFormat inFormat, uint inChromaOrder, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= FieldRows(inHeight))
        return;
    DoSingle(inTextureY, inTextureUV, outDestData, inColorConvertParams, inDestPixelPitch, inDestPixelFormat, inFormat,
             inChromaOrder, x, y, -0.125f, 2 * y);
    if (2 * y + 1 < inHeight)
        DoSingle(inTextureY, inTextureUV, outDestData, inColorConvertParams, inDestPixelPitch, inDestPixelFormat,
                 inFormat, inChromaOrder, x, y, 0.125f, 2 * y + 1);
}

// ---- buffer tools of the module ----
// No conversion launches these; they work on a bi-planar picture as plain memory. Pitches are in bytes:
// multiples of 4 for 32-bit words and pixels, of 2 for byte pairs.

// Word inX of destination row inY: source row inY, or inY + inSkipLines from inHeight on, so that rows
// between the planes are dropped. Only words inside both rows are copied.
KR_FUNC void CopyNV12(KR_GLOBAL_PTR(int) inSrcData, KR_GLOBAL_PTR(int) outDestData, int inSrcWidth4, int inHeight,
                      int inDestWidth4, int inCopyLines, int inSkipLines, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inSrcWidth4 || x >= inDestWidth4 || y >= inCopyLines)
        return;
    const int row = y < inHeight ? y : y + inSkipLines;
    WriteWordIndex(outDestData, y * inDestWidth4 + x, ReadWordIndex(inSrcData, row * inSrcWidth4 + x));
}

// The 32-bit pixel (x, inHeight - 1 - y) of the input to (x, y) of the output, inside both.
KR_FUNC void YFlip32(KR_GLOBAL_PTR(int) inData, KR_GLOBAL_PTR(int) outData, int inWidth, int inHeight, int inPitch,
                     int outWidth, int outHeight, int outPitch, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || x >= outWidth || y >= inHeight || y >= outHeight)
        return;
    const uint pixel = ReadWordIndex(inData, (inHeight - 1 - y) * (inPitch / 4) + x);
    WriteWordIndex(outData, y * (outPitch / 4) + x, pixel);
}

// The failure picture of an 8-bit bi-planar buffer, a red: luma 76 in rows 0 to inHeight - 1, the chroma
// pair (128, 255) in the rows from inHeight to inLineCount - 1. A work item fills one byte pair.
KR_FUNC void FillNV12Failure(KR_GLOBAL_PTR(int) outDestData, int inPitch, int inPairCountX, int inHeight,
                             int inLineCount, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inPairCountX || y >= inLineCount)
        return;
    const uint2 pair = y < inHeight ? make_uint2(76u, 76u) : make_uint2(128u, 255u);
    WriteUChar2Index(outDestData, y * (inPitch / 2) + x, pair);
}

// Pixel (x, y) of an 8-bit Rec. 709 frame picture read from plain buffers: luma byte x + y * inSrcPixelPitch
// of inBufY, and the chroma pair of column x / 2 and row y / 2 of the plane that follows the luma in
// inBufUV, from row inHeight on. The picture's own buffer serves as both. Chroma is taken as it lies, with
// no filtering; the record applies as in the texture kernels.
KR_FUNC void PixelFormatConvert_BiPlanarBuffer_FRAME(KR_GLOBAL_PTR(int) inBufY, KR_GLOBAL_PTR(int) inBufUV,
                                                     KR_GLOBAL_PTR(float4) outDestData,
                                                     KR_GLOBAL_PTR(float) inColorConvertParams, int inSrcPixelPitch,
                                                     int inDestPixelPitch, DevicePixelFormat inDestPixelFormat,
                                                     int inWidth, int inHeight, ConversionPixelFormat inFormat,
                                                     uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    const float luma = (float)ReadUCharIndex(inBufY, x + y * inSrcPixelPitch) / 255.0f;
    const uint2 chroma = ReadUChar2Index(inBufUV, ((inHeight + y / 2) * inSrcPixelPitch) / 2 + x / 2);
    WriteYCbCr(luma, (float)chroma.x / 255.0f, (float)chroma.y / 255.0f, inFormat, outDestData, inDestPixelPitch,
               inDestPixelFormat, inColorConvertParams, x, y);
}
