#pragma once
// The blend modes, in the order of the host's QV_BlendMode: value n is row n of the list below. Each row
// names the mode and how it composites: NORMAL (the straight Normal composite, which alone honours linear
// light) or BLEND (the mode's pixel function). KR_BLEND_MODES(X) expands X(Name, Kind) for every row.

#include <Korrin/KernelSupport/KernelCore.h>

#include <boost/preprocessor/cat.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>

// clang-format off
#define KR_BLEND_MODES(X)    \
    X(Color, BLEND)          \
    X(ColorBurn, BLEND)      \
    X(ColorDodge, BLEND)     \
    X(Darken, BLEND)         \
    X(DarkerColor, BLEND)    \
    X(Difference, BLEND)     \
    X(Dissolve, BLEND)       \
    X(Exclusion, BLEND)      \
    X(HardLight, BLEND)      \
    X(HardMix, BLEND)        \
    X(Hue, BLEND)            \
    X(Lighten, BLEND)        \
    X(LighterColor, BLEND)   \
    X(LinearBurn, BLEND)     \
    X(LinearDodgeAdd, BLEND) \
    X(LinearLight, BLEND)    \
    X(Luminosity, BLEND)     \
    X(Multiply, BLEND)       \
    X(Normal, NORMAL)        \
    X(Overlay, BLEND)        \
    X(PinLight, BLEND)       \
    X(Saturation, BLEND)     \
    X(Screen, BLEND)         \
    X(SoftLight, BLEND)      \
    X(VividLight, BLEND)     \
    X(Subtract, BLEND)       \
    X(Divide, BLEND)
// clang-format on

#if defined(KR_DIALECT_HLSL)
#define KR_BLEND_MODE_ELEMENT(Name, Kind) (Name)
#define KR_BLEND_MODE_CONSTANT(r, data, i, Name) static const int BOOST_PP_CAT(kBlendMode_, Name) = i;
typedef int BlendMode;
BOOST_PP_SEQ_FOR_EACH_I(KR_BLEND_MODE_CONSTANT, ~, KR_BLEND_MODES(KR_BLEND_MODE_ELEMENT))
#else
#define KR_BLEND_MODE_ENUMERATOR(Name, Kind) kBlendMode_##Name,
typedef enum { KR_BLEND_MODES(KR_BLEND_MODE_ENUMERATOR) } BlendMode;
#endif
