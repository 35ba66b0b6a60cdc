#include <Korrin/CommandQueue.h>
#include <Korrin/Deinterlace.h>
#include <Korrin/Transfers.h>

#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"
#include "image/frame/TextureCache.h"

#include <array>

namespace KR {
namespace {

// On NVIDIA devices the module manager resolves this to the module "Deinterlace_NVIDIA".
constexpr char kModule[] = "..\\..\\Src\\ImageProcessing\\Deinterlace";
constexpr u32 kGroupSide = 16; // the shared-memory kernel's tile fits groups of at most 16 x 16

struct Frame {
    void* mImage;
    int mRowBytes;
    qelmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
    int mUpperField;
};

std::array<u32, 2> FieldGroups(Frame const& inFrame, std::array<u32, 2> const& inLocal)
{
    return {GroupsCovering(inFrame.mWidth, inLocal[0]), GroupsCovering(inFrame.mHeight / 2, inLocal[1])};
}

int PitchInPixels(Frame const& inFrame) { return inFrame.mRowBytes / BytesPerPixel(inFrame.mFormat); }

i32 DeinterlaceShared(DevicePtr const& inDevice, Frame const& inFrame)
{
    static KernelCache sKernel{kModule, "DeinterlaceSharedKernel"};
    void* const kernel = sKernel.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    std::array<u32, 2> const local{kGroupSide, kGroupSide};
    return LaunchKernel2D(inDevice, kernel, FieldGroups(inFrame, local), local, inFrame.mImage, PitchInPixels(inFrame),
                          inFrame.mFormat, inFrame.mWidth, inFrame.mHeight, inFrame.mUpperField);
}

i32 DeinterlaceSampler(DevicePtr const& inDevice, Frame const& inFrame)
{
    static KernelCache sKernel{kModule, "DeinterlaceSamplerKernel"};
    // The texture the sampler kernel reads, loaded once per context generation and bound again for every
    // launch.
    static TextureCache sTexture{kModule, "ioBufTexture", kTextureAddress_Clamp, kTextureFilter_Point};
    if (DeviceSlotIndex(*inDevice) >= kDeviceSlotCount)
        return kResult_Failure;
    Texture texture = sTexture.Copy(inDevice);
    if (i32 const bound = BindTexture(inDevice, texture, inFrame.mImage, 0, inFrame.mRowBytes, inFrame.mWidth,
                                      inFrame.mHeight, inFrame.mFormat, 0);
        bound < 0)
        return bound;
    void* const kernel = sKernel.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    bool const singleItems =
        inDevice->mFramework == kDeviceFramework_Metal || inDevice->mFramework == kDeviceFramework_DirectX;
    u32 const side = singleItems ? 1 : kGroupSide;
    std::array<u32, 2> const local{side, side};
    // The texture starts mOffset texels before the frame when the frame is not aligned for it.
    return LaunchKernel2D(inDevice, kernel, FieldGroups(inFrame, local), local, texture, inFrame.mImage,
                          PitchInPixels(inFrame), inFrame.mFormat, inFrame.mWidth, inFrame.mHeight, inFrame.mUpperField,
                          static_cast<int>(texture.mOffset));
}

} // namespace

int Deinterlace(DevicePtr const& inDevice, void* ioFrame, int inRowBytes, qelmediatypes::PixelFormat inFormat,
                int inWidth, int inHeight, QV_DeinterlaceField inField)
{
    // A frame of one line has no line of the other field to rebuild from.
    if (inWidth < 1 || inHeight < 2)
        return kResult_Success;
    if (i32 const refused = CheckDevice(inDevice, "Deinterlace"))
        return refused;
    if (i32 const refused = CheckEnumerated("Deinterlace", "field", inField))
        return refused;
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    if (i32 const refused = CheckImage({inDevice, "Deinterlace", inFormat, {inWidth, inHeight}},
                                       ImageArgument{"frame", ioFrame, inRowBytes}))
        return refused;
    Frame const frame{ioFrame, inRowBytes, inFormat, inWidth, inHeight, inField == QV_DeinterlaceField_Upper ? 1 : 0};
    if (inDevice->mVendor != kDeviceVendor_NVIDIA)
        return DeinterlaceShared(inDevice, frame);
    return DeinterlaceSampler(inDevice, frame);
}

} // namespace KR
