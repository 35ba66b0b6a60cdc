#pragma once
// Operations on interlaced frames, made of two fields: the even lines (counting from 0), the upper field,
// and the odd lines, the lower field.
//
// The frames are kPixelFormat_GPU_BGRA_4444_16f or kPixelFormat_GPU_BGRA_4444_32f (or their BGRX and
// linear variants), straight alpha; pitches are in bytes. Any other format, or half floats on a device
// without them, gives kResult_Failure with nothing launched. The work is enqueued on the device's default
// queue; the caller holds the device's exclusive access and observes completion through the queue.
//
// Frames are checked as Transfers.h describes.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>
#include <Quivrel/DeinterlaceField.h>

namespace KR {

// Keeps one field (QV_DeinterlaceField_Upper keeps the even lines, QV_DeinterlaceField_Lower the odd ones;
// any other value is refused with kResult_Failure and a trace) and rewrites the lines of the other in place
// from the kept lines above and below. Away from the frame's border a rebuilt pixel is the median of the
// pixels above and below and of the average of the neighbouring pair (diagonal or vertical) whose colours
// differ least; in the first and last column it is the average of the pixels above and below. Colours are
// compared and mixed premultiplied, and written unpremultiplied. When the lower field is kept, line 0 becomes
// a copy of line 1; when the upper one is kept and the last line belongs to the other field, it becomes a
// copy of the line above it. The last line of an odd-height frame whose lower field is kept has no line below
// and stays as it was. NVIDIA devices read the frame through a texture bound over it, the others stage it in
// work-group memory. A frame narrower than 1 or lower than 2 lines has nothing to rebuild: 0 with nothing
// done.
KR_EXPORT int Deinterlace(DevicePtr const& inDevice, void* ioFrame, int inRowBytes, qelmediatypes::PixelFormat inFormat,
                          int inWidth, int inHeight, QV_DeinterlaceField inField);

// The frame moved down one line into the destination, its first line repeated: destination line y is
// source line max(y - 1, 0), so the lines of each field take the places of the other's. Source and
// destination are different buffers: the same buffer for both gives kResult_Failure with nothing
// launched. An empty size returns 0 at once.
KR_EXPORT int FieldReverse(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, void* outDestination,
                           int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight);

} // namespace KR
