#pragma once
// Textures of a Direct3D 12 device. A texture cannot alias a buffer, so a bind allocates a 2D texture of
// the device pool and copies the buffer into it: later writes to the buffer do not reach the texture. The
// texture's mImpl shares the pooled image, whose wrapper is its own TextureImpl; the image goes back to
// the pool when the last copy of mImpl goes.

#include <Korrin/CommandQueue.h>

namespace KR {

class DirectXTextureHandler : public TextureHandler {
public:
    // 256 bytes in pixels of inFormat, at least 1.
    u32 GetRowPixelAlignment(DevicePtr const& inDevice, qelmediatypes::PixelFormat const& inFormat) override;
    u32 GetBaseAddressAlignment(DevicePtr const&) override { return 512; }
    // inData is a device buffer; the channel count and the access mode are not used. A depth of 2 or more
    // is refused.
    i32 BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inPitch,
                 int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels,
                 AccessMode inMode) override;
};

} // namespace KR
