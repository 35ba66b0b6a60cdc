#pragma once
// The byte order of 8-bit four-channel device images.
// Images are checked as Transfers.h describes.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

namespace KR {

// Every pixel's bytes (c0, c1, c2, c3) become (c3, c0, c1, c2): RGBA becomes ARGB. Both images have four
// bytes a pixel; pitches are in bytes. Source and destination may be the same image. An empty size
// returns 0 at once; the work is enqueued on the device's default queue, the caller holding the device's
// exclusive access. Note the order of the arguments: the size comes between the two images.
KR_EXPORT int SwizzleRGBA8uToARGB8u(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inWidth,
                                    int inHeight, void* outDestination, int inDestinationRowBytes);

} // namespace KR
