/*
 * Gives a texture its contents from a caller's buffer: BindImpl allocates a device image, makes it
 * the texture's implementation and has the device's default command queue copy the data in.
 * Arguments are checked before the allocation, so a rejected call leaves the texture as it was;
 * after that the former implementation is gone, even if the copy fails.
 */
#include "directx/DirectXTextureHandler.h"

#include "core/config/Trace.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <algorithm>

namespace KR {
namespace {

constexpr u32 kRowAlignmentBytes = 256;

i32 CopyBufferToImage(DevicePtr const& inDevice, void const* inData, int inOffset, int inPitch,
                      qelmediatypes::PixelFormat inFormat, Texture& ioTexture, int inWidth, int inHeight, int inDepth)
{
    CommandQueuePtr const queue = inDevice->mDefaultCommandQueue;
    if (!queue)
        return kResult_Failure;
    return queue->CopyBufferToTexture(inData, inOffset, inPitch, inFormat, ioTexture.mImpl->GetPlatformHandle(),
                                      inWidth, inHeight, inDepth);
}

} // namespace

u32 DirectXTextureHandler::GetRowPixelAlignment(DevicePtr const&, qelmediatypes::PixelFormat const& inFormat)
{
    auto const bytes = static_cast<u32>(BytesPerPixel(inFormat));
    if (bytes == 0) {
        KR_ASSERT(false, "0 bytes per pixel found for pixelFormat : " << inFormat << TraceEndl);
        return 1;
    }
    // Converts the byte alignment to pixels: 4 bytes per pixel give 64, 16 give 16. The lower
    // bound of 1 covers pixels larger than 256 bytes, where the division gives 0.
    return std::max(kRowAlignmentBytes / bytes, 1u);
}

i32 DirectXTextureHandler::BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset,
                                    int inPitch, int inWidth, int inHeight, int inDepth,
                                    qelmediatypes::PixelFormat inFormat, int, AccessMode)
{
    if (!inDevice || !inData) {
        KR_ASSERT(false, "Invalid arguments provided" << TraceEndl);
        return kResult_Failure;
    }
    if (inWidth == 0 || inHeight == 0) {
        KR_ASSERT(false, "Invalid dimension args. Width: " << inWidth << ", height: " << inHeight
                                                           << ", depth: " << inDepth << TraceEndl);
        return kResult_Failure;
    }
    // Depths of 0 and 1 both pass as a plain 2D image.
    if (inDepth > 1) {
        KR_ASSERT(false, "Unimplemented: DirectXTextureHandler::BindImpl Depth > 1" << TraceEndl);
        return kResult_Failure;
    }
    boost::shared_ptr<void> const image = AllocateSharedDeviceImage(inDevice, inWidth, inHeight, inFormat);
    // This shared_ptr shares ownership with image, so the texture keeps the allocation alive and
    // its original deleter still applies.
    ioTexture.mImpl = boost::shared_ptr<TextureImpl>(image, static_cast<TextureImpl*>(image.get()));
    if (!image.get()) {
        KR_ASSERT(false, "Failed to Allocate 2D memory" << TraceEndl);
        return kResult_Failure;
    }
    return CopyBufferToImage(inDevice, inData, inOffset, inPitch, inFormat, ioTexture, inWidth, inHeight, inDepth);
}

} // namespace KR
