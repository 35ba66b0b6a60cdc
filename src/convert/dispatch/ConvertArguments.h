#pragma once
// The arguments of a conversion, checked in one place before any converter runs. A refusal is traced in
// one line that names the argument; nothing is written.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// One side of a conversion as the caller gave it. mHasRows is false for a source whose frame has no rows
// of its own (a compressed RAW frame): only its pointer is checked.
struct ConvertSide {
    char const* mName;
    void const* mData;
    int mRowBytes;
    qelmediatypes::PixelFormat mFormat;
    bool mHasRows = true;
};

// The bytes of one row of inWidth pixels: whole pixels of packed 4:4:4 formats, whole pairs or six-pixel
// groups of 4:2:2 formats, and for 4:2:0 pictures the luma row (of an even number of samples where the
// chroma plane interleaves its pairs). 0 for a format without a size.
i64 ConvertRowBytes(qelmediatypes::PixelFormat inFormat, int inWidth);

// kResult_Failure for a missing or uninitialised device, a device without its queue, a null pointer, a
// pitch below the row's bytes or a frame that its block does not hold (the operation frame's check, with
// its look-up of the block; a planar 4:2:0 picture spans the host's layout of it); kResult_ArgumentOverflow
// for a row longer than a pitch holds, or a frame whose last element the kernels' 32-bit indices cannot
// reach. The size is at least 1 x 1.
i32 CheckConvertArguments(DevicePtr const& inDevice, ConvertSide const& inSource, ConvertSide const& inDest,
                          int inWidth, int inHeight);

} // namespace KR
