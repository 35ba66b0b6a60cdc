// Planar 4:2:0 pictures to the float pixel. The planes lie in one buffer where the host's renderer puts
// them; each is read through a texture of the module, so the kernels sample the chroma between its rows and
// columns.

#include "convert/dispatch/Converters.h"
#include "convert/dispatch/FloatKernelNames.h"
#include "convert/params/ColorParams.h"
#include "core/config/Trace.h"
#include "image/frame/LaunchPerPixel.h"
#include "image/frame/TextureCache.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/Transfers.h>

#include <Quivrel/PlaneLayout.h>

#include <qelmediatypes/NamedFormats.h>

#include <algorithm>
#include <limits>
#include <span>

namespace KR {
namespace {

constexpr char kModule[] = "PixelFormatConvert_420";

struct Row420 {
    qelmediatypes::PixelFormat mFormat;
    KernelCache mKernel;
};

// The sources in the order they are looked for; each has its kernel, named after it.
// clang-format off
#define KR_PLANAR_420_TOKENS(X) \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601) X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601) \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601_FullRange) X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601_FullRange) \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709) X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709) \
    X(YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709_FullRange) X(YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709_FullRange) \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601) X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601) \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601_FullRange) X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601_FullRange) \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709) X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709) \
    X(YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange) X(YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange)
// clang-format on
#define KR_ROW_420(Token) {qelmediatypes::kPixelFormat_##Token, {kModule, KR_TO_FLOAT(Token)}},

Row420 sRows[] = {KR_PLANAR_420_TOKENS(KR_ROW_420)};

ColorParamsGlobal sGlobal{kModule};

Row420* FindRow(qelmediatypes::PixelFormat inFormat)
{
    for (Row420& row : sRows)
        if (row.mFormat == inFormat)
            return &row;
    return nullptr;
}

bool IsFramePicture(qelmediatypes::PixelFormat inFormat)
{
    constexpr u32 kMPEG2FrameClass = 10;
    constexpr u32 kMPEG4FrameClass = 12;
    u32 const formatClass = qelmediatypes::FormatClass(inFormat);
    return formatClass == kMPEG2FrameClass || formatClass == kMPEG4FrameClass;
}

// The Y, U and V planes as the renderer lays them out: byte offsets from the buffer's start and row bytes.
struct Planes {
    int mOffset[3];
    int mRowBytes[3];
};

// kResult_Failure when the renderer has no layout for the size (a picture one column wide has no chroma);
// kResult_ArgumentOverflow when a plane lies beyond the reach of a binding.
int PlanesOf(qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, Planes& outPlanes)
{
    std::uint64_t offsets[3] = {};
    std::int32_t rowBytes[3] = {};
    QV_GetPlanarBuffers(nullptr, QV_QELPixelFormatToQVPixelFormat(inFormat), inWidth, inHeight, offsets, rowBytes);
    for (int plane = 0; plane < 3; ++plane) {
        if (rowBytes[plane] <= 0) {
            KR_TRACE("Korrin", 0,
                     "KR::PixelFormatConvert_420: refused the size, for which the picture has no planes" << TraceEndl);
            return kResult_Failure;
        }
        // A field's lower rows start a row further on, and its chroma is bound at twice the pitch.
        std::uint64_t const reach = offsets[plane] + 2 * static_cast<std::uint64_t>(rowBytes[plane]);
        if (reach > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return kResult_ArgumentOverflow;
        outPlanes.mOffset[plane] = static_cast<int>(offsets[plane]);
        outPlanes.mRowBytes[plane] = rowBytes[plane];
    }
    return kResult_Success;
}

// The module's textures, each loaded once per device and context generation.
struct Textures420 {
    TextureCache mY{kModule, "inYPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    TextureCache mUpperU{kModule, "inUpperUPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    TextureCache mUpperV{kModule, "inUpperVPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    TextureCache mLowerU{kModule, "inLowerUPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    TextureCache mLowerV{kModule, "inLowerVPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    TextureCache mFrameU{kModule, "inFrameCodedUPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
    TextureCache mFrameV{kModule, "inFrameCodedVPlaneTexture", kTextureAddress_Clamp, kTextureFilter_Linear};
};

// The seven texture arguments in the kernels' order: Y, frame U and V, upper U and V, lower U and V.
enum TextureArgument { kY, kFrameU, kFrameV, kUpperU, kUpperV, kLowerU, kLowerV, kTextureArgumentCount };

struct PlaneBinding {
    TextureArgument mArgument;
    TextureCache Textures420::*mCache;
    int mPlane;
    int mField; // 0 the upper (even) rows, 1 the lower; a frame picture's chroma is its upper field
};

constexpr PlaneBinding kFieldBindings[] = {{kUpperU, &Textures420::mUpperU, 1, 0},
                                           {kUpperV, &Textures420::mUpperV, 2, 0},
                                           {kLowerU, &Textures420::mLowerU, 1, 1},
                                           {kLowerV, &Textures420::mLowerV, 2, 1}};
constexpr PlaneBinding kFrameBindings[] = {{kFrameU, &Textures420::mFrameU, 1, 0},
                                           {kFrameV, &Textures420::mFrameV, 2, 0}};

// Chroma rows of the picture, or of one field: half its luma rows, rounded up. A field picture of one row
// has no lower field; its lower textures get one row, which no pixel reads.
int ChromaRows(bool inFrame, int inHeight, int inField)
{
    int const lumaRows = inFrame ? inHeight : (inHeight + 1 - inField) / 2;
    return std::max((lumaRows + 1) / 2, 1);
}

// Chroma columns: half the width, rounded up, where the plane's rows hold the last one (they hold
// width / 2 samples, rounded up to 128 bytes).
int ChromaColumns(int inWidth, int inRowBytes) { return std::min((inWidth + 1) / 2, inRowBytes); }

struct Call420 {
    DevicePtr const& mDevice;
    void const* mSource;
    qelmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
};

// Binds the planes; the arguments a picture does not read get the luma texture. The first negative
// result is returned.
int BindPlanes(Call420 const& inCall, Planes const& inPlanes, Texture (&outTextures)[kTextureArgumentCount])
{
    static Textures420 sTextures;
    Texture& luma = outTextures[kY];
    luma = sTextures.mY.Copy(inCall.mDevice);
    if (int const bound = BindTexture(inCall.mDevice, luma, inCall.mSource, inPlanes.mOffset[0], inPlanes.mRowBytes[0],
                                      inCall.mWidth, inCall.mHeight, inCall.mFormat, 0);
        bound < 0)
        return bound;
    for (int argument = kFrameU; argument < kTextureArgumentCount; ++argument)
        outTextures[argument] = luma;
    bool const frame = IsFramePicture(inCall.mFormat);
    int const pitchRows = frame ? 1 : 2;
    for (PlaneBinding const& binding :
         frame ? std::span<PlaneBinding const>(kFrameBindings) : std::span<PlaneBinding const>(kFieldBindings)) {
        int const rowBytes = inPlanes.mRowBytes[binding.mPlane];
        int const offset = inPlanes.mOffset[binding.mPlane] + binding.mField * rowBytes;
        Texture& texture = outTextures[binding.mArgument];
        texture = (sTextures.*binding.mCache).Copy(inCall.mDevice);
        if (int const bound = BindTexture(inCall.mDevice, texture, inCall.mSource, offset, pitchRows * rowBytes,
                                          ChromaColumns(inCall.mWidth, rowBytes),
                                          ChromaRows(frame, inCall.mHeight, binding.mField), inCall.mFormat, 0);
            bound < 0)
            return bound;
    }
    return kResult_Success;
}

} // namespace

KR_CONVERTER_ELEVEN_ARGUMENTS(PixelFormatConvert_420)
{
    if (!IsExtendedPixelFormat(inDestFormat) || !Accepts(inDevice, FloatPixels{inDestFormat}))
        return kResult_NotImplemented;
    Row420* const row = FindRow(inSrcFormat);
    if (!row)
        return kResult_NotImplemented;
    void* const kernel = row->mKernel.Find(inDevice);
    if (!kernel)
        return kResult_NotImplemented;
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    Planes planes{};
    if (int const laidOut = PlanesOf(inSrcFormat, inWidth, inHeight, planes); laidOut < 0)
        return laidOut;
    // The planes lie where the renderer puts them, which only its own pitch describes.
    if (inSrcPitch != planes.mRowBytes[0]) {
        KR_TRACE("Korrin", 0,
                 "KR::PixelFormatConvert_420: refused the source pitch, which is not the row bytes of the picture's "
                 "luma plane"
                     << TraceEndl);
        return kResult_Failure;
    }
    Texture textures[kTextureArgumentCount];
    if (int const bound = BindPlanes({inDevice, inSrc, inSrcFormat, inWidth, inHeight}, planes, textures); bound < 0)
        return bound;
    boost::shared_ptr<void> deviceParams;
    int const uploaded =
        UploadColorParams(inDevice, sGlobal.Find(inDevice), inColorConvertParams, inColorParamsGuid, deviceParams);
    if (uploaded < 0)
        return uploaded;
    LaunchShape const shape = PerPixelShape(inDevice, {inWidth, inHeight});
    return LaunchKernel2D(inDevice, kernel, shape.mGroups, shape.mLocal, textures[kY], textures[kFrameU],
                          textures[kFrameV], textures[kUpperU], textures[kUpperV], textures[kLowerU], textures[kLowerV],
                          outDest, static_cast<void const*>(deviceParams.get()), static_cast<int>(textures[kY].mOffset),
                          static_cast<int>(textures[kFrameU].mOffset), static_cast<int>(textures[kFrameV].mOffset),
                          static_cast<int>(textures[kUpperU].mOffset), static_cast<int>(textures[kUpperV].mOffset),
                          static_cast<int>(textures[kLowerU].mOffset), static_cast<int>(textures[kLowerV].mOffset),
                          PitchInElements(inDestPitch, inDestFormat), inDestFormat, inWidth, inHeight);
}

} // namespace KR
