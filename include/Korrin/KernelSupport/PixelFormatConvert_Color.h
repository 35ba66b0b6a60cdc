#pragma once
// The colour-conversion record that the host uploads for every conversion (KR::ColorConvertParams, 488
// bytes, every member 4 bytes wide, little endian, no padding), its enumerations, and its accessors. A
// kernel receives the record as a buffer of 32-bit words and reads it through the accessors below, by the
// word offsets of its members; a conversion by the record reads the members it uses once, into registers
// (ColorRecord, ColorSpaceConvert.h).

#include <Korrin/KernelSupport/KernelMemory.h>
#include <Korrin/KernelSupport/PixelFormatConvert_Types.h>

KR_NAMED_VALUE(kColorType_YCC, 0)
KR_NAMED_VALUE(kColorType_RGB, 1)
KR_NAMED_VALUE(kVideoRange_Narrow, 0)
KR_NAMED_VALUE(kVideoRange_Full, 1)
KR_NAMED_VALUE(kConverterValid_Valid, 1)
KR_NAMED_VALUE(kConverterValid_Invalid, 2)
KR_NAMED_VALUE(kBoolType_False, 0)
KR_NAMED_VALUE(kBoolType_True, 1)
KR_NAMED_VALUE(kVideoColorimetry_DisplayReferred, 0)
KR_NAMED_VALUE(kVideoColorimetry_SceneReferred, 1)
KR_NAMED_VALUE(kVideoColorimetry_SceneDisplayReferred, 2)
KR_NAMED_VALUE(kColorConverterType_ICCToICC, 0)
KR_NAMED_VALUE(kColorConverterType_ICCToModel, 1)
KR_NAMED_VALUE(kColorConverterType_ModelToICC, 2)
KR_NAMED_VALUE(kColorConverterType_ModelToModel, 3)
KR_NAMED_VALUE(kEncodingBitDepth_8u, 8)
KR_NAMED_VALUE(kEncodingBitDepth_10u, 10)
KR_NAMED_VALUE(kEncodingBitDepth_12u, 12)
KR_NAMED_VALUE(kEncodingBitDepth_15u, 15)
KR_NAMED_VALUE(kEncodingBitDepth_16u, 16)
KR_NAMED_VALUE(kEncodingBitDepth_32f, 32)
// Code points of ITU-T H.273 below 1000.
KR_NAMED_VALUE(kColorPrimaries_Reserved1, 0)
KR_NAMED_VALUE(kColorPrimaries_BT709, 1)
KR_NAMED_VALUE(kColorPrimaries_Unspecified, 2)
KR_NAMED_VALUE(kColorPrimaries_Reserved2, 3)
KR_NAMED_VALUE(kColorPrimaries_BT470M, 4)
KR_NAMED_VALUE(kColorPrimaries_BT601_625, 5)
KR_NAMED_VALUE(kColorPrimaries_BT601_525, 6)
KR_NAMED_VALUE(kColorPrimaries_SMPTE_240M, 7)
KR_NAMED_VALUE(kColorPrimaries_GenericFilm, 8)
KR_NAMED_VALUE(kColorPrimaries_BT2020, 9)
KR_NAMED_VALUE(kColorPrimaries_BT2100, 9)
KR_NAMED_VALUE(kColorPrimaries_SMPTE_ST428_1, 10)
KR_NAMED_VALUE(kColorPrimaries_XYZ, 10)
KR_NAMED_VALUE(kColorPrimaries_SMPTE_RP431, 11)
KR_NAMED_VALUE(kColorPrimaries_P3D65, 12)
KR_NAMED_VALUE(kColorPrimaries_EBU3213, 22)
KR_NAMED_VALUE(kColorPrimaries_ACES_AP0, 1000)
KR_NAMED_VALUE(kColorPrimaries_Sony_SGamut, 1010)
KR_NAMED_VALUE(kColorPrimaries_Sony_SGamut3, 1011)
KR_NAMED_VALUE(kColorPrimaries_Sony_SGamut3Cine, 1012)
KR_NAMED_VALUE(kColorPrimaries_Panasonic_VGamut, 1020)
KR_NAMED_VALUE(kColorPrimaries_Canon_CGamut, 1030)
KR_NAMED_VALUE(kMatrixEquations_Identity, 0)
KR_NAMED_VALUE(kMatrixEquations_BT709, 1)
KR_NAMED_VALUE(kMatrixEquations_Unspecified, 2)
KR_NAMED_VALUE(kMatrixEquations_Reserved, 3)
KR_NAMED_VALUE(kMatrixEquations_FCCTitle47, 4)
KR_NAMED_VALUE(kMatrixEquations_BT601_625, 5)
KR_NAMED_VALUE(kMatrixEquations_BT601_525, 6)
KR_NAMED_VALUE(kMatrixEquations_SMPTE_240M, 7)
KR_NAMED_VALUE(kMatrixEquations_YCgCo, 8)
KR_NAMED_VALUE(kMatrixEquations_BT2020NCL, 9)
KR_NAMED_VALUE(kMatrixEquations_BT2020CL, 10)
KR_NAMED_VALUE(kMatrixEquations_SMPTE_ST2085, 11)
KR_NAMED_VALUE(kMatrixEquations_ChromaticityDerivedNCL, 12)
KR_NAMED_VALUE(kMatrixEquations_ChromaticityDerivedCL, 13)
KR_NAMED_VALUE(kMatrixEquations_BT2100ICtCp, 14)

typedef uint BoolType;

// Word offsets. A direction (LinearConversionParams, 51 words): two 16-float matrices of which the first
// nine are read, row-major; the scale factors and offsets of integer codes; the tagged colour space.
KR_NAMED_VALUE(kLinearParams_ConversionMat, 0)
KR_NAMED_VALUE(kLinearParams_LMSRGBMat, 16)
KR_NAMED_VALUE(kLinearParams_ScaleFactors, 32)
KR_NAMED_VALUE(kLinearParams_Offsets, 35)
KR_NAMED_VALUE(kLinearParams_Linearize, 38)
KR_NAMED_VALUE(kLinearParams_TransferCharacteristic, 40)
KR_NAMED_VALUE(kLinearParams_VideoColorimetry, 45)
KR_NAMED_VALUE(kLinearParams_Valid, 46)
KR_NAMED_VALUE(kLinearParams_Gamma, 47)
KR_NAMED_VALUE(kLinearParams_ConvertToOppositeLinearityPQ, 48)
KR_NAMED_VALUE(kLinearParams_ConvertToOppositeLinearityHLG, 49)
KR_NAMED_VALUE(kLinearParams_ConvertToOppositeLinearityRequired, 50)
// The record (122 words): the RGB to RGB matrix between the two directions, each direction with its flag.
KR_NAMED_VALUE(kColorParams_RGBToRGBGraphicsWhiteScaledMat, 0)
KR_NAMED_VALUE(kColorParams_ConversionToRGBLinearReqd, 16)
KR_NAMED_VALUE(kColorParams_ConvertToRGBLinearParams, 17)
KR_NAMED_VALUE(kColorParams_ConversionFromRGBLinearReqd, 68)
KR_NAMED_VALUE(kColorParams_ConvertFromRGBLinearParams, 69)
KR_NAMED_VALUE(kColorParams_ConverterType, 120)
KR_NAMED_VALUE(kColorParams_Valid, 121)

KR_FUNC float ReadColorParamsFloat(KR_GLOBAL_PTR(float) inColorConvertParams, int inWord)
{
    return ReadFloat(inColorConvertParams, inWord, false);
}

// Integers are read as whole words of an integer buffer, never through a float, whose small values a
// device may flush.
KR_FUNC uint ReadColorParamsUInt(KR_GLOBAL_PTR(float) inColorConvertParams, int inWord)
{
    return (uint)KR_AS_BUFFER(int, inColorConvertParams)[inWord];
}

KR_FUNC bool IsColorParamsTrue(KR_GLOBAL_PTR(float) inColorConvertParams, int inWord)
{
    return ReadColorParamsUInt(inColorConvertParams, inWord) == kBoolType_True;
}

// kConverterValid_Valid in the record's mValid (kColorParams_Valid) selects the conversion the record
// describes; any other value the built-in one. (glslang's HLSL front end reads freed memory compiling a
// function whose only parameter is a buffer, so every accessor takes the word it reads.)
KR_FUNC bool IsColorParamsValid(KR_GLOBAL_PTR(float) inColorConvertParams, int inValidWord)
{
    return ReadColorParamsUInt(inColorConvertParams, inValidWord) == kConverterValid_Valid;
}

// Three floats from inWord: x, y, z of the result.
KR_FUNC float4 ReadColorParamsFloat3(KR_GLOBAL_PTR(float) inColorConvertParams, int inWord)
{
    const float x = ReadColorParamsFloat(inColorConvertParams, inWord);
    const float y = ReadColorParamsFloat(inColorConvertParams, inWord + 1);
    const float z = ReadColorParamsFloat(inColorConvertParams, inWord + 2);
    return make_float4(x, y, z, 0.0f);
}

#if defined(KR_DIALECT_CUDA) && !defined(KR_DIALECT_CUDA_CPU)
// The record's home in a CUDA module (122 words), which the host fills under this name and passes as the
// kernels' buffer; the processor build reads it through that buffer and needs no definition of its own.
__device__ unsigned int inColorConvertParams[122];
#endif
