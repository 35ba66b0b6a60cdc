#pragma once
// The OpenCL image format of a pixel format.

#include <Korrin/Export.h>
#include <Korrin/OpenCL/OpenCLTypes.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

// Bi-planar YUV formats (the chroma plane): CL_R with inChannels 1, else CL_RG; CL_UNORM_INT16 at 10 bits,
// else CL_UNORM_INT8. Every other format: CL_RGBA when packed, CL_RG for kPixelFormat_GPU_UV_32f, else CL_R;
// CL_UNORM_INT8 at 8 bits, CL_HALF_FLOAT or CL_UNSIGNED_INT16 at 16 bits (float or not), else CL_FLOAT.
// inChannels matters for bi-planar formats only.
KR_EXPORT cl_image_format GetCLImageFormat(qelmediatypes::PixelFormat inFormat, int inChannels);

} // namespace KR
