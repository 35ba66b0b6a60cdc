#pragma once
// Floating-point helpers under the names the kernels use on every language. Divisions, square roots,
// sines and logarithms are the fast native forms; exp and atan2 keep full precision.

#include <Tamsel/KernelSupport/KernelCore.h>

#if defined(KR_DIALECT_OPENCL)
#define fdividef(x, y) native_divide((x), (y))
#define fabsf(x) fabs(x)
#define rsqrtf(x) native_rsqrt(x)
#define sqrtf(x) native_sqrt(x)
#define cosf(x) native_cos(x)
#define sinf(x) native_sin(x)
#define atan2f(y, x) atan2((y), (x))
#define logf(x) native_log(x)
#define log10f(x) native_log10(x)
#define expf(x) exp(x)
#elif defined(KR_DIALECT_HLSL)
#define fdividef(x, y) ((x) / (y))
#define fabsf(x) abs(x)
#define rsqrtf(x) rsqrt(x)
#define sqrtf(x) sqrt(x)
#define cosf(x) cos(x)
#define sinf(x) sin(x)
#define atan2f(y, x) atan2((y), (x))
#define logf(x) log(x)
#define log10f(x) log10(x)
#define expf(x) exp(x)
#endif

KR_CONSTANT float kFloatTolerance = 0.000008f;

KR_FUNC float LERP(float inA, float inB, float inS) { return inA + inS * (inB - inA); }

KR_FUNC bool fIsEqual(float inA, float inB) { return fabsf(inA - inB) < kFloatTolerance; }

KR_FUNC bool fIsNotEqual(float inA, float inB) { return !fIsEqual(inA, inB); }

KR_FUNC bool fIsLessThanOrEqual(float inA, float inB) { return (inA - kFloatTolerance) <= inB; }

KR_FUNC bool fIsGreaterThanOrEqual(float inA, float inB) { return (inA + kFloatTolerance) >= inB; }

// log2 of a positive normal float: the exponent plus log2 of the mantissa taken to [sqrt(1/2), sqrt(2)),
// from the series of atanh ((m - 1) / (m + 1)); about 1e-7 absolute.
KR_FUNC float KrLog2Positive(float inValue)
{
    const uint bits = AsUInt(inValue);
    int exponent = (int)(bits >> 23) - 127;
    float mantissa = AsFloat((bits & 0x7FFFFFu) | 0x3F800000u);
    if (mantissa > 1.41421356f) {
        mantissa *= 0.5f;
        exponent += 1;
    }
    const float t = (mantissa - 1.0f) / (mantissa + 1.0f);
    const float t2 = t * t;
    const float series = t * (2.0f + t2 * (0.666666667f + t2 * (0.4f + t2 * (0.285714286f + t2 * 0.222222222f))));
    return (float)exponent + series * 1.44269504f;
}

// 2^x from the nearest integer and a polynomial of the rest in [-1/2, 1/2]; 0 below the normal range and
// infinity above it.
KR_FUNC float KrExp2(float inValue)
{
    if (inValue < -126.0f)
        return 0.0f;
    if (inValue >= 128.0f)
        return AsFloat(0x7F800000u);
    const float whole = floor(inValue + 0.5f);
    const float f = (inValue - whole) * 0.693147181f;
    const float series =
        1.0f +
        f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    const float scale = AsFloat((uint)((int)min(whole, 127.0f) + 127) << 23);
    return series * scale * (whole > 127.0f ? 2.0f : 1.0f); // 2^128 is not a float, 2^127 * 2 may be
}

// x^p for x >= 0 and -((-x)^p) for x < 0. Zero and subnormal magnitudes count as zero; an infinite or NaN
// x gives what the power of C gives.
KR_FUNC float Power(float inValue, float inExponent)
{
    const float magnitude = fabsf(inValue);
    float result;
    if (!(magnitude >= 1.17549435e-38f)) {
        result = inExponent > 0.0f ? 0.0f : (inExponent == 0.0f ? 1.0f : AsFloat(0x7F800000u));
        result = magnitude == magnitude ? result : magnitude;
    } else if (magnitude > 3.40282347e38f) {
        result = inExponent > 0.0f ? magnitude : (inExponent == 0.0f ? 1.0f : 0.0f);
    } else {
        result = KrExp2(inExponent * KrLog2Positive(magnitude));
    }
    return inValue < 0.0f ? -result : result;
}
