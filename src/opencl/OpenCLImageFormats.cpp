/*
 * Maps the library's pixel formats to OpenCL image formats and to bits per component. Both public
 * functions work from the fields packed into the format value, chiefly its depth code.
 */
#include "opencl/OpenCLApi.h"
#include "opencl/OpenCLTextureHandler.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>
#include <Korrin/PixelFormats.h>

namespace KR {
namespace {

constexpr std::uint32_t kDepthCode10 = 1;
constexpr std::uint32_t kDepthCode15 = 2;
constexpr std::uint32_t kDepthCode16 = 3;

cl_channel_type ChannelType(qelmediatypes::PixelFormat inFormat)
{
    switch (qelmediatypes::DepthCode(inFormat)) {
    case 0:
        return CL_UNORM_INT8;
    case kDepthCode15:
    case kDepthCode16:
        return qelmediatypes::IsFloat(inFormat) ? CL_HALF_FLOAT : CL_UNSIGNED_INT16;
    default:
        return CL_FLOAT;
    }
}

} // namespace

cl_image_format GetCLImageFormat(qelmediatypes::PixelFormat inFormat, int inChannels)
{
    // The channel count matters for two-plane formats only: 1 selects a one-channel image, and any
    // other count, including the 0 that the memory pools pass, a two-channel one.
    if (qelmediatypes::IsBiPlanar(inFormat)) {
        bool const tenBit = qelmediatypes::DepthCode(inFormat) == kDepthCode10;
        return {static_cast<cl_channel_order>(inChannels == 1 ? CL_R : CL_RG),
                static_cast<cl_channel_type>(tenBit ? CL_UNORM_INT16 : CL_UNORM_INT8)};
    }
    cl_channel_order order = CL_R;
    if (qelmediatypes::SamplingLayout(inFormat) == 0)
        order = CL_RGBA;
    else if (inFormat == kPixelFormat_GPU_UV_32f)
        order = CL_RG;
    return {order, ChannelType(inFormat)};
}

int GetBitsPerComponent(qelmediatypes::PixelFormat inFormat)
{
    constexpr int kBits[] = {8, 10, 16, 16, 24, 32};
    std::uint32_t const depth = qelmediatypes::DepthCode(inFormat);
    // The depth code is the table index: code 1 gives 10 and code 3 gives 16. The bound check
    // covers codes of 6 and above, which give 0 like irregular formats.
    return qelmediatypes::IsRegular(inFormat) && depth < std::size(kBits) ? kBits[depth] : 0;
}

} // namespace KR
