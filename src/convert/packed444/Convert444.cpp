/*
 * A 4:4:4 conversion becomes one launch with a work item per pixel. The route supplies the kernel,
 * its module and which sides the kernel treats as float BGRA; the module then selects the global
 * that receives the colour record. Pairs without a route, a fitting float side or a kernel are
 * answered with kResult_NotImplemented before anything is uploaded.
 */
#include "convert/dispatch/Converters.h"
#include "convert/packed444/Routes444.h"
#include "convert/params/ColorParams.h"
#include "image/frame/LaunchPerPixel.h"

#include <Korrin/PixelFormats.h>

#include <string_view>

namespace KR {
namespace {

ColorParamsGlobal sRGBGlobal{kModule444};
ColorParamsGlobal sYUVGlobal{kModule444YUV};

ColorParamsGlobal& GlobalOf(char const* inModule)
{
    // The names are compared as text, so the result does not depend on the address of the string.
    // A name other than kModule444 selects the YUV global.
    return std::string_view(inModule) == kModule444 ? sRGBGlobal : sYUVGlobal;
}

// A side read or written as float BGRA holds four float channels, in halves only where the device has them.
bool HoldsFloatPixels(DevicePtr const& inDevice, bool inIsFloatSide, qelmediatypes::PixelFormat inFormat)
{
    // A side that the kernel handles in its own format passes untested. A direct ARGB route, with
    // neither side float, thus skips the device test altogether.
    return !inIsFloatSide || Accepts(inDevice, FloatPixels{inFormat});
}

} // namespace

int PixelFormatConvert_444(DevicePtr const& inDevice, void const* inSrc, int inSrcPitch,
                           qelmediatypes::PixelFormat inSrcFormat, void* outDest, int inDestPitch,
                           qelmediatypes::PixelFormat inDestFormat, int inWidth, int inHeight, bool inFlipVertically,
                           ColorParamsPtr inColorConvertParams, qelcore::utility::Guid const& inColorParamsGuid)
{
    Route444 const route = FindRoute444(inSrcFormat, inDestFormat);
    if (!route.mKernel || !HoldsFloatPixels(inDevice, route.mSourceIsFloat, inSrcFormat) ||
        !HoldsFloatPixels(inDevice, route.mDestIsFloat, inDestFormat))
        return kResult_NotImplemented;
    unsigned long long const global = GlobalOf(route.mModule).Find(inDevice);
    void* const kernel = route.mKernel->Find(inDevice);
    if (!kernel)
        return kResult_NotImplemented;

    // CUDA's kernels keep the rows in order: the source is read upwards from its last row instead.
    void const* source = inSrc;
    int sourcePitch = inSrcPitch;
    if (inFlipVertically && inDevice->mFramework == kDeviceFramework_CUDA) {
        // With 1080 rows and a pitch of 7680 bytes the source starts 1079 * 7680 = 8286720 bytes
        // in, and the negated pitch makes row y of the launch read row 1079 - y. The product is
        // taken in 64 bits because a large frame can exceed an int.
        source = static_cast<char const*>(inSrc) + i64{inHeight - 1} * inSrcPitch;
        sourcePitch = -inSrcPitch;
    }

    boost::shared_ptr<void> deviceParams;
    int const uploaded = UploadColorParams(inDevice, global, inColorConvertParams, inColorParamsGuid, deviceParams);
    if (uploaded < 0)
        return uploaded;
    LaunchShape const shape = PerPixelShape(inDevice, {inWidth, inHeight});
    // On other frameworks the source and its pitch arrive unchanged, and the flag at the end is
    // what tells the kernel of the flip.
    return LaunchKernel2D(inDevice, kernel, shape.mGroups, shape.mLocal, source, outDest,
                          static_cast<void const*>(deviceParams.get()), PitchInElements(sourcePitch, inSrcFormat),
                          inSrcFormat, PitchInElements(inDestPitch, inDestFormat), inDestFormat, inWidth, inHeight,
                          inFlipVertically);
}

} // namespace KR
