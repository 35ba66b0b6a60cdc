/*
 * A 4:2:2 conversion runs here as one kernel launch. PixelFormatConvert_422 looks up the route of
 * the pair and checks the library's side against the device, then Launch422 finds the kernel,
 * uploads the colour record and launches. Each launch goes through the same sGlobal, the module's
 * place for the colour record. The kernel is looked up before the upload, so a missing one costs
 * no transfer.
 */
#include "convert/packed422/Convert422.h"

#include "convert/packed422/Routes422.h"
#include "convert/params/ColorParams.h"
#include "image/frame/LaunchPerPixel.h"

#include <Korrin/ModuleManager.h>

namespace KR {
namespace {

constexpr int kPreferL1Cache = 2;

ColorParamsGlobal sGlobal{kModule422};

// On CUDA the first 4:2:2 kernel that runs on a device prefers the L1 cache to shared memory; considered
// once per device and generation.
void PreferL1Cache(DevicePtr const& inDevice, void* inKernel)
{
    static std::array<u64, kDeviceSlotCount> sStamps{};
    u32 const slot = DeviceSlotIndex(*inDevice);
    // A changed context generation no longer equals the stamp, so the preference is set again for
    // the new context. A device whose slot lies outside the table keeps its default setting.
    if (slot >= sStamps.size() || sStamps[slot] == inDevice->mContextGeneration)
        return;
    // The stamp is set before the conditions are tested, so a device that does not meet them is
    // not examined again in this generation.
    sStamps[slot] = inDevice->mContextGeneration;
    if (inDevice->mFramework == kDeviceFramework_CUDA && inDevice->mComputeCapability >= 2.0 &&
        inDevice->mModuleManager)
        inDevice->mModuleManager->SetKernelCacheConfig(inKernel, kPreferL1Cache);
}

} // namespace

int Launch422(DevicePtr const& inDevice, KernelCache& ioKernel, int inPixelsPerItem, void const* inSrc, int inSrcPitch,
              qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
              qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight, ColorParamsPtr inColorConvertParams,
              qelcore::utility::Guid const& inColorParamsGuid)
{
    void* const kernel = ioKernel.Find(inDevice);
    if (!kernel)
        return kResult_NotImplemented;
    PreferL1Cache(inDevice, kernel);
    // The launch gets only the raw pointer of this record, so the owner stays in scope until the
    // launch call has returned.
    boost::shared_ptr<void> deviceParams;
    int const uploaded =
        UploadColorParams(inDevice, sGlobal.Find(inDevice), inColorConvertParams, inColorParamsGuid, deviceParams);
    if (uploaded < 0)
        return uploaded;
    // The count is rounded up so that a part-filled unit at the end of a row still gets an item:
    // 1921 pixels in pairs give 960 + 1 = 961 items, and 1280 pixels in groups of six give 213 + 1
    // = 214.
    int const items = inWidth / inPixelsPerItem + (inWidth % inPixelsPerItem != 0 ? 1 : 0);
    LaunchShape const shape = PerPixelShape(inDevice, {items, inHeight});
    // The launch shape counts items, but the kernel is still told the width in pixels. Each pitch
    // is converted from bytes to elements of its own side's format.
    return LaunchKernel2D(inDevice, kernel, shape.mGroups, shape.mLocal, inSrc, outDest,
                          static_cast<void const*>(deviceParams.get()), PitchInElements(inSrcPitch, inSrcFormat),
                          inSrcFormat, PitchInElements(inDestPitch, inDestFormat), inDestFormat, inWidth, inHeight);
}

int PixelFormatConvert_422(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch,
                           qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                           qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight,
                           ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid)
{
    Route422 const route = FindRoute422(inSrcFormat, inDestFormat);
    // The kernels read or write the library's side as four float channels, whatever its format.
    if (!route.mKernel || !Accepts(inDevice, FloatPixels{route.mToOwn ? inDestFormat : inSrcFormat}))
        return kResult_NotImplemented;
    return Launch422(inDevice, *route.mKernel, route.mPixelsPerItem, inSrc, inSrcPitch, inSrcFormat, outDest,
                     inDestPitch, inDestFormat, inWidth, inHeight, std::move(inColorConvertParams), inColorParamsGuid);
}

} // namespace KR
