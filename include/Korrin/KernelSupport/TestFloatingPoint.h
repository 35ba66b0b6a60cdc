#pragma once
// The operations of the floating-point check, in the order of its table: the device applies the one
// selected to each group of inputs (one, two or three floats, s below) and the host compares the results
// with its own.

#include <Korrin/KernelSupport/KernelCore.h>

#if defined(KR_DIALECT_HLSL)
typedef int FpTest;
static const int kFPPower = 0;
static const int kFPFDivideF = 1;
static const int kFPFAbsF = 2;
static const int kFPRSqrtF = 3;
static const int kFPSqrtF = 4;
static const int kFPSinF = 5;
static const int kFPCosF = 6;
static const int kFPATan2F = 7;
static const int kFPLog10f = 8;
static const int kFPExpf = 9;
static const int kFPSaturate = 10;
static const int kFPLERP = 11;
static const int kFPClamp = 12;
static const int kFPfIsEqual = 13;
static const int kFPfIsNotEqual = 14;
static const int kFPfIsLessThanOrEqual = 15;
static const int kFPfIsGreaterThanOrEqual = 16;
#else
typedef enum {
    kFPPower = 0,    // Power (s[2x], s[2x + 1])
    kFPFDivideF = 1, // fdividef (s[2x], s[2x + 1])
    kFPFAbsF = 2,    // the helper of s[x], to kFPSaturate
    kFPRSqrtF = 3,
    kFPSqrtF = 4,
    kFPSinF = 5,
    kFPCosF = 6,
    kFPATan2F = 7, // atan2f (s[2x], s[2x + 1])
    kFPLog10f = 8,
    kFPExpf = 9,
    kFPSaturate = 10,
    kFPLERP = 11,     // LERP (s[3x], s[3x + 1], s[3x + 2])
    kFPClamp = 12,    // clamp (s[3x], s[3x + 1], s[3x + 2])
    kFPfIsEqual = 13, // the comparisons of s[2x] and s[2x + 1], as 1 or 0
    kFPfIsNotEqual = 14,
    kFPfIsLessThanOrEqual = 15,
    kFPfIsGreaterThanOrEqual = 16
} FpTest;
#endif
