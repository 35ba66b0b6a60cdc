#pragma once
// One launch of a kernel of the packed 4:2:2 module: the colour record uploaded, a work item per unit of
// the 4:2:2 side (inPixelsPerItem pixels of a row), and the nine arguments every kernel of the module takes.

#include "convert/dispatch/Converters.h"
#include "image/frame/KernelCache.h"

namespace KR {

// The caller has checked that the library's side holds four float channels. kResult_NotImplemented when
// the kernel is missing; a failed upload's code; otherwise the launch's result.
int Launch422(DevicePtr const& inDevice, KernelCache& ioKernel, int inPixelsPerItem, void const* inSrc, int inSrcPitch,
              qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
              qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight, ColorParamsPtr inColorConvertParams,
              qelcore::utility::Guid const& inColorParamsGuid);

} // namespace KR
