#pragma once
// The host renderer's layout of a 4:2:0 picture in one buffer, which the planar converter reads and the
// equal-format copy moves whole.

#include <Quivrel/PlaneLayout.h>

#include <qelmediatypes/PixelFormat.h>

#include <cstdint>

namespace KR {

// The luma plane's row bytes in the renderer's layout of the picture; 0 where it has none.
inline int LayoutRowBytes420(qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight)
{
    std::uint64_t planes[3] = {};
    std::int32_t rowBytes[3] = {};
    QV_PixelFormat const format = QV_QELPixelFormatToQVPixelFormat(inFormat);
    if (qelmediatypes::IsBiPlanar(inFormat))
        QV_GetBiPlanarBuffers(nullptr, format, inWidth, inHeight, planes, rowBytes);
    else
        QV_GetPlanarBuffers(nullptr, format, inWidth, inHeight, planes, rowBytes);
    return rowBytes[0];
}

} // namespace KR
