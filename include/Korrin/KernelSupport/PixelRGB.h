/*
 * Carries single pixels between an image buffer and kernel code, as a float4 or as a PixelRGB. The
 * calls that take (x, y) turn it into an element index through PixelIndex, then go through the
 * index calls, where Is16BitFormat tells ReadFloat4 and WriteFloat4 how the element is stored. No
 * call here tests bounds, so the caller must keep positions inside the image.
 */
#pragma once
// The four-channel float pixel: blue, green, red, alpha, which is also the order of a float4 (x to w)
// and of the channels in memory. Stored images hold straight (unpremultiplied) colour. Pixel (x, y) of
// a buffer whose pitch is p pixels is element y * p + x.

#include <Korrin/KernelSupport/DevicePixelFormat.h>
#include <Tamsel/KernelSupport/FloatingPoint.h>
#include <Tamsel/KernelSupport/KernelMemory.h>

typedef struct KR_ALIGN16 PixelRGB_ {
    float b;
    float g;
    float r;
    float a;
} PixelRGB;

KR_FUNC PixelRGB BGRA(float inB, float inG, float inR, float inA)
{
    PixelRGB pixel;
    pixel.b = inB;
    pixel.g = inG;
    pixel.r = inR;
    pixel.a = inA;
    return pixel;
}

// Pairs the fields with x to w by name; ConvertComponents_To_RGB must mirror it, or a read
// followed by a write would swap channels.
KR_FUNC float4 ConvertRGB_To_Components(PixelRGB inPixel)
{
    return make_float4(inPixel.b, inPixel.g, inPixel.r, inPixel.a);
}

KR_FUNC PixelRGB ConvertComponents_To_RGB(float4 inValue) { return BGRA(inValue.x, inValue.y, inValue.z, inValue.w); }

KR_FUNC float4 ReadPixelIndex(KR_GLOBAL_PTR(float4) inImage, DevicePixelFormat inFormat, int inIndex)
{
    return ReadFloat4(inImage, inIndex, Is16BitFormat(inFormat));
}

KR_FUNC void WritePixelIndex(float4 inPixel, KR_GLOBAL_PTR(float4) outImage, DevicePixelFormat inFormat, int inIndex)
{
    WriteFloat4(inPixel, outImage, inIndex, Is16BitFormat(inFormat));
}

// Takes the index before the format, the reverse of ReadPixelIndex.
KR_FUNC float ReadAlpha(KR_GLOBAL_PTR(float4) inImage, int inIndex, DevicePixelFormat inFormat)
{
    return ReadPixelIndex(inImage, inFormat, inIndex).w;
}

// Reads the whole pixel and writes it back, so colour keeps its value and is not rescaled to the
// new alpha.
KR_FUNC void WriteAlpha(KR_GLOBAL_PTR(float4) ioImage, int inIndex, float inAlpha, DevicePixelFormat inFormat)
{
    float4 pixel = ReadPixelIndex(ioImage, inFormat, inIndex);
    pixel.w = inAlpha;
    WritePixelIndex(pixel, ioImage, inFormat, inIndex);
}

// With a pitch of 2048, pixel (5, 3) is element 3 * 2048 + 5 = 6149.
KR_FUNC int PixelIndex(int inPitch, int inX, int inY) { return Mul24(inY, inPitch) + inX; }

KR_FUNC float4 ReadPixel(KR_GLOBAL_PTR(float4) inImage, int inPitch, DevicePixelFormat inFormat, int inX, int inY)
{
    return ReadPixelIndex(inImage, inFormat, PixelIndex(inPitch, inX, inY));
}

KR_FUNC void WritePixel(float4 inPixel, KR_GLOBAL_PTR(float4) outImage, int inPitch, DevicePixelFormat inFormat,
                        int inX, int inY)
{
    WritePixelIndex(inPixel, outImage, inFormat, PixelIndex(inPitch, inX, inY));
}

KR_FUNC PixelRGB ReadRGBPixel(KR_GLOBAL_PTR(float4) inImage, int inPitch, DevicePixelFormat inFormat, int inX, int inY)
{
    const float4 pixel = ReadPixel(inImage, inPitch, inFormat, inX, inY);
    return ConvertComponents_To_RGB(pixel);
}

KR_FUNC void WriteRGBPixel(PixelRGB inPixel, KR_GLOBAL_PTR(float4) outImage, int inPitch, DevicePixelFormat inFormat,
                           int inX, int inY)
{
    WritePixel(ConvertRGB_To_Components(inPixel), outImage, inPitch, inFormat, inX, inY);
}
