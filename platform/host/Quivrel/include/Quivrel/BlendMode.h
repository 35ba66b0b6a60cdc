#pragma once
// The host CPU renderer's blend modes. The first 25 are in alphabetical order; Subtract and Divide follow
// at the end. Value n is also blend mode n of the GPU kernels.

#include <cstdint>

enum QV_BlendMode : std::int32_t {
    QV_BlendMode_Color = 0,
    QV_BlendMode_ColorBurn = 1,
    QV_BlendMode_ColorDodge = 2,
    QV_BlendMode_Darken = 3,
    QV_BlendMode_DarkerColor = 4,
    QV_BlendMode_Difference = 5,
    QV_BlendMode_Dissolve = 6,
    QV_BlendMode_Exclusion = 7,
    QV_BlendMode_HardLight = 8,
    QV_BlendMode_HardMix = 9,
    QV_BlendMode_Hue = 10,
    QV_BlendMode_Lighten = 11,
    QV_BlendMode_LighterColor = 12,
    QV_BlendMode_LinearBurn = 13,
    QV_BlendMode_LinearDodgeAdd = 14,
    QV_BlendMode_LinearLight = 15,
    QV_BlendMode_Luminosity = 16,
    QV_BlendMode_Multiply = 17,
    QV_BlendMode_Normal = 18,
    QV_BlendMode_Overlay = 19,
    QV_BlendMode_PinLight = 20,
    QV_BlendMode_Saturation = 21,
    QV_BlendMode_Screen = 22,
    QV_BlendMode_SoftLight = 23,
    QV_BlendMode_VividLight = 24,
    QV_BlendMode_Subtract = 25,
    QV_BlendMode_Divide = 26,
};
