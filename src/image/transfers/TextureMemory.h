#pragma once
// The memory that a texture is bound over or filled from, checked through the operation frame.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// inDepth slices (one where it is below 2) of inHeight rows at inRowBytes, from inOffset, each row inWidth
// texels of the fewest bytes that a backend reads for the format and channel count (0: the format's own).
// The results of CheckImage; kResult_ArgumentOverflow where the slices are more rows than an int holds.
i32 CheckTextureMemory(DevicePtr const& inDevice, char const* inOperation, void const* inData, int inOffset,
                       int inRowBytes, int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat,
                       int inChannels);

} // namespace KR
