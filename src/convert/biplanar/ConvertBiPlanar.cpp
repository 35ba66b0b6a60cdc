// The bi-planar converter: host bi-planar Y'CbCr 4:2:0 pictures to and from the library's formats. The
// picture's rows lie the caller's pitch apart on that side: the luma plane's rows, then the chroma plane's.
// A source is sampled in place through textures; a field picture is read as its first field, every other
// row of both planes.

#include "convert/biplanar/BiPlanarRoutes.h"
#include "convert/dispatch/Converters.h"
#include "convert/params/ColorParams.h"
#include "core/config/Trace.h"
#include "image/frame/LaunchPerPixel.h"
#include "image/frame/TextureCache.h"

#include <Korrin/PixelFormats.h>

namespace KR {
namespace {

constexpr u32 kFieldPictureClass = 13;
constexpr u32 kFramePictureClass = 14;

ColorParamsGlobal sInGlobal{kBiPlanarInModule};
ColorParamsGlobal sOutGlobal{kBiPlanarOutModule};
ColorParamsGlobal sOut10bitGlobal{kBiPlanarOut10bitModule};

ColorParamsGlobal& GlobalOf(char const* inModule)
{
    std::string_view const module(inModule);
    if (module == kBiPlanarOutModule)
        return sOutGlobal;
    return module == kBiPlanarOut10bitModule ? sOut10bitGlobal : sInGlobal;
}

// What the textures of a source cover: one field of a field picture.
struct SourceGeometry {
    int mPitch;    // bytes from one row of the field to the next
    int mLumaRows; // rows of the field, rounded up
    int mChromaRows;
    int mEvenWidth; // the width rounded up to even
    int mPairs;     // luma pairs a row
};

SourceGeometry GeometryOf(qelmediatypes::PixelFormat inFormat, int inRowBytes, int inWidth, int inHeight)
{
    int const field = qelmediatypes::FormatClass(inFormat) == kFieldPictureClass ? 2 : 1;
    int const lumaRows = (inHeight - 1 + field) / field;
    // Every chroma row of the picture's that the field has: rounded up, but for a field of an odd height,
    // whose chroma the buffer holds only rounded down.
    int const chromaRows = field == 2 && inHeight % 2 != 0 ? lumaRows / 2 : (lumaRows + 1) / 2;
    return {field * inRowBytes, lumaRows, chromaRows, (inWidth + 1) / 2 * 2, (inWidth + 1) / 2};
}

// Separate planes and a work item per pixel suit Intel's OpenCL devices.
bool TakesTwoTextures(DevicePtr const& inDevice)
{
    return inDevice->mVendor == kDeviceVendor_Intel && inDevice->mFramework == kDeviceFramework_OpenCL;
}

struct Call {
    DevicePtr const& mDevice;
    void const* mSource;
    int mSrcPitch;
    qelmediatypes::PixelFormat mSourceFormat;
    void* mDest;
    int mDestPitch;
    qelmediatypes::PixelFormat mDestFormat;
    int mWidth;
    int mHeight;
};

int UploadFor(Call const& inCall, char const* inModule, ColorParamsPtr const& inColorConvertParams,
              qelcore::utility::Guid const& inColorParamsGuid, boost::shared_ptr<void>& outDeviceParams)
{
    return UploadColorParams(inCall.mDevice, GlobalOf(inModule).Find(inCall.mDevice), inColorConvertParams,
                             inColorParamsGuid, outDeviceParams);
}

unsigned DestPixelPitch(Call const& inCall)
{
    return static_cast<unsigned>(inCall.mDestPitch / BytesPerPixel(inCall.mDestFormat));
}

int DecodeThroughOneTexture(Call const& inCall, SourceGeometry const& inGeometry, void* inKernel,
                            void const* inDeviceParams)
{
    static TextureCache sTexture{kBiPlanarInModule, "inTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    // Luma rows as pairs of samples, then the chroma rows as pairs of chroma samples.
    Texture texture = sTexture.Copy(inCall.mDevice);
    if (int const bound =
            BindTexture(inCall.mDevice, texture, inCall.mSource, 0, inGeometry.mPitch, inGeometry.mEvenWidth / 2,
                        inGeometry.mLumaRows + inGeometry.mChromaRows, inCall.mSourceFormat, 2);
        bound < 0)
        return bound;
    LaunchShape const shape = PerPixelShape(inCall.mDevice, {inGeometry.mPairs, inGeometry.mLumaRows});
    return LaunchKernel2D(inCall.mDevice, inKernel, shape.mGroups, shape.mLocal, texture, inCall.mDest, inDeviceParams,
                          DestPixelPitch(inCall), inCall.mDestFormat, static_cast<unsigned>(inCall.mWidth),
                          static_cast<unsigned>(inCall.mHeight));
}

int DecodeThroughTwoTextures(Call const& inCall, SourceGeometry const& inGeometry, void* inKernel,
                             void const* inDeviceParams)
{
    static TextureCache sLuma{kBiPlanarInModule, "inTextureY", kTextureAddress_Clamp, kTextureFilter_Linear};
    static TextureCache sChroma{kBiPlanarInModule, "inTextureUV", kTextureAddress_Clamp, kTextureFilter_Linear};
    Texture luma = sLuma.Copy(inCall.mDevice);
    if (int const bound = BindTexture(inCall.mDevice, luma, inCall.mSource, 0, inGeometry.mPitch, inGeometry.mEvenWidth,
                                      inGeometry.mLumaRows, inCall.mSourceFormat, 1);
        bound < 0)
        return bound;
    Texture chroma = sChroma.Copy(inCall.mDevice);
    if (int const bound =
            BindTexture(inCall.mDevice, chroma, inCall.mSource, inGeometry.mPitch * inGeometry.mLumaRows,
                        inGeometry.mPitch, inGeometry.mEvenWidth / 2, inGeometry.mChromaRows, inCall.mSourceFormat, 2);
        bound < 0)
        return bound;
    LaunchShape const shape = PerPixelShape(inCall.mDevice, {inCall.mWidth, inGeometry.mLumaRows});
    return LaunchKernel2D(inCall.mDevice, inKernel, shape.mGroups, shape.mLocal, luma, chroma, inCall.mDest,
                          inDeviceParams, DestPixelPitch(inCall), inCall.mDestFormat,
                          static_cast<unsigned>(inCall.mWidth), static_cast<unsigned>(inCall.mHeight));
}

// A bi-planar source, field or frame picture, to four float channels. Field kernels are given the
// picture's height and write the field line-doubled to it.
int Decode(Call const& inCall, ColorParamsPtr const& inColorConvertParams,
           qelcore::utility::Guid const& inColorParamsGuid)
{
    if (!Accepts(inCall.mDevice, FloatPixels{inCall.mDestFormat}))
        return kResult_NotImplemented;
    BiPlanarInput const input = FindBiPlanarInput(inCall.mSourceFormat);
    bool const twoTextures = TakesTwoTextures(inCall.mDevice);
    KernelCache* const cache = twoTextures ? input.mTwoTextures : input.mOneTexture;
    void* const kernel = cache ? cache->Find(inCall.mDevice) : nullptr;
    if (!kernel)
        return kResult_NotImplemented;
    boost::shared_ptr<void> deviceParams;
    if (int const uploaded =
            UploadFor(inCall, kBiPlanarInModule, inColorConvertParams, inColorParamsGuid, deviceParams);
        uploaded < 0)
        return uploaded;
    SourceGeometry const geometry = GeometryOf(inCall.mSourceFormat, inCall.mSrcPitch, inCall.mWidth, inCall.mHeight);
    void const* const params = deviceParams.get();
    return twoTextures ? DecodeThroughTwoTextures(inCall, geometry, kernel, params)
                       : DecodeThroughOneTexture(inCall, geometry, kernel, params);
}

// Four float channels to a bi-planar frame picture, a work item per 2 x 2 block.
int Encode(Call const& inCall, ColorParamsPtr const& inColorConvertParams,
           qelcore::utility::Guid const& inColorParamsGuid)
{
    if (qelmediatypes::FormatClass(inCall.mDestFormat) != kFramePictureClass)
        return kResult_NotImplemented;
    void* kernel = nullptr;
    if (!PixelFormatConvert_BiPlanarOut(inCall.mDevice, inCall.mSourceFormat, inCall.mDestFormat, kernel))
        return kResult_NotImplemented;
    boost::shared_ptr<void> deviceParams;
    if (int const uploaded = UploadFor(inCall, BiPlanarOutModule(inCall.mDestFormat), inColorConvertParams,
                                       inColorParamsGuid, deviceParams);
        uploaded < 0)
        return uploaded;
    // Every block, the partial ones of an odd size included; the kernel is given the width itself, so
    // that it reads and writes no column past it.
    LaunchShape const shape = PerPixelShape(inCall.mDevice, {(inCall.mWidth + 1) / 2, (inCall.mHeight + 1) / 2});
    return LaunchKernel2D(inCall.mDevice, kernel, shape.mGroups, shape.mLocal, inCall.mSource, inCall.mDest,
                          static_cast<void const*>(deviceParams.get()), inCall.mHeight,
                          PitchInElements(inCall.mSrcPitch, inCall.mSourceFormat), inCall.mDestPitch,
                          inCall.mSourceFormat, inCall.mWidth, inCall.mHeight);
}

// The kernels address a bi-planar picture's rows by whole chroma pairs.
bool StartsRowsOnPairs(qelmediatypes::PixelFormat inFormat, int inPitch)
{
    int const pairBytes = qelmediatypes::DepthCode(inFormat) == 0 ? 2 : 4;
    return inPitch % pairBytes == 0;
}

} // namespace

KR_CONVERTER_ELEVEN_ARGUMENTS(PixelFormatConvert_BiPlanar)
{
    KR_TRACE("Korrin", 7,
             "KR::PixelFormatConvert_BiPlanar"
                 << ": inSrcFormat = " << qelmediatypes::CodeText(inSrcFormat)
                 << ": inDestFormat = " << qelmediatypes::CodeText(inDestFormat) << TraceEndl);
    bool const sourceSide = qelmediatypes::IsBiPlanar(inSrcFormat);
    if (!StartsRowsOnPairs(sourceSide ? inSrcFormat : inDestFormat, sourceSide ? inSrcPitch : inDestPitch)) {
        KR_TRACE("Korrin", 0,
                 "KR::PixelFormatConvert_BiPlanar: refused the " << (sourceSide ? "source" : "destination")
                                                                 << " pitch, which splits a chroma pair" << TraceEndl);
        return kResult_Failure;
    }
    Call const call{inDevice, inSrc, inSrcPitch, inSrcFormat, outDest, inDestPitch, inDestFormat, inWidth, inHeight};
    if (IsExtendedPixelFormat(inSrcFormat))
        return Encode(call, inColorConvertParams, inColorParamsGuid);
    if (IsExtendedPixelFormat(inDestFormat))
        return Decode(call, inColorConvertParams, inColorParamsGuid);
    return kResult_NotImplemented;
}

} // namespace KR
