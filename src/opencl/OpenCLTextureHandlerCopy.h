#pragma once
// The steps of a texture bind that the handler shares with its copy path and its diagnostics.

#include <Korrin/Device.h>

#include "opencl/OpenCLApi.h"

#include <qelmediatypes/PixelFormat.h>

namespace KR {

struct TextureBindRequest {
    cl_mem mBuffer;
    int mOffset; // bytes
    int mPitch;  // bytes
    int mWidth;
    int mHeight;
    int mDepth;
    qelmediatypes::PixelFormat mFormat;
    int mChannels; // 0: as the format says
    int mBytesPerPixel;
};

// The buffer's bytes per pixel as the bind sees them (a channel count overrides the format's layout).
int BindBytesPerPixel(qelmediatypes::PixelFormat inFormat, int inChannels);

// Fills a pooled 2-D image from the request's buffer region with the Memory module's copy kernel, texel for
// texel as an image over the buffer would read it. kResult_Failure, with nothing launched, for a channel order
// and type the copy cannot do (half floats included, on a device without them), for an offset or pitch that
// is not a whole number of elements, and when the kernel is missing.
i32 CopyBufferIntoImage(DevicePtr const& inDevice, TextureBindRequest const& inRequest, cl_mem inImage);

// Traces, under "Korrin" at level 7, why an image over the buffer is or is not attempted.
void TraceImageFromBufferDiagnostics(Device& inDevice, TextureBindRequest const& inRequest, bool inAttempt,
                                     u64 inRowPixelAlignment, bool inPitchAligned);

} // namespace KR
