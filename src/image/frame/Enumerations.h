#pragma once
// The enumerations that the operations take, each with its values, so that an operation checks an
// enumerated parameter in one line before anything reads it:
//
//   if (i32 const refused = CheckEnumerated("Deinterlace", "field", inField))
//       return refused;
//
// Every one of them has a fixed underlying type, which holds whatever a caller passes.

#include "image/frame/ImageArguments.h"

#include <Korrin/BoxBlur.h>
#include <Korrin/KernelSupport/TransformOperationTypes.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>
#include <qelmediatypes/RenderQuality.h>
#include <Quivrel/BlendMode.h>
#include <Quivrel/BlurDirection.h>
#include <Quivrel/DeinterlaceField.h>

#include <type_traits>

namespace KR {

// The first and the last value of an enumeration whose values run without a gap.
template <class Enum>
struct EnumeratedValues;

template <class Enum, Enum First, Enum Last>
struct ValuesFrom {
    static constexpr i64 kFirst = First;
    static constexpr i64 kLast = Last;
};

template <>
struct EnumeratedValues<QV_BlendMode> : ValuesFrom<QV_BlendMode, QV_BlendMode_Color, QV_BlendMode_Divide> {
};
template <>
struct EnumeratedValues<QV_BlurDirection>
    : ValuesFrom<QV_BlurDirection, QV_BlurDirection_Horizontal, QV_BlurDirection_Both> {
};
template <>
struct EnumeratedValues<QV_DeinterlaceField>
    : ValuesFrom<QV_DeinterlaceField, QV_DeinterlaceField_Upper, QV_DeinterlaceField_Lower> {
};
// kRenderQuality_Invalid is no quality to render at.
template <>
struct EnumeratedValues<qelmediatypes::RenderQuality>
    : ValuesFrom<qelmediatypes::RenderQuality, qelmediatypes::kRenderQuality_Draft, qelmediatypes::kRenderQuality_Max> {
};
template <>
struct EnumeratedValues<qelmediatypes::ChannelBitDepth>
    : ValuesFrom<qelmediatypes::ChannelBitDepth, qelmediatypes::kChannelBitDepth_8,
                 qelmediatypes::kChannelBitDepth_32> {
};
template <>
struct EnumeratedValues<AlphaType> : ValuesFrom<AlphaType, kAlphaType_Straight, kAlphaType_Premultiplied> {
};
template <>
struct EnumeratedValues<SamplingMethod>
    : ValuesFrom<SamplingMethod, kSamplingMethod_NearestNeighbor, kSamplingMethod_BicubicAreaSample> {
};
template <>
struct EnumeratedValues<SamplingSharpness>
    : ValuesFrom<SamplingSharpness, kSamplingSharpness_NA, kSamplingSharpness_Sharp> {
};

template <class Enum>
i32 CheckEnumerated(char const* inOperation, char const* inName, Enum inValue)
{
    using Values = EnumeratedValues<Enum>;
    return CheckEnumerated(inOperation, inName, static_cast<i64>(static_cast<std::underlying_type_t<Enum>>(inValue)),
                           Values::kFirst, Values::kLast);
}

} // namespace KR
