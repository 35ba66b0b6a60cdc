#include <Korrin/Transfers.h>

#include "image/frame/ImageArguments.h"

namespace KR {

Texture LoadTexture(DevicePtr const& inDevice, char const* inModuleName, char const* inTextureName, int inAddressMode,
                    int inFilterMode)
{
    Texture texture;
    if (!inDevice)
        return texture;
    if (boost::shared_ptr<TextureHandler> const handler = inDevice->mTextureHandler)
        handler->LoadTextureImpl(inDevice, texture, inModuleName, inTextureName, inAddressMode, inFilterMode);
    return texture;
}

int BindTexture(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inRowBytes,
                int inWidth, int inHeight, qelmediatypes::PixelFormat inFormat, int inChannels)
{
    if (i32 const refused = CheckDevice(inDevice, "BindTexture"))
        return refused;
    return BindTextureCommon(inDevice->mTextureHandler, inDevice, ioTexture, inData, inOffset, inRowBytes, inWidth,
                             inHeight, 1, inFormat, inChannels, kAccessMode_Read);
}

int Bind3DTexture(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset, int inRowBytes,
                  int inWidth, int inHeight, int inDepth, qelmediatypes::PixelFormat inFormat, int inChannels)
{
    if (i32 const refused = CheckDevice(inDevice, "Bind3DTexture"))
        return refused;
    return BindTextureCommon(inDevice->mTextureHandler, inDevice, ioTexture, inData, inOffset, inRowBytes, inWidth,
                             inHeight, inDepth, inFormat, inChannels, kAccessMode_Read);
}

int BindTextureCommon(boost::shared_ptr<TextureHandler> const& inHandler, DevicePtr const& inDevice, Texture& ioTexture,
                      void const* inData, int inOffset, int inRowBytes, int inWidth, int inHeight, int inDepth,
                      qelmediatypes::PixelFormat inFormat, int inChannels, AccessMode inMode)
{
    // Held for the call: inHandler may be the device's own, which initialising the device again replaces.
    boost::shared_ptr<TextureHandler> const handler = inHandler;
    if (i32 const refused = CheckDevice(inDevice, "BindTextureCommon"))
        return refused;
    if (!inDevice->SupportsTextureAccessMode(inMode)) {
        ioTexture = Texture{};
        return kResult_AccessModeUnsupported;
    }
    if (!handler)
        return kResult_Failure;
    return handler->BindImpl(inDevice, ioTexture, inData, inOffset, inRowBytes, inWidth, inHeight, inDepth, inFormat,
                             inChannels, inMode);
}

} // namespace KR
