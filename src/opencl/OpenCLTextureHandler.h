#pragma once
// Textures of an OpenCL device: a region of a device buffer bound as an OpenCL image.
//
// A bind first tries an image made directly over the caller's buffer (cl_khr_image2d_from_buffer; no copy,
// later writes to the buffer show through). That needs the device to offer it, "KR.disable_cl_khr_image2d_
// from_buffer" off, an offset aligned to the device's base-address alignment and a pitch that is a multiple
// of the row alignment in pixels times the bytes per pixel. Otherwise a read-only bind copies into an image
// of the device pool, a snapshot taken at the bind; a write bind is refused.

#include <Korrin/CommandQueue.h>

#include "opencl/OpenCLApi.h"

namespace KR {

class MemoryManager;

// A Texture's implementation: one OpenCL image. An image over a buffer is released with the texture; a
// pooled image goes back to its pool, with no release event (keep the texture alive until the kernels that
// read it have completed).
class OpenCLTextureImpl : public TextureImpl {
public:
    explicit OpenCLTextureImpl(cl_mem inImage, boost::shared_ptr<MemoryManager> inPool = {})
        : mImage(inImage), mPool(std::move(inPool))
    {
    }
    ~OpenCLTextureImpl() override;
    OpenCLTextureImpl(OpenCLTextureImpl const&) = delete;
    OpenCLTextureImpl& operator=(OpenCLTextureImpl const&) = delete;

    void* GetPlatformHandle() override { return mImage; }

private:
    cl_mem mImage;
    boost::shared_ptr<MemoryManager> mPool; // empty: the image is owned and released
};

class OpenCLTextureHandler : public TextureHandler {
public:
    // CL_DEVICE_IMAGE_PITCH_ALIGNMENT in pixels; 256 when the device does not answer (or answers 0).
    u32 GetRowPixelAlignment(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inFormat) override;
    // CL_DEVICE_MEM_BASE_ADDR_ALIGN in bytes, at least 1.
    u32 GetBaseAddressAlignment(DevicePtr const& inDevice) override;
    // inData is a cl_mem buffer of the device; inOffset and inPitch in bytes; inChannels 0 leaves the channel
    // count to the format. kResult_OutOfMemory when nothing could be bound.
    i32 BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inPitch,
                 int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels,
                 AccessMode inMode) override;
};

// Bits per colour component of a regular format (8, 10, 16, 16, 24, 32 by depth code); 0 otherwise.
int GetBitsPerComponent(qelmediatypes::PixelFormat inFormat);

} // namespace KR
