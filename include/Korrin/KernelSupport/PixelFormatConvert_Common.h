#pragma once
// The per-pixel conversion that every converter kernel uses, ConvertPixel_444_To_444, and the readers
// and writers of packed 4:4:4 pixels.
//
// A pixel travels as the storage values of its format (0 to 255 for 8 bits, 0 to 1023 for 10, and so on;
// floats as stored) in its memory component order. Integer Y'CbCr keeps its offsets (16, 128, 128 at 8
// bits, scaled by 2^(bits - 8) deeper); float Y'CbCr is Y'PbPr, chroma centred on zero, without offsets.
// Deeper integer Y'CbCr reaches float RGB through the 8-bit matrices and the factor of CodeScaleFrom8Bit:
// 10-bit codes of limited range are the 8-bit codes times 4 (black 64, white 940, chroma 64 to 960 about
// 512), full range and 16 bits scale by maximum / 255, so 16-bit white lands at 65280 / 65535.
//
// Storage of the 4:4:4 helpers, pixel (x, y) at element y * pitch + x:
//   8 bits     four bytes, x to w in memory order
//   10 bits    one little-endian word: x in bits 2-11, y in 12-21, z in 22-31; read with w = 1023,
//              written with bits 0-1 clear and no alpha
//   15, 16     four 16-bit words
//   otherwise  a float pixel, four floats or four halves by the DevicePixelFormat

#include <Korrin/KernelSupport/ColorSpaceConvert.h>
#include <Korrin/KernelSupport/KernelMemory.h>
#include <Korrin/KernelSupport/PixelFormatConvert_Color.h>
#include <Korrin/KernelSupport/PixelFormatConvert_Formats.h>
#include <Korrin/KernelSupport/PixelRGB.h>

KR_FUNC int MaxUnsignedBitValue(int inX) { return (1 << inX) - 1; }

// 15-bit formats store 1.0 as 32768.
KR_FUNC float MaxDepthValue(ConversionPixelFormat inFormat)
{
    const uint depth = GetChannelBitDepth(inFormat);
    if (depth == kChannelBitDepth_8)
        return 255.0f;
    if (depth == kChannelBitDepth_10)
        return 1023.0f;
    if (depth == kChannelBitDepth_15)
        return 32768.0f;
    if (depth == kChannelBitDepth_16)
        return 65535.0f;
    return 1.0f;
}

KR_FUNC uint GetChannelBitCount(ConversionPixelFormat inFormat)
{
    const uint depth = GetChannelBitDepth(inFormat);
    if (depth == kChannelBitDepth_10)
        return 10u;
    if (depth == kChannelBitDepth_15)
        return 15u;
    if (depth == kChannelBitDepth_16)
        return 16u;
    if (depth == kChannelBitDepth_24)
        return 24u;
    if (depth == kChannelBitDepth_32)
        return 32u;
    return 8u;
}

// The factor from 8-bit codes to the codes of the format (1 for 8 bits).
KR_FUNC float CodeScaleFrom8Bit(ConversionPixelFormat inFormat)
{
    if (GetChannelBitDepth(inFormat) == kChannelBitDepth_10 && GetColorSpace(inFormat) == kColorSpace_YUV &&
        GetColorRange(inFormat) != kColorRange_Full)
        return 4.0f;
    return MaxDepthValue(inFormat) / 255.0f;
}

KR_FUNC float DepthScaleValue(ConversionPixelFormat inSrc, ConversionPixelFormat inDest)
{
    return MaxDepthValue(inDest) / MaxDepthValue(inSrc);
}

KR_FUNC bool IsFloatStorage(ConversionPixelFormat inFormat)
{
    return GetChannelStorageType(inFormat) == kChannelStorageType_Float;
}

// Integer Y'CbCr, which carries offsets; float Y'CbCr does not count.
KR_FUNC bool IsYCbCr(ConversionPixelFormat inFormat)
{
    return GetColorSpace(inFormat) == kColorSpace_YUV && !IsFloatStorage(inFormat);
}

KR_FUNC float YCbCrOffset(int inIndex, ConversionPixelFormat inFormat)
{
    if (inIndex != 0)
        return kYCbCrOffset.m1;
    if (GetColorRange(inFormat) == kColorRange_Full)
        return kYCbCrFullRangeOffset.m0;
    return kYCbCrOffset.m0;
}

// The offsets in the format's units, in working order (alpha first).
KR_FUNC float4 YCbCrOffsets(ConversionPixelFormat inFormat)
{
    const float scale = (float)(1 << (GetChannelBitCount(inFormat) - 8u));
    return make_float4(0.0f, YCbCrOffset(0, inFormat) * scale, YCbCrOffset(1, inFormat) * scale,
                       YCbCrOffset(2, inFormat) * scale);
}

KR_FUNC float4 AddAYCbCrOffset(float4 inPixel, ConversionPixelFormat inFormat)
{
    return inPixel + YCbCrOffsets(inFormat);
}

KR_FUNC float4 SubtractAYCbCrOffset(float4 inPixel, ConversionPixelFormat inFormat)
{
    return inPixel - YCbCrOffsets(inFormat);
}

KR_FUNC float4 AddComponents(float4 inPixel, float inValue) { return inPixel + inValue; }

KR_FUNC float4 MultiplyComponents(float4 inPixel, float inValue) { return inPixel * inValue; }

KR_FUNC float4 ClampComponents(float4 inPixel, float inMin, float inMax)
{
    return make_float4(clamp(inPixel.x, inMin, inMax), clamp(inPixel.y, inMin, inMax), clamp(inPixel.z, inMin, inMax),
                       clamp(inPixel.w, inMin, inMax));
}

KR_FUNC bool IsGammaLinear(ConversionPixelFormat inFormat) { return GetColorGamma(inFormat) == kColorGamma_Linear; }

KR_FUNC float4 ConvertToRGBLinear(float4 inPixel)
{
    return make_float4(inPixel.x, Power(inPixel.y, 2.4f), Power(inPixel.z, 2.4f), Power(inPixel.w, 2.4f));
}

KR_FUNC float4 ConvertFromRGBLinear(float4 inPixel)
{
    const float exponent = 1.0f / 2.4f;
    return make_float4(inPixel.x, Power(inPixel.y, exponent), Power(inPixel.z, exponent), Power(inPixel.w, exponent));
}

KR_FUNC float4 OpaqueComponents(float4 inPixel, ConversionPixelFormat inFormat)
{
    return make_float4(MaxDepthValue(inFormat), inPixel.y, inPixel.z, inPixel.w);
}

KR_FUNC float4 ScaleColor(float4 inPixel, float inScale)
{
    return make_float4(inPixel.x, inPixel.y * inScale, inPixel.z * inScale, inPixel.w * inScale);
}

// Y'CbCr colour is scaled about its offsets: chroma toward 128, luma toward its foot.
KR_FUNC float4 PremultiplyComponents(float4 inPixel, ConversionPixelFormat inFormat)
{
    const float n = inPixel.x / MaxDepthValue(inFormat);
    if (IsYCbCr(inFormat))
        return AddAYCbCrOffset(ScaleColor(SubtractAYCbCrOffset(inPixel, inFormat), n), inFormat);
    return ScaleColor(inPixel, n);
}

// Alpha of 0.000008 or less makes all four components 0.
KR_FUNC float4 UnpremultiplyComponents(float4 inPixel, ConversionPixelFormat inFormat,
                                       BoolType inOffsetProcessingNeeded)
{
    const bool offsets = inOffsetProcessingNeeded == kBoolType_True && IsYCbCr(inFormat);
    float4 pixel = offsets ? SubtractAYCbCrOffset(inPixel, inFormat) : inPixel;
    if (fIsLessThanOrEqual(pixel.x, 0.0f))
        pixel = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    else
        pixel = ScaleColor(pixel, fdividef(MaxDepthValue(inFormat), pixel.x));
    return offsets ? AddAYCbCrOffset(pixel, inFormat) : pixel;
}

// The parameter-driven conversion of a valid record.
KR_FUNC float4 ModelToModelConvert(float4 inPixel, ConversionPixelFormat inSrc, ConversionPixelFormat inDest,
                                   ColorRecord inRecord, BoolType inOffsetProcessingNeeded)
{
    float4 pixel = inPixel;
    if (inRecord.mToLinear)
        pixel = ConvertSourceToRGBLinear(pixel, inSrc, inRecord.mSource, inOffsetProcessingNeeded);
    pixel = ColorSpaceConvert(pixel, inRecord.mRGBToRGB);
    pixel.x = pixel.x * DepthScaleValue(inSrc, inDest);
    if (inRecord.mFromLinear)
        pixel = ConvertRGBLinearToDestination(pixel, inDest, inRecord.mDest, inRecord.mSource.mDisplayReferred);
    return pixel;
}

// Full range clamps to [0, 1]; limited range to [-5/73, (239 - 1/s) / 219], s = 2^(bits - 8), so that
// 8-bit luma lands on codes 1 to 254.
KR_FUNC float4 ClampRGBInputBeforeConvertToYCbCr(float4 inPixel, ConversionPixelFormat inDest)
{
    if (GetColorRange(inDest) == kColorRange_Full)
        return ClampComponents(inPixel, 0.0f, 1.0f);
    const float s = (float)(1 << (GetChannelBitCount(inDest) - 8u));
    return ClampComponents(inPixel, -5.0f / 73.0f, (239.0f - 1.0f / s) / 219.0f);
}

// The built-in matrix for a pair; kZeroMatrix where the library has none. 709 is kColorCoding_Rec709,
// 601 every other coding; the side that decides the coding and range is the destination for RGB
// sources and the source for Y'CbCr sources. (HLSL selects no records with ?:, hence the returns.)
KR_FUNC Float3x3 RGBToYUVMatrix(bool inSrcFloat, bool inDestFloat, bool in709, bool inFull)
{
    if (inSrcFloat && inDestFloat) {
        if (in709)
            return kRGB32f_To_709YPbPr;
        return kRGB32f_To_601YPbPr;
    }
    if (inDestFloat || (in709 && inFull))
        return kZeroMatrix;
    if (inSrcFloat) {
        if (in709)
            return kRGB32f_To_709YCbCr;
        if (inFull)
            return kRGB32f_To_601YCbCrFullRange;
        return kRGB32f_To_601YCbCr;
    }
    if (in709)
        return kRGB8u_To_709YCbCr;
    if (inFull)
        return kRGB8u_To_601YCbCrFullRange;
    return kRGB8u_To_601YCbCr;
}

KR_FUNC Float3x3 YUVToRGBMatrix(bool inSrcFloat, bool inDestFloat, bool in709, bool inFull)
{
    if (inFull && in709) {
        if (inDestFloat)
            return k709YCbCrFullRange_To_RGB32f;
        return kZeroMatrix;
    }
    if (inFull) {
        if (inDestFloat)
            return k601YCbCrFullRange_To_RGB32f;
        return k601YCbCrFullRange_To_RGB8u;
    }
    if (inSrcFloat) {
        if (!inDestFloat)
            return kZeroMatrix;
        if (in709)
            return k709YPbPr_To_RGB32f;
        return k601YPbPr_To_RGB32f;
    }
    if (in709) {
        if (inDestFloat)
            return k709YCbCr_To_RGB32f;
        return k709YCbCr_To_RGB8u;
    }
    if (inDestFloat)
        return k601YCbCr_To_RGB32f;
    return k601YCbCr_To_RGB8u;
}

KR_FUNC Float3x3 ColorSpaceConvertMatrix(ConversionPixelFormat inSrc, ConversionPixelFormat inDest)
{
    const bool srcFloat = IsFloatStorage(inSrc);
    const bool destFloat = IsFloatStorage(inDest);
    if (GetColorSpace(inSrc) == kColorSpace_RGB) {
        if (GetColorSpace(inDest) != kColorSpace_YUV)
            return kZeroMatrix;
        return RGBToYUVMatrix(srcFloat, destFloat, GetColorCoding(inDest) == kColorCoding_Rec709,
                              GetColorRange(inDest) == kColorRange_Full);
    }
    const bool is709 = GetColorCoding(inSrc) == kColorCoding_Rec709;
    const bool full = GetColorRange(inSrc) == kColorRange_Full;
    if (GetColorSpace(inDest) == kColorSpace_RGB)
        return YUVToRGBMatrix(srcFloat, destFloat, is709, full);
    if (full || srcFloat || destFloat)
        return kZeroMatrix;
    if (!is709)
        return k601YCbCr_To_709YCbCr;
    if (GetColorRange(inDest) == kColorRange_Limited)
        return k709YCbCr_To_601YCbCr;
    return kZeroMatrix;
}

// The conversion without a record: linear light by the 2.4 power law, the pair's matrix, and the
// change of scale between the two depths.
KR_FUNC float4 BuiltInConvert(float4 inPixel, ConversionPixelFormat inSrc, ConversionPixelFormat inDest)
{
    float4 pixel = inPixel;
    if (IsGammaLinear(inSrc) && !IsGammaLinear(inDest))
        pixel = ConvertFromRGBLinear(pixel);
    const bool depthsDiffer = GetChannelBitDepth(inSrc) != GetChannelBitDepth(inDest);
    if (GetColorSpace(inSrc) != GetColorSpace(inDest) || GetColorCoding(inSrc) != GetColorCoding(inDest) ||
        IsYCbCr(inSrc) != IsYCbCr(inDest)) {
        if (GetColorSpace(inSrc) == kColorSpace_RGB && IsFloatStorage(inSrc) && IsYCbCr(inDest))
            pixel = ClampRGBInputBeforeConvertToYCbCr(pixel, inDest);
        pixel = ColorSpaceConvert(pixel, ColorSpaceConvertMatrix(inSrc, inDest));
        if (depthsDiffer) {
            // The matrices convert the colour between float and 8-bit scales themselves.
            pixel.x = pixel.x * DepthScaleValue(inSrc, inDest);
            const bool eightBitSide =
                GetChannelBitDepth(inSrc) == kChannelBitDepth_8 || GetChannelBitDepth(inDest) == kChannelBitDepth_8;
            if (!eightBitSide && IsFloatStorage(inDest))
                pixel = ScaleColor(pixel, 1.0f / CodeScaleFrom8Bit(inSrc));
            else if (!eightBitSide && IsFloatStorage(inSrc))
                pixel = ScaleColor(pixel, CodeScaleFrom8Bit(inDest));
        }
    } else if (depthsDiffer) {
        pixel = MultiplyComponents(pixel, DepthScaleValue(inSrc, inDest));
    }
    if (IsGammaLinear(inDest) && !IsGammaLinear(inSrc))
        pixel = ConvertToRGBLinear(pixel);
    return pixel;
}

// One pixel from the source's storage values and component order to the destination's.
KR_FUNC float4 ConvertPixel_444_To_444(float4 inPixel, ConversionPixelFormat inSrc, ConversionPixelFormat inDest,
                                       KR_GLOBAL_PTR(float) inColorConvertParams)
{
    float4 pixel = GetEndian(inSrc) == kEndian_Little ? SwapComponentOrder(inPixel) : inPixel;
    BoolType offsets = kBoolType_True;
    if (IsYCbCr(inSrc) && !IsYCbCr(inDest)) {
        pixel = SubtractAYCbCrOffset(pixel, inSrc);
        offsets = kBoolType_False;
    }
    const uint srcAlpha = GetAlphaChannel(inSrc);
    if (srcAlpha == kAlphaChannel_Premultiplied)
        pixel = UnpremultiplyComponents(pixel, inSrc, offsets);
    else if (srcAlpha != kAlphaChannel_Straight)
        pixel = OpaqueComponents(pixel, inSrc);
    if (IsColorParamsValid(inColorConvertParams, kColorParams_Valid))
        pixel = ModelToModelConvert(pixel, inSrc, inDest, ReadColorRecord(inColorConvertParams, 0), offsets);
    else
        pixel = BuiltInConvert(pixel, inSrc, inDest);
    if (IsYCbCr(inDest) && !IsYCbCr(inSrc))
        pixel = AddAYCbCrOffset(pixel, inDest);
    const uint destAlpha = GetAlphaChannel(inDest);
    if (destAlpha == kAlphaChannel_Premultiplied) {
        pixel = PremultiplyComponents(pixel, inDest);
    } else if (destAlpha != kAlphaChannel_Straight) {
        // Over black: straight colour is premultiplied before the alpha is dropped.
        if (srcAlpha == kAlphaChannel_Straight)
            pixel = PremultiplyComponents(pixel, inDest);
        pixel = OpaqueComponents(pixel, inDest);
    }
    if (GetEndian(inDest) == kEndian_Little)
        pixel = SwapComponentOrder(pixel);
    // The writers truncate, which with the half added rounds to nearest.
    if (!IsFloatStorage(inDest))
        pixel = ClampComponents(AddComponents(pixel, 0.5f), 0.0f, MaxDepthValue(inDest));
    return pixel;
}

// ---- 4:4:4 storage ----

KR_FUNC float4 UIntToFloat4(uint4 inValue)
{
    return make_float4((float)inValue.x, (float)inValue.y, (float)inValue.z, (float)inValue.w);
}

KR_FUNC uint4 Float4ToUInt(float4 inValue)
{
    return make_uint4((uint)inValue.x, (uint)inValue.y, (uint)inValue.z, (uint)inValue.w);
}

KR_FUNC uint ReadWordIndex(KR_GLOBAL_PTR(int) inBuffer, int inIndex)
{
    const uint4 bytes = ReadUChar4Index(inBuffer, inIndex);
    return bytes.x | (bytes.y << 8) | (bytes.z << 16) | (bytes.w << 24);
}

KR_FUNC void WriteWordIndex(KR_GLOBAL_PTR(int) outBuffer, int inIndex, uint inWord)
{
    WriteUChar4Index(outBuffer, inIndex,
                     make_uint4(inWord & 0xFFu, (inWord >> 8) & 0xFFu, (inWord >> 16) & 0xFFu, inWord >> 24));
}

KR_FUNC float4 ReadPixelFormat_444(KR_GLOBAL_PTR(float4) inSrc, int inSrcPitch, ConversionPixelFormat inSrcFormat,
                                   DevicePixelFormat inSrcDeviceFormat, int inX, int inY)
{
    const int index = PixelIndex(inSrcPitch, inX, inY);
    const uint depth = GetChannelBitDepth(inSrcFormat);
    if (depth == kChannelBitDepth_8) {
        const uint4 bytes = ReadUChar4Index(KR_AS_BUFFER(int, inSrc), index);
        return UIntToFloat4(bytes);
    }
    if (depth == kChannelBitDepth_10) {
        const uint word = ReadWordIndex(KR_AS_BUFFER(int, inSrc), index);
        return make_float4((float)((word >> 2) & 0x3FFu), (float)((word >> 12) & 0x3FFu), (float)(word >> 22), 1023.0f);
    }
    if (depth == kChannelBitDepth_15 || depth == kChannelBitDepth_16) {
        const uint4 words = ReadUShort4Index(KR_AS_BUFFER(int, inSrc), index);
        return UIntToFloat4(words);
    }
    return ReadPixelIndex(inSrc, inSrcDeviceFormat, index);
}

// Integer components arrive clamped to the format's range (ConvertPixel_444_To_444 does it).
KR_FUNC void WritePixelFormat_444(float4 inPixel, KR_GLOBAL_PTR(float4) outDest, int inDestPitch,
                                  ConversionPixelFormat inDestFormat, DevicePixelFormat inDestDeviceFormat, int inX,
                                  int inY)
{
    const int index = PixelIndex(inDestPitch, inX, inY);
    const uint depth = GetChannelBitDepth(inDestFormat);
    const uint4 codes = Float4ToUInt(inPixel);
    if (depth == kChannelBitDepth_8)
        WriteUChar4Index(KR_AS_BUFFER(int, outDest), index, codes);
    else if (depth == kChannelBitDepth_10)
        WriteWordIndex(KR_AS_BUFFER(int, outDest), index, (codes.x << 2) + (codes.y << 12) + (codes.z << 22));
    else if (depth == kChannelBitDepth_15)
        WriteUShort4Index(KR_AS_BUFFER(int, outDest), index, codes);
    else
        WritePixelIndex(inPixel, outDest, inDestDeviceFormat, index);
}
