#pragma once
// What the texture checks share: their parameter lists, the pixels they upload and their case names.
// Every pixel differs from its neighbours and every component from the others, so that a read of the
// wrong texel, row or component shows.

#include "checks/harness/CheckHarness.h"

#include <qelmediatypes/NamedFormats.h>
#include <qelmediatypes/PixelFormat.h>

#include <functional>
#include <string>
#include <tuple>

namespace KR::Test {

using TextureSize = std::tuple<unsigned int, unsigned int>; // width, height in pixels
using TextureReadParam = std::tuple<DeviceFramework, qelmediatypes::PixelFormat, TextureSize>;
// The read parameter and the offset factor: the share of the rows skipped before the bound region.
using TextureBindParam = std::tuple<DeviceFramework, qelmediatypes::PixelFormat, TextureSize, float>;

inline constexpr qelmediatypes::PixelFormat kTextureFloatFormats[] = {qelmediatypes::kPixelFormat_BGRA_4444_32f};
inline constexpr TextureSize kTextureSizes[] = {{16, 16}, {19, 17}, {256, 256}, {199, 113}, {151, 181}};
inline constexpr float kTextureOffsetFactors[] = {0.0f, 0.1f, 0.5f};
inline constexpr qelmediatypes::PixelFormat kTextureBiPlanarFormats[] = {
    qelmediatypes::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709,
    qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709};
inline constexpr TextureSize kTextureBiPlanarSizes[] = {{256, 256}};

// The pixel of count n: (n, 2n + 1, -n, n / 2 + 0.25). Each component is an affine function of n, so a
// mean of pixels is the pixel of the mean of their counts. Exact in floats for counts below 2^20.
float4 CountingPixel(float inCount);

// Pixel (x, y) of a width-W image, generated row by row, is CountingPixel(y * W + x).
std::function<float4()> MakeCountingFloat4();

// "<framework>_<format>_<width>x<height>", and "_offset_<factor name>" after it for a bind.
std::string TextureReadParamName(::testing::TestParamInfo<TextureReadParam> const& inInfo);
std::string TextureBindParamName(::testing::TestParamInfo<TextureBindParam> const& inInfo);

} // namespace KR::Test
