#pragma once
// The converters that the dispatcher hands a conversion to, one per family of formats. Each takes the
// dispatcher's arguments that it needs, in the dispatcher's order, and returns its result unchanged to
// the caller: 0, kResult_NotImplemented when it has no kernel for the pair, or the failure of its upload,
// binding or launch. Their arguments reach them checked (ConvertArguments.h) and sizes above zero.

#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>

namespace KR {

using ColorParamsPtr = boost::shared_ptr<ColorConvertParams>;
using RecycledMemoryPtr = std::shared_ptr<qelcore::allocator::RecycledMemory const>;

// The demosaic methods of the Bayer converter.
enum BayerMethod : int {
    kBayerMethod_Linear = 2,
    kBayerMethod_Lirrel = 4, // two passes, edge-directed
};

int PixelFormatConvert_444(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch,
                           qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                           qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight, bool inFlipVertically,
                           ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid);

// The packed 4:2:2, bi-planar and planar 4:2:0 converters take the same eleven arguments.
#define KR_CONVERTER_ELEVEN_ARGUMENTS(Name)                                                                            \
    int Name(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, qelmediatypes::PixelFormat inSrcFormat,     \
             void* outDest, int inDestPitch, qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight,       \
             ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid)
KR_CONVERTER_ELEVEN_ARGUMENTS(PixelFormatConvert_422);
KR_CONVERTER_ELEVEN_ARGUMENTS(PixelFormatConvert_BiPlanar);
KR_CONVERTER_ELEVEN_ARGUMENTS(PixelFormatConvert_420);

int PixelFormatConvert_Bayer(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch,
                             qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                             qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight, BayerMethod inMethod,
                             RecycledMemoryPtr const& inRecycledMemory);

int PixelFormatConvert_Red(DevicePtr const& inDevice, void const* inSrc, void* outDest, int inDestPitch,
                           qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight,
                           qelmediatypes::RenderQuality inQuality, RecycledMemoryPtr const& inRecycledMemory,
                           ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid);

} // namespace KR
