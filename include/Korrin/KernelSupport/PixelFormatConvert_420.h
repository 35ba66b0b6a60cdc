#pragma once
// The planar 4:2:0 body: three 8-bit planes read through bilinear textures, one work item per output
// pixel. Each plane is a one-channel texture whose reads return code / 255, and every read adds the
// plane's x offset in texels. Chroma is upsampled by where it is read: texel i has its centre at i + 0.5,
// so a position between two centres blends them, and the textures' clamp repeats the edge rows and columns.
//
// Sites of chroma sample i: MPEG-4 midway between luma columns 2i and 2i + 1, MPEG-2 on luma column 2i
// (a quarter chroma sample further right). Frame pictures have one chroma row per luma row pair, midway
// between them. Field pictures keep a U and a V plane per field (the upper field is the even luma rows),
// each 4:2:0 within its field.

#include <Korrin/KernelSupport/PixelFormatConvert_Common.h>
#include <Tamsel/KernelSupport/KernelTexture.h>

KR_FUNC bool IsFieldPicture420(ConversionPixelFormat inFormat)
{
    const uint compressed = GetCompressedFormat(inFormat);
    return compressed == kCompressedFormat_MPEG2_FieldCoded || compressed == kCompressedFormat_MPEG4_FieldCoded;
}

KR_FUNC bool IsMPEG2Sited420(ConversionPixelFormat inFormat)
{
    const uint compressed = GetCompressedFormat(inFormat);
    return compressed == kCompressedFormat_MPEG2_FieldCoded || compressed == kCompressedFormat_MPEG2_FrameCoded;
}

KR_FUNC float ChromaColumn420(ConversionPixelFormat inFormat, int inX)
{
    const float centred = ((float)inX + 0.5f) * 0.5f;
    return IsMPEG2Sited420(inFormat) ? centred + 0.25f : centred;
}

// Row k = y / 4 of the field's chroma, at (2c + 1) / 8 below its top, c = (y mod 4) + 2u - 1 with u 1 for
// the upper field: 3/8, 1/8, 7/8 and 5/8 for y mod 4 = 0 to 3.
KR_FUNC float FieldChromaRow420(int inY)
{
    const int phase = inY % 4;
    const int upper = (inY % 2 == 0) ? 1 : 0;
    const int c = phase + 2 * upper - 1;
    return (float)(inY / 4) + (float)(2 * c + 1) * 0.125f;
}

// Cb and Cr as code values, in x and y. Left of the first centre the first column is read whole, as the
// clamp would: where a plane starts past its texture's first texel (its offset), the texture's own clamp
// lies left of the plane.
KR_FUNC float2 ReadChroma420(KrTexture inUTexture, KrTexture inVTexture, int inUOffset, int inVOffset, float inX,
                             float inY)
{
    const float x = max(inX, 0.5f);
    const float4 u = ReadTextureBilinear(inUTexture, (float)inUOffset + x, inY);
    const float4 v = ReadTextureBilinear(inVTexture, (float)inVOffset + x, inY);
    return make_float2(u.x * 255.0f, v.x * 255.0f);
}

KR_FUNC void PixelFormatConvert_420_To_444(ConversionPixelFormat inSrcPixelFormat, KrTexture inYPlaneTexture,
                                           KrTexture inFrameCodedUPlaneTexture, KrTexture inFrameCodedVPlaneTexture,
                                           KrTexture inUpperUPlaneTexture, KrTexture inUpperVPlaneTexture,
                                           KrTexture inLowerUPlaneTexture, KrTexture inLowerVPlaneTexture,
                                           KR_GLOBAL_PTR(float4) outDest, KR_GLOBAL_PTR(float) inColorConvertParams,
                                           int inSrcYPlaneOffset, int inSrcFrameUCodedPlaneOffset,
                                           int inSrcFrameVCodedPlaneOffset, int inSrcUpperUPlaneOffset,
                                           int inSrcUpperVPlaneOffset, int inSrcLowerUPlaneOffset,
                                           int inSrcLowerVPlaneOffset, int inDestPitch,
                                           DevicePixelFormat inDestDeviceFormat, int inWidth, int inHeight, uint2 inXY)
{
    const int x = (int)inXY.x;
    const int y = (int)inXY.y;
    if (x >= inWidth || y >= inHeight)
        return;
    const float4 luma = ReadTextureBilinear(inYPlaneTexture, (float)(x + inSrcYPlaneOffset) + 0.5f, (float)y + 0.5f);
    const float cx = ChromaColumn420(inSrcPixelFormat, x);
    float2 chroma;
    if (!IsFieldPicture420(inSrcPixelFormat))
        chroma = ReadChroma420(inFrameCodedUPlaneTexture, inFrameCodedVPlaneTexture, inSrcFrameUCodedPlaneOffset,
                               inSrcFrameVCodedPlaneOffset, cx, ((float)y + 0.5f) * 0.5f);
    else if (y % 2 == 0)
        chroma = ReadChroma420(inUpperUPlaneTexture, inUpperVPlaneTexture, inSrcUpperUPlaneOffset,
                               inSrcUpperVPlaneOffset, cx, FieldChromaRow420(y));
    else
        chroma = ReadChroma420(inLowerUPlaneTexture, inLowerVPlaneTexture, inSrcLowerUPlaneOffset,
                               inSrcLowerVPlaneOffset, cx, FieldChromaRow420(y));
    // V, U, Y, A: the memory order of a little-endian Y'CbCr descriptor; the descriptors have no alpha.
    const float4 pixel = make_float4(chroma.y, chroma.x, luma.x * 255.0f, 0.0f);
    const float4 converted =
        ConvertPixel_444_To_444(pixel, inSrcPixelFormat, kPixelFormat_BGRA_4444_32f, inColorConvertParams);
    WritePixelFormat_444(converted, outDest, inDestPitch, kPixelFormat_BGRA_4444_32f, inDestDeviceFormat, x, y);
}
