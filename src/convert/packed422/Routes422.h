#pragma once
// The kernels of the packed 4:2:2 converter: one row per 4:2:2 format and direction. The library's side
// of every kernel is the device's float BGRA pixel; the converter checks that the library format there
// holds four float channels.

#include "image/frame/KernelCache.h"

#include <qelmediatypes/PixelFormat.h>

namespace KR {

inline constexpr char kModule422[] = "PixelFormatConvert_422";

struct Route422 {
    KernelCache* mKernel = nullptr; // null: no route for the pair
    bool mToOwn = false;            // the destination is the library's side, else the source
    int mPixelsPerItem = 2;         // pixels of a work item: a pair, or a six-pixel 10-bit group
};

// The destination decides first: a library destination looks its source up among the 4:2:2 sources,
// otherwise a library source looks its destination up among the 4:2:2 destinations.
Route422 FindRoute422(qelmediatypes::PixelFormat inSrcFormat, qelmediatypes::PixelFormat inDestFormat);

} // namespace KR
