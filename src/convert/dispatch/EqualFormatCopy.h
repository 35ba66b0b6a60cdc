#pragma once
// The copy of a conversion between equal formats that has no colour work to do.

#include <Korrin/Device.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// Moves the bytes the format really has: whole pixels of packed 4:4:4 formats (through the copy of their
// own format), whole pairs or six-pixel groups of 4:2:2 formats, and every plane of a 4:2:0 picture laid
// out as the host lays it. 0 for an empty size; kResult_Failure for a format without a size, a 4:2:0
// picture too narrow for chroma, or a 4:2:0 pitch that is not the row bytes of the layout's luma plane.
int CopyEqualFormats(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch, void* outDest, int inDestPitch,
                     qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight);

} // namespace KR
