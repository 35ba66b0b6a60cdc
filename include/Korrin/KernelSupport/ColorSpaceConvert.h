#pragma once
// Colour-space conversion: the matrices between R'G'B' and Y'PbPr or Y'CbCr, the Y'CbCr offsets, and the
// transfer functions with their dispatchers.
//
// Every function takes a float4 in working order: x is alpha, y, z, w the colour components (R, G, B, or
// Y, Cb, Cr). Alpha passes every function unchanged. BGRA and VUYA pixels are brought to working order by
// SwapComponentOrder and back by a second call. A matrix row i makes output component i.
//
// Matrix families: ...YPbPr are the analog matrices (Y in [0, 1], Pb and Pr in [-0.5, 0.5]);
// kRGB32f_To_...YCbCr take R'G'B' in [0, 1] to 8-bit code values without offset (Y 0 to 219, chroma -112
// to 112) and the ..._To_RGB32f inverses divide luma by 219 and chroma by 224; the RGB8u forms take
// R'G'B' in 0 to 255; the FullRange forms have luma 0 to 255 without foot room and chroma centred on 128.
//
// The two stages at the end drive a conversion from the host's ColorConvertParams record: the source
// direction into linear light in the working RGB space, and the destination direction out of it.

#include <Korrin/KernelSupport/KernelCore.h>
#include <Korrin/KernelSupport/PixelFormatConvert_Color.h>
#include <Korrin/KernelSupport/PixelFormatConvert_Types.h>
#include <Tamsel/KernelSupport/FloatingPoint.h>
#include <Tamsel/KernelSupport/KernelMemory.h>

typedef struct KR_ALIGN16 Float3x3_ {
    float m00;
    float m01;
    float m02;
    float m10;
    float m11;
    float m12;
    float m20;
    float m21;
    float m22;
} Float3x3;

typedef struct KR_ALIGN16 Float3_ {
    float m0;
    float m1;
    float m2;
} Float3;

// clang-format off
KR_CONSTANT Float3x3 kRGB32f_To_601YPbPr = {
    0.299f, 0.587f, 0.114f,
    -0.168736f, -0.331264f, 0.5f,
    0.5f, -0.418688f, -0.081312f};
KR_CONSTANT Float3x3 k601YPbPr_To_RGB32f = {
    1.0f, 0.0f, 1.402f,
    1.0f, -0.344136f, -0.714136f,
    1.0f, 1.772f, 0.0f};
KR_CONSTANT Float3x3 kRGB32f_To_601YCbCr = {
    65.481f, 128.553f, 24.966f,
    -37.797f, -74.203f, 112.0f,
    112.0f, -93.786f, -18.214f};
// -0.00153396 is the value in use (0.344136 / 224 would be -0.00153632).
KR_CONSTANT Float3x3 k601YCbCr_To_RGB32f = {
    0.00456621f, 0.0f, 0.00625893f,
    0.00456621f, -0.00153396f, -0.00318811f,
    0.00456621f, 0.00791071f, 0.0f};
KR_CONSTANT Float3x3 kRGB8u_To_601YCbCr = {
    65.738f / 256.0f, 129.057f / 256.0f, 25.064f / 256.0f,
    -37.945f / 256.0f, -74.494f / 256.0f, 112.439f / 256.0f,
    112.439f / 256.0f, -94.154f / 256.0f, -18.285f / 256.0f};
KR_CONSTANT Float3x3 k601YCbCr_To_RGB8u = {
    298.082f / 256.0f, 0.0f, 408.583f / 256.0f,
    298.082f / 256.0f, -100.291f / 256.0f, -208.120f / 256.0f,
    298.082f / 256.0f, 516.411f / 256.0f, 0.0f};
// Luma unscaled, chroma rows scaled by 255 / 256.
KR_CONSTANT Float3x3 kRGB8u_To_601YCbCrFullRange = {
    76.544f / 256.0f, 150.272f / 256.0f, 29.184f / 256.0f,
    -43.027f / 256.0f, -84.471f / 256.0f, 127.498f / 256.0f,
    127.498f / 256.0f, -106.764f / 256.0f, -20.734f / 256.0f};
KR_CONSTANT Float3x3 k601YCbCrFullRange_To_RGB8u = {
    1.0f, 0.0f, 357.510f / 256.0f,
    1.0f, -87.755f / 256.0f, -182.105f / 256.0f,
    1.0f, 451.860f / 256.0f, 0.0f};
// Luma scaled by 255, chroma by 254; the inverse divides luma by 255 and chroma by 256.
KR_CONSTANT Float3x3 kRGB32f_To_601YCbCrFullRange = {
    76.245f, 149.685f, 29.07f,
    -42.859f, -84.141f, 127.0f,
    127.0f, -106.347f, -20.653f};
KR_CONSTANT Float3x3 k601YCbCrFullRange_To_RGB32f = {
    1.0f / 255.0f, 0.0f, 357.510f / 65280.0f,
    1.0f / 255.0f, -87.755f / 65280.0f, -182.105f / 65280.0f,
    1.0f / 255.0f, 451.860f / 65280.0f, 0.0f};
KR_CONSTANT Float3x3 kRGB32f_To_709YPbPr = {
    0.2126f, 0.7152f, 0.0722f,
    -0.114572f, -0.385428f, 0.5f,
    0.5f, -0.454153f, -0.045847f};
KR_CONSTANT Float3x3 k709YPbPr_To_RGB32f = {
    1.0f, 0.0f, 1.5748f,
    1.0f, -0.187324f, -0.468124f,
    1.0f, 1.8556f, 0.0f};
KR_CONSTANT Float3x3 kRGB32f_To_709YCbCr = {
    46.559f, 156.629f, 15.812f,
    -25.664f, -86.336f, 112.0f,
    112.0f, -101.730f, -10.270f};
KR_CONSTANT Float3x3 k709YCbCr_To_RGB32f = {
    0.00456621f, 0.0f, 0.00703036f,
    0.00456621f, -0.00083627f, -0.00208984f,
    0.00456621f, 0.00828393f, 0.0f};
// There is no full-range forward matrix for 709, and no full-range 8-bit pair.
KR_CONSTANT Float3x3 k709YCbCrFullRange_To_RGB32f = {
    0.00392157f, 0.0f, 0.00615157f,
    0.00392157f, -0.00073174f, -0.00182861f,
    0.00392157f, 0.00724844f, 0.0f};
KR_CONSTANT Float3x3 kRGB8u_To_709YCbCr = {
    46.742f / 256.0f, 157.243f / 256.0f, 15.874f / 256.0f,
    -25.765f / 256.0f, -86.674f / 256.0f, 112.439f / 256.0f,
    112.439f / 256.0f, -102.129f / 256.0f, -10.310f / 256.0f};
KR_CONSTANT Float3x3 k709YCbCr_To_RGB8u = {
    298.082f / 256.0f, 0.0f, 458.942f / 256.0f,
    298.082f / 256.0f, -54.592f / 256.0f, -136.425f / 256.0f,
    298.082f / 256.0f, 540.775f / 256.0f, 0.0f};
KR_CONSTANT Float3x3 k709YCbCr_To_601YCbCr = {
    1.0f, 0.099312f, 0.191700f,
    0.0f, 0.989854f, -0.110653f,
    0.0f, -0.072453f, 0.983398f};
KR_CONSTANT Float3x3 k601YCbCr_To_709YCbCr = {
    1.0f, -0.115550f, -0.207938f,
    0.0f, 1.018640f, 0.114618f,
    0.0f, 0.075049f, 1.025327f};
KR_CONSTANT Float3x3 kZeroMatrix = {
    0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f};
// clang-format on

// In 8-bit units; deeper formats scale them by 2^(bits - 8).
KR_CONSTANT Float3 kYCbCrOffset = {16.0f, 128.0f, 128.0f};
KR_CONSTANT Float3 kYCbCrFullRangeOffset = {0.0f, 128.0f, 128.0f};

// BT.2100 PQ: the curve, and the OOTF, which goes from scene light to cd/m2 (its linear segment switches at
// 0.00033608).
KR_CONSTANT float PQ_m1 = 0.1593017578125f;
KR_CONSTANT float PQ_m1Inv = 6.277394636f;
KR_CONSTANT float PQ_m2 = 78.84375f;
KR_CONSTANT float PQ_m2Inv = 0.012683313f;
KR_CONSTANT float PQ_c1 = 0.8359375f;
KR_CONSTANT float PQ_c2 = 18.8515625f;
KR_CONSTANT float PQ_c3 = 18.6875f;
KR_CONSTANT float Gamma1886 = 2.4f;
KR_CONSTANT float PQ_Lpeak = 10000.0f;
KR_CONSTANT float PQ_a = 1.099f;
KR_CONSTANT float PQ_b = 59.520834f;
KR_CONSTANT float PQ_c = 0.00033608f;
KR_CONSTANT float PQ_s = 267.84f;
KR_CONSTANT float PQ_g = 0.45f;
KR_CONSTANT float scaleFD = 100.0f;

// BT.2100 HLG, with a system gamma of 1.2 and a 1000 cd/m2 display.
KR_CONSTANT float HLG_a = 0.17883277f;
KR_CONSTANT float HLG_b = 0.28466892f;
KR_CONSTANT float HLG_c = 0.55991073f;
KR_CONSTANT float HLG_inva = 5.59181631f;
KR_CONSTANT float HLG_gammaM1 = 0.2f;
KR_CONSTANT float HLG_gammaM1Dgamma = 0.166666667f;
KR_CONSTANT float HLG_YR = 0.2627f;
KR_CONSTANT float HLG_YG = 0.6780f;
KR_CONSTANT float HLG_YB = 0.0593f;
KR_CONSTANT float HLG_Lpeak = 1000.0f;

KR_FUNC float Sign(float inValue) { return inValue < 0.0f ? -1.0f : 1.0f; }

KR_FUNC float4 SwapComponentOrder(float4 inV) { return make_float4(inV.w, inV.z, inV.y, inV.x); }

KR_FUNC float4 ColorSpaceConvert(float4 inPixel, Float3x3 inMatrix)
{
    return make_float4(inPixel.x, inMatrix.m00 * inPixel.y + inMatrix.m01 * inPixel.z + inMatrix.m02 * inPixel.w,
                       inMatrix.m10 * inPixel.y + inMatrix.m11 * inPixel.z + inMatrix.m12 * inPixel.w,
                       inMatrix.m20 * inPixel.y + inMatrix.m21 * inPixel.z + inMatrix.m22 * inPixel.w);
}

// The nine row-major floats from element inFirst of a float buffer (the records store 16 floats a matrix,
// of which the rest are not read).
KR_FUNC float4 MatrixTransform(KR_GLOBAL_PTR(float) inMatrices, int inFirst, float4 inPixel)
{
    Float3x3 rows;
    rows.m00 = ReadFloat(inMatrices, inFirst + 0, false);
    rows.m01 = ReadFloat(inMatrices, inFirst + 1, false);
    rows.m02 = ReadFloat(inMatrices, inFirst + 2, false);
    rows.m10 = ReadFloat(inMatrices, inFirst + 3, false);
    rows.m11 = ReadFloat(inMatrices, inFirst + 4, false);
    rows.m12 = ReadFloat(inMatrices, inFirst + 5, false);
    rows.m20 = ReadFloat(inMatrices, inFirst + 6, false);
    rows.m21 = ReadFloat(inMatrices, inFirst + 7, false);
    rows.m22 = ReadFloat(inMatrices, inFirst + 8, false);
    return ColorSpaceConvert(inPixel, rows);
}

// 10^x; exp keeps full precision.
KR_FUNC float TenToThe(float inExponent) { return expf(inExponent * 2.30258509f); }

// ---- the curves, one colour component at a time ----
// A sign-symmetric curve is evaluated on the magnitude and given the component's sign (0 counts as
// positive); the others take the signed value as it is.

KR_FUNC float PureGammaTFChannel(float inValue, float inGamma) { return Power(inValue, inGamma); }

KR_FUNC float BT2100PQEOTFChannel(float inValue)
{
    const float e = Power(fabsf(inValue), PQ_m2Inv);
    const float ratio = max(fdividef(e - PQ_c1, PQ_c2 - PQ_c3 * e), 0.0f);
    return Sign(inValue) * Power(ratio, PQ_m1Inv) * PQ_Lpeak;
}

KR_FUNC float BT2100PQIEOTFChannel(float inValue)
{
    const float y = Power(fabsf(inValue) / PQ_Lpeak, PQ_m1);
    return Sign(inValue) * Power(fdividef(PQ_c2 * y + PQ_c1, PQ_c3 * y + 1.0f), PQ_m2);
}

KR_FUNC float BT2100PQOOTFChannel(float inValue)
{
    const float a = fabsf(inValue);
    const float e = a > PQ_c ? PQ_a * Power(PQ_b * a, PQ_g) - 0.099f : PQ_s * a;
    return Sign(inValue) * Power(e, Gamma1886) * scaleFD;
}

KR_FUNC float BT2100PQIOOTFChannel(float inValue)
{
    const float e = Power(fabsf(inValue) / scaleFD, 1.0f / Gamma1886);
    const float a = e > PQ_s * PQ_c ? Power((e + 0.099f) / PQ_a, 1.0f / PQ_g) / PQ_b : e / PQ_s;
    return Sign(inValue) * a;
}

KR_FUNC float BT2100PQOETFChannel(float inValue) { return BT2100PQIEOTFChannel(BT2100PQOOTFChannel(inValue)); }

KR_FUNC float BT2100PQIOETFChannel(float inValue) { return BT2100PQIOOTFChannel(BT2100PQEOTFChannel(inValue)); }

KR_FUNC float BT2100HLGOETFChannel(float inValue)
{
    const float a = fabsf(inValue);
    const float e = a < 0.0833333333f ? sqrtf(3.0f * a) : HLG_a * logf(12.0f * a - HLG_b) + HLG_c;
    return Sign(inValue) * e;
}

KR_FUNC float BT2100HLGIOETFChannel(float inValue)
{
    const float a = fabsf(inValue);
    const float e = a < 0.5f ? a * a * 0.3333333333f : (expf((a - HLG_c) * HLG_inva) + HLG_b) / 12.0f;
    return Sign(inValue) * e;
}

KR_FUNC float SonySlog2OETFChannel(float inValue)
{
    return Sign(inValue) * (0.432699f * log10f(fabsf(inValue) + 0.037584f) + 0.646596f);
}

KR_FUNC float SonySlog2IOETFChannel(float inValue)
{
    return Sign(inValue) * (TenToThe((fabsf(inValue) - 0.646596f) / 0.432699f) - 0.037584f);
}

KR_FUNC float SonySLog3OETFChannel(float inValue)
{
    if (inValue < 0.01125f)
        return (inValue * 6774.24841714666667f + 95.0f) / 1023.0f;
    return (log10f((inValue + 0.01f) / 0.19f) * 261.5f + 420.0f) / 1023.0f;
}

KR_FUNC float SonySLog3IOETFChannel(float inValue)
{
    const float code = 1023.0f * inValue;
    if (code > 171.2102946929f)
        return 0.19f * TenToThe((code - 420.0f) / 261.5f) - 0.01f;
    return 0.01125f * (code - 95.0f) / 76.2102946929f;
}

KR_FUNC float SmpteST428EOTFChannel(float inValue) { return (52.37f / 48.0f) * Power(inValue, 2.6f); }

KR_FUNC float SmpteST428IEOTFChannel(float inValue) { return Power((48.0f / 52.37f) * inValue, 1.0f / 2.6f); }

KR_FUNC float SrgbEOTFChannel(float inValue, float inGamma)
{
    const float a = fabsf(inValue);
    return Sign(inValue) * (a >= 0.04045f ? Power((a + 0.055f) / 1.055f, inGamma) : a / 12.92f);
}

KR_FUNC float SrgbIEOTFChannel(float inValue, float inGamma)
{
    const float a = fabsf(inValue);
    return Sign(inValue) * (a <= 0.0031308f ? 12.92f * a : 1.055f * Power(a, fdividef(1.0f, inGamma)) - 0.055f);
}

// The offset is added after the sign.
KR_FUNC float CanonCLog2OETFChannel(float inValue)
{
    return Sign(inValue) * 0.241361f * log10f(1.0f + 96.7771f * fabsf(inValue)) + 0.0928641f;
}

KR_FUNC float CanonCLog2IOETFChannel(float inValue)
{
    if (inValue < 0.0928641f)
        return -(TenToThe(-(inValue - 0.0928641f) / 0.241361f) - 1.0f) / 96.7771f;
    return (TenToThe((inValue - 0.0928641f) / 0.241361f) - 1.0f) / 96.7771f;
}

KR_FUNC float CanonCLog3OETFChannel(float inValue)
{
    if (inValue < -0.0126f)
        return -0.367268f * log10f(1.0f - 16.6481f * inValue) + 0.127839f;
    if (inValue <= 0.0126f)
        return 2.19498f * inValue + 0.125122f;
    return 0.367268f * log10f(1.0f + 16.6481f * inValue) + 0.122405f;
}

KR_FUNC float CanonCLog3IOETFChannel(float inValue)
{
    if (inValue <= 0.097465252f)
        return -(TenToThe(-(inValue - 0.127839f) / 0.367268f) - 1.0f) / 16.6481f;
    if (inValue <= 0.15277875f)
        return (inValue - 0.125122f) / 2.19498f;
    return (TenToThe((inValue - 0.122405f) / 0.367268f) - 1.0f) / 16.6481f;
}

KR_FUNC float PanasonicVLogOETFChannel(float inValue)
{
    if (inValue < 0.01f)
        return 5.6f * inValue + 0.125f;
    return 0.241514f * log10f(inValue + 0.00873f) + 0.598206f;
}

KR_FUNC float PanasonicVLogIOETFChannel(float inValue)
{
    if (inValue < 0.181f)
        return (inValue - 0.125f) / 5.6f;
    return TenToThe((inValue - 0.598206f) / 0.241514f) - 0.00873f;
}

// ---- the curves on a pixel ----

// The curves of one component each: Name (float4) applies NameChannel to y, z and w; the curves of the
// second list also take an exponent.
// clang-format off
#define KR_COMPONENT_CURVES(X) \
    X(BT2100PQEOTF)            \
    X(BT2100PQIEOTF)           \
    X(BT2100PQOOTF)            \
    X(BT2100PQIOOTF)           \
    X(BT2100PQOETF)            \
    X(BT2100PQIOETF)           \
    X(BT2100HLGOETF)           \
    X(BT2100HLGIOETF)          \
    X(SonySlog2OETF)           \
    X(SonySlog2IOETF)          \
    X(SonySLog3OETF)           \
    X(SonySLog3IOETF)          \
    X(SmpteST428EOTF)          \
    X(SmpteST428IEOTF)         \
    X(CanonCLog2OETF)          \
    X(CanonCLog2IOETF)         \
    X(CanonCLog3OETF)          \
    X(CanonCLog3IOETF)         \
    X(PanasonicVLogOETF)       \
    X(PanasonicVLogIOETF)
#define KR_GAMMA_CURVES(X) \
    X(PureGammaTF)         \
    X(SrgbEOTF)            \
    X(SrgbIEOTF)
// clang-format on

#define KR_COMPONENT_CURVE(Name)                                                                                       \
    KR_FUNC float4 Name(float4 inPixel)                                                                                \
    {                                                                                                                  \
        return make_float4(inPixel.x, Name##Channel(inPixel.y), Name##Channel(inPixel.z), Name##Channel(inPixel.w));   \
    }
#define KR_GAMMA_CURVE(Name)                                                                                           \
    KR_FUNC float4 Name(float4 inPixel, float inGamma)                                                                 \
    {                                                                                                                  \
        return make_float4(inPixel.x, Name##Channel(inPixel.y, inGamma), Name##Channel(inPixel.z, inGamma),            \
                           Name##Channel(inPixel.w, inGamma));                                                         \
    }

KR_COMPONENT_CURVES(KR_COMPONENT_CURVE)
KR_GAMMA_CURVES(KR_GAMMA_CURVE)

// HLG display light from scene light: every component scaled by the luminance^0.2, on a 1000 cd/m2 peak.
// The luminance is held at 1e-13 or more, so black stays black without a division by zero.
KR_FUNC float HLGLuminance(float4 inPixel)
{
    return max(fabsf(HLG_YR * inPixel.y + HLG_YG * inPixel.z + HLG_YB * inPixel.w), 1e-13f);
}

KR_FUNC float4 BT2100HLGOOTF(float4 inPixel)
{
    const float scale = Power(HLGLuminance(inPixel), HLG_gammaM1) * HLG_Lpeak;
    return make_float4(inPixel.x, inPixel.y * scale, inPixel.z * scale, inPixel.w * scale);
}

KR_FUNC float4 BT2100HLGIOOTF(float4 inPixel)
{
    const float4 display = make_float4(inPixel.x, inPixel.y / HLG_Lpeak, inPixel.z / HLG_Lpeak, inPixel.w / HLG_Lpeak);
    const float scale = fdividef(1.0f, Power(HLGLuminance(display), HLG_gammaM1Dgamma));
    return make_float4(display.x, display.y * scale, display.z * scale, display.w * scale);
}

KR_FUNC float4 BT2100HLGEOTF(float4 inPixel) { return BT2100HLGOOTF(BT2100HLGIOETF(inPixel)); }

KR_FUNC float4 BT2100HLGIEOTF(float4 inPixel) { return BT2100HLGOETF(BT2100HLGIOOTF(inPixel)); }

// ---- dispatchers: a characteristic without a curve of that kind leaves the pixel unchanged ----

KR_FUNC float4 EOTF(float4 inPixel, TransferCharacteristic inTransferCharacteristic, float inGamma)
{
    if (inTransferCharacteristic == kTransferCharacteristic_PureGamma)
        return PureGammaTF(inPixel, inGamma);
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100PQ)
        return BT2100PQEOTF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100HLG)
        return BT2100HLGEOTF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_ST428_1)
        return SmpteST428EOTF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_IEC61966_2_1)
        return SrgbEOTF(inPixel, inGamma);
    return inPixel;
}

KR_FUNC float4 IEOTF(float4 inPixel, TransferCharacteristic inTransferCharacteristic, float inGamma)
{
    if (inTransferCharacteristic == kTransferCharacteristic_PureGamma)
        return PureGammaTF(inPixel, fdividef(1.0f, inGamma));
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100PQ)
        return BT2100PQIEOTF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100HLG)
        return BT2100HLGIEOTF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_ST428_1)
        return SmpteST428IEOTF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_IEC61966_2_1)
        return SrgbIEOTF(inPixel, inGamma);
    return inPixel;
}

KR_FUNC float4 OETF(float4 inPixel, TransferCharacteristic inTransferCharacteristic, float inGamma)
{
    if (inTransferCharacteristic == kTransferCharacteristic_PureGamma)
        return PureGammaTF(inPixel, fdividef(1.0f, inGamma));
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100PQ)
        return BT2100PQOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100HLG)
        return BT2100HLGOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Sony_SLog2)
        return SonySlog2OETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Sony_SLog3)
        return SonySLog3OETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Panasonic_VLog)
        return PanasonicVLogOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Canon_CLog2)
        return CanonCLog2OETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Canon_CLog3)
        return CanonCLog3OETF(inPixel);
    return inPixel;
}

KR_FUNC float4 IOETF(float4 inPixel, TransferCharacteristic inTransferCharacteristic, float inGamma)
{
    if (inTransferCharacteristic == kTransferCharacteristic_PureGamma)
        return PureGammaTF(inPixel, inGamma);
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100PQ)
        return BT2100PQIOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_BT2100HLG)
        return BT2100HLGIOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Sony_SLog2)
        return SonySlog2IOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Sony_SLog3)
        return SonySLog3IOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Panasonic_VLog)
        return PanasonicVLogIOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Canon_CLog2)
        return CanonCLog2IOETF(inPixel);
    if (inTransferCharacteristic == kTransferCharacteristic_Canon_CLog3)
        return CanonCLog3IOETF(inPixel);
    return inPixel;
}

// ---- the two stages of a conversion by the record ----

// What a conversion reads of one direction of the record, each member once.
typedef struct KR_ALIGN16 ColorDirection_ {
    Float3x3 mConversion;
    Float3x3 mLMSRGB;
    float4 mScale;  // of integer codes, in x, y, z
    float4 mOffset; // likewise
    float mGamma;
    uint mCurve;           // TransferCharacteristic
    bool mDisplayReferred; // the colorimetry
    bool mOpposite;        // light changes between scene and display referred
    bool mOppositePQ;
    bool mOppositeHLG;
} ColorDirection;

// What a conversion reads of the record: the RGB to RGB matrix and the two directions with their flags.
typedef struct KR_ALIGN16 ColorRecord_ {
    Float3x3 mRGBToRGB;
    ColorDirection mSource;
    ColorDirection mDest;
    bool mToLinear;
    bool mFromLinear;
} ColorRecord;

KR_FUNC Float3x3 ReadColorParamsMatrix(KR_GLOBAL_PTR(float) inColorConvertParams, int inFirst)
{
    Float3x3 rows;
    rows.m00 = ReadColorParamsFloat(inColorConvertParams, inFirst + 0);
    rows.m01 = ReadColorParamsFloat(inColorConvertParams, inFirst + 1);
    rows.m02 = ReadColorParamsFloat(inColorConvertParams, inFirst + 2);
    rows.m10 = ReadColorParamsFloat(inColorConvertParams, inFirst + 3);
    rows.m11 = ReadColorParamsFloat(inColorConvertParams, inFirst + 4);
    rows.m12 = ReadColorParamsFloat(inColorConvertParams, inFirst + 5);
    rows.m20 = ReadColorParamsFloat(inColorConvertParams, inFirst + 6);
    rows.m21 = ReadColorParamsFloat(inColorConvertParams, inFirst + 7);
    rows.m22 = ReadColorParamsFloat(inColorConvertParams, inFirst + 8);
    return rows;
}

KR_FUNC ColorDirection ReadColorDirection(KR_GLOBAL_PTR(float) inColorConvertParams, int inDirection)
{
    ColorDirection direction;
    direction.mConversion = ReadColorParamsMatrix(inColorConvertParams, inDirection + kLinearParams_ConversionMat);
    direction.mLMSRGB = ReadColorParamsMatrix(inColorConvertParams, inDirection + kLinearParams_LMSRGBMat);
    direction.mScale = ReadColorParamsFloat3(inColorConvertParams, inDirection + kLinearParams_ScaleFactors);
    direction.mOffset = ReadColorParamsFloat3(inColorConvertParams, inDirection + kLinearParams_Offsets);
    direction.mGamma = ReadColorParamsFloat(inColorConvertParams, inDirection + kLinearParams_Gamma);
    direction.mCurve = ReadColorParamsUInt(inColorConvertParams, inDirection + kLinearParams_TransferCharacteristic);
    direction.mDisplayReferred =
        ReadColorParamsUInt(inColorConvertParams, inDirection + kLinearParams_VideoColorimetry) ==
        kVideoColorimetry_DisplayReferred;
    direction.mOpposite =
        IsColorParamsTrue(inColorConvertParams, inDirection + kLinearParams_ConvertToOppositeLinearityRequired);
    direction.mOppositePQ =
        IsColorParamsTrue(inColorConvertParams, inDirection + kLinearParams_ConvertToOppositeLinearityPQ);
    direction.mOppositeHLG =
        IsColorParamsTrue(inColorConvertParams, inDirection + kLinearParams_ConvertToOppositeLinearityHLG);
    return direction;
}

// The record from its first word (kColorParams_RGBToRGBGraphicsWhiteScaledMat).
KR_FUNC ColorRecord ReadColorRecord(KR_GLOBAL_PTR(float) inColorConvertParams, int inFirst)
{
    ColorRecord record;
    record.mRGBToRGB =
        ReadColorParamsMatrix(inColorConvertParams, inFirst + kColorParams_RGBToRGBGraphicsWhiteScaledMat);
    record.mSource = ReadColorDirection(inColorConvertParams, inFirst + kColorParams_ConvertToRGBLinearParams);
    record.mDest = ReadColorDirection(inColorConvertParams, inFirst + kColorParams_ConvertFromRGBLinearParams);
    record.mToLinear = IsColorParamsTrue(inColorConvertParams, inFirst + kColorParams_ConversionToRGBLinearReqd);
    record.mFromLinear = IsColorParamsTrue(inColorConvertParams, inFirst + kColorParams_ConversionFromRGBLinearReqd);
    return record;
}

// Integer codes scaled (less the offsets the caller still leaves in them), the model matrix to R'G'B',
// the source curve to linear light unless the source is tagged linear, then the linear-light matrix.
KR_FUNC float4 ConvertSourceToRGBLinear(float4 inPixel, ConversionPixelFormat inSrcPixelFormat, ColorDirection inSource,
                                        BoolType inOffsetProcessingNeeded)
{
    float4 pixel = inPixel;
    if (GetChannelStorageType(inSrcPixelFormat) == kChannelStorageType_UnsignedInt) {
        const float4 scale = inSource.mScale;
        float4 offset = inSource.mOffset;
        if (inOffsetProcessingNeeded != kBoolType_True)
            offset = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        pixel = make_float4(pixel.x, scale.x * (pixel.y - offset.x), scale.y * (pixel.z - offset.y),
                            scale.z * (pixel.w - offset.z));
    }
    pixel = ColorSpaceConvert(pixel, inSource.mConversion);
    if (GetColorGamma(inSrcPixelFormat) == kColorGamma_NonLinear) {
        const TransferCharacteristic curve = (TransferCharacteristic)inSource.mCurve;
        if (inSource.mDisplayReferred)
            pixel = EOTF(pixel, curve, inSource.mGamma);
        else
            pixel = IOETF(pixel, curve, inSource.mGamma);
    }
    return ColorSpaceConvert(pixel, inSource.mLMSRGB);
}

// The reverse. Light changes between scene and display referred only when the destination direction asks
// for it (the PQ OOTF, or the HLG inverse OOTF); the curve's direction follows the source's colorimetry.
// Integer destinations get their scale factors but no offsets, which the caller adds.
KR_FUNC float4 ConvertRGBLinearToDestination(float4 inPixel, ConversionPixelFormat inDestPixelFormat,
                                             ColorDirection inDest, bool inSourceDisplayReferred)
{
    const bool nonLinear = GetColorGamma(inDestPixelFormat) == kColorGamma_NonLinear;
    const TransferCharacteristic curve = (TransferCharacteristic)inDest.mCurve;
    const float gamma = inDest.mGamma;
    float4 pixel = inPixel;
    if (inDest.mOpposite) {
        if (inDest.mOppositePQ)
            pixel = BT2100PQOOTF(pixel);
        else if (inDest.mOppositeHLG)
            pixel = BT2100HLGIOOTF(pixel);
        pixel = ColorSpaceConvert(pixel, inDest.mLMSRGB);
        if (nonLinear)
            pixel = inSourceDisplayReferred ? OETF(pixel, curve, gamma) : IEOTF(pixel, curve, gamma);
    } else {
        pixel = ColorSpaceConvert(pixel, inDest.mLMSRGB);
        if (nonLinear)
            pixel = inSourceDisplayReferred ? IEOTF(pixel, curve, gamma) : OETF(pixel, curve, gamma);
    }
    pixel = ColorSpaceConvert(pixel, inDest.mConversion);
    if (GetChannelStorageType(inDestPixelFormat) == kChannelStorageType_UnsignedInt) {
        const float4 scale = inDest.mScale;
        pixel = make_float4(pixel.x, pixel.y * scale.x, pixel.z * scale.y, pixel.w * scale.z);
    }
    return pixel;
}
