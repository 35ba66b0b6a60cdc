#pragma once
// The kernels of the bi-planar converter. Decoding: a host bi-planar source (field or frame picture) to a
// library format, through a kernel of "PixelFormatConvert_BiPlanar" that reads the planes through one
// texture, or through two on the devices that take that path. Encoding: a library format to a host
// bi-planar frame picture, through "PixelFormatConvert_BiPlanarOut" (8 bits) or
// "PixelFormatConvert_BiPlanarOut10bit".

#include "image/frame/KernelCache.h"

#include <qelmediatypes/PixelFormat.h>

namespace KR {

inline constexpr char kBiPlanarInModule[] = "PixelFormatConvert_BiPlanar";
inline constexpr char kBiPlanarOutModule[] = "PixelFormatConvert_BiPlanarOut";
inline constexpr char kBiPlanarOut10bitModule[] = "PixelFormatConvert_BiPlanarOut10bit";

struct BiPlanarInput {
    KernelCache* mOneTexture = nullptr;  // null: the source is no bi-planar format of the table
    KernelCache* mTwoTextures = nullptr; // null also where only the one-texture path has a kernel
};

// The first row of the table whose format equals the source (code and properties).
BiPlanarInput FindBiPlanarInput(qelmediatypes::PixelFormat inSrcFormat);

// Sets outKernel to the kernel for a library source of four float channels and a host bi-planar
// destination; false, with outKernel null, for any other pair and where the device lacks the module or
// the kernel.
bool PixelFormatConvert_BiPlanarOut(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inSrcFormat,
                                    qelmediatypes::PixelFormat const& inDestFormat, void*& outKernel);

// The module of the destination's encoder; null for a destination without one.
char const* BiPlanarOutModule(qelmediatypes::PixelFormat inDestFormat);

} // namespace KR
