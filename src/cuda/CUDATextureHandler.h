#pragma once
// Textures of a CUDA device: the module's texture reference, bound to linear device memory for a 2-D
// texture or to a 3-D array filled from device memory for a depth of 2 and more.
//
// A 2-D bind starts at the caller's address rounded down to the device's texture alignment; the texture's
// mOffset is the distance in texels, and the texture is declared that many texels wider, so that texel
// x + mOffset is the caller's pixel x. A 3-D texture owns its array through mImpl.

#include <Korrin/CommandQueue.h>

#include "cuda/CUDADriverApi.h"

namespace KR {

class CUDATextureHandler : public TextureHandler {
public:
    u32 GetRowPixelAlignment(DevicePtr const&, qelmediatypes::PixelFormat const&) override { return 1; }
    // The device's texture alignment in bytes.
    u32 GetBaseAddressAlignment(DevicePtr const& inDevice) override;
    // Leaves mNativeHandle 0 when the module, the reference or a mode setting is missing.
    void LoadTextureImpl(DevicePtr const& inDevice, Texture& outTexture, char const* inModuleName,
                         char const* inTextureName, int inAddressMode, int inFilterMode) override;
    // inData is device memory. kResult_OutOfMemory for an unloaded reference, a refused array or the
    // driver's lack of memory; kResult_Failure for other failures and for an address whose distance from
    // the aligned base is no whole number of texels.
    i32 BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inPitch,
                 int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels,
                 AccessMode inMode) override;
};

// The array format of a texture of inFormat, and its channel count (inChannels when not 0).
CUarray_format GetCUDATextureArrayFormat(qelmediatypes::PixelFormat inFormat);
unsigned GetCUDATextureChannels(qelmediatypes::PixelFormat inFormat, int inChannels);

} // namespace KR
