#pragma once
// Half-float storage. OpenCL compiles it only where the device supports it: the text keeps the blocks
// between KR_IF_16F and KR_ENDIF_16F as `#if KR_OPENCL_SUPPORTS_16F` ... `#endif`, which the runtime
// decides with its build options. CUDA and HLSL always have it: exact when widening, toward zero when
// narrowing. nvcc converts with the processor's instructions; HLSL, which narrows only to nearest, and
// the CPU build of CUDA modules convert through the bit patterns below, which give the same bits (a NaN
// may come out with another payload).

#include <Tamsel/KernelSupport/KernelCore.h>

#if defined(KR_DIALECT_OPENCL)
#define KR_IF_16F __KR_DIRECTIVE__(if KR_OPENCL_SUPPORTS_16F)
#define KR_ENDIF_16F __KR_DIRECTIVE__(endif)
#else
#define KR_IF_16F
#define KR_ENDIF_16F

#if defined(KR_DIALECT_CUDA) && !defined(KR_DIALECT_CUDA_CPU)
KR_FUNC float KrHalfToFloat(uint inHalf)
{
    float value;
    asm("cvt.f32.f16 %0, %1;" : "=f"(value) : "h"((unsigned short)inHalf));
    return value;
}

KR_FUNC uint KrFloatToHalfTowardZero(float inValue)
{
    unsigned short half;
    asm("cvt.rz.f16.f32 %0, %1;" : "=h"(half) : "f"(inValue));
    return half;
}
#else
KR_FUNC float KrHalfToFloat(uint inHalf)
{
    const uint sign = (inHalf & 0x8000u) << 16;
    const uint exponent = (inHalf >> 10) & 0x1Fu;
    const uint mantissa = inHalf & 0x3FFu;
    if (exponent == 0x1Fu)
        return AsFloat(sign | 0x7F800000u | (mantissa << 13));
    if (exponent == 0u) {
        const float magnitude = (float)mantissa * 5.9604644775390625e-8f; // mantissa * 2^-24, exact
        return sign != 0u ? -magnitude : magnitude;
    }
    return AsFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

KR_FUNC uint KrFloatToHalfTowardZero(float inValue)
{
    const uint bits = AsUInt(inValue);
    const uint sign = (bits >> 16) & 0x8000u;
    const int exponent = (int)((bits >> 23) & 0xFFu);
    const uint mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF)
        return sign | 0x7C00u | (mantissa != 0u ? 0x200u : 0u);
    const int halfExponent = exponent - 112;
    if (halfExponent >= 31)
        return sign | 0x7BFFu; // toward zero, the largest finite half
    if (halfExponent <= 0) {
        if (halfExponent < -10)
            return sign;
        return sign | ((mantissa | 0x800000u) >> (uint)(14 - halfExponent));
    }
    return sign | ((uint)halfExponent << 10) | (mantissa >> 13);
}
#endif
#endif
