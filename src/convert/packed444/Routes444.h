#pragma once
// The kernels of the 4:4:4 converter, chosen by the pair of formats. At least one side is a library
// format (IsExtendedPixelFormat). A kernel that names BGRA_4444_32f reads or writes that side as the
// device's float pixel; the route says which sides those are, so that the converter can refuse a library
// format there that is not four float channels.

#include "image/frame/KernelCache.h"

#include <qelmediatypes/PixelFormat.h>

namespace KR {

inline constexpr char kModule444[] = "PixelFormatConvert_444";
inline constexpr char kModule444YUV[] = "PixelFormatConvert_444_YUV";

struct Route444 {
    KernelCache* mKernel = nullptr; // null: no route for the pair
    char const* mModule = nullptr;
    bool mSourceIsFloat = false; // the source is read as float BGRA
    bool mDestIsFloat = false;   // the destination is written as float BGRA
};

Route444 FindRoute444(qelmediatypes::PixelFormat inSrcFormat, qelmediatypes::PixelFormat inDestFormat);

} // namespace KR
