/*
 * Generates the counting pixels and builds the case names for the texture checks; both name
 * functions start from one shared prefix.
 */
#include "checks/device/TestTexture.h"

#include "checks/harness/CheckNames.h"

#include <sstream>

namespace KR::Test {
namespace {

// Takes either parameter list, as their first three elements agree. It returns the stream rather
// than a string, so that a bind name can go on writing at its end.
template <class Param>
std::ostringstream ReadName(Param const& inParam)
{
    auto const& framework = std::get<0>(inParam);
    auto const& format = std::get<1>(inParam);
    auto const& [width, height] = std::get<2>(inParam);
    std::ostringstream name;
    name << GetDeviceFrameworkName(framework) << "_" << qelcore::string::UTF16to8(GetPixelFormatName(format, false))
         << "_" << width << "x" << height;
    return name;
}

} // namespace

// Count 3 gives (3, 7, -3, 1.75).
float4 CountingPixel(float inCount) { return {inCount, 2.0f * inCount + 1.0f, -inCount, 0.5f * inCount + 0.25f}; }

std::function<float4()> MakeCountingFloat4()
{
    return [count = 0.0f]() mutable {
        float4 const pixel = CountingPixel(count);
        count += 1.0f;
        return pixel;
    };
}

std::string TextureReadParamName(::testing::TestParamInfo<TextureReadParam> const& inInfo)
{
    return ReadName(inInfo.param).str();
}

std::string TextureBindParamName(::testing::TestParamInfo<TextureBindParam> const& inInfo)
{
    std::ostringstream name = ReadName(inInfo.param);
    name << "_offset_" << OffsetFactorName(std::get<3>(inInfo.param));
    return name.str();
}

} // namespace KR::Test
