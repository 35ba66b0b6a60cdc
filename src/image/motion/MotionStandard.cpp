// The single-launch path: the source read through a texture with the sampler's filtering.

#include "image/frame/LaunchPerPixel.h"
#include "image/frame/TextureCache.h"
#include "image/motion/MotionPaths.h"

namespace KR {

// Binds the source first and tests inKernel second, so a refused source is reported ahead of a
// missing kernel. What remains is turned into pixel units and passed to a single launch.
int MotionStandard(DevicePtr const& inDevice, MotionCall const& inCall, void* inKernel)
{
    // Each static is built on the first call and shared by later ones, so the call binds the
    // Texture that Copy returns and not the cache itself. The two differ only in their sampler
    // filter.
    static TextureCache sBilinear{"Motion", "inBilinearSrc", kTextureAddress_Clamp, kTextureFilter_Linear};
    static TextureCache sPoint{"Motion", "inPointSrc", kTextureAddress_Clamp, kTextureFilter_Point};
    bool const bilinear = inCall.mQuality >= qelmediatypes::kRenderQuality_Low;
    Texture texture = bilinear ? sBilinear.Copy(inDevice) : sPoint.Copy(inDevice);
    int const bound = BindTexture(inDevice, texture, inCall.mSource, 0, inCall.mSourceRowBytes, inCall.SourceRight(),
                                  inCall.SourceBottom(), inCall.mFormat, 0);
    // Only a negative result ends the call; zero and positive results both go on to the launch.
    if (bound < 0)
        return bound;
    if (!inKernel)
        return kResult_NotImplemented;

    // The kernel takes its pitches in whole pixels, and the integer division below drops any
    // remainder.
    int const bytesPerPixel = BytesPerPixel(inCall.mFormat);
    // The half pixel that brings a destination pixel to its centre is added here, once.
    float const positionX = (-inCall.mPositionX) * static_cast<float>(inCall.mDestinationWidth) -
                            static_cast<float>(inCall.mDestinationX) + 0.5f;
    // With a height of 100, mPositionY 0.5 and mDestinationY 10 this is -50 - 10 + 0.5 = -59.5.
    float const positionY = (-inCall.mPositionY) * static_cast<float>(inCall.mDestinationHeight) -
                            static_cast<float>(inCall.mDestinationY) + 0.5f;
    // The texture's offset counts pixels from the base the handler bound to the first pixel of the source.
    float const anchorX = static_cast<float>(texture.mOffset) +
                          static_cast<float>(inCall.mSourceWidth) * inCall.mAnchorX +
                          static_cast<float>(inCall.mSourceX);
    // The texture's offset is added to the X anchor alone. With mSourceY 20, a height of 200 and
    // mAnchorY 0.5 the result is 120.
    float const anchorY =
        static_cast<float>(inCall.mSourceY) + static_cast<float>(inCall.mSourceHeight) * inCall.mAnchorY;
    LaunchShape const shape = PerPixelShape(inDevice, {inCall.mDestinationWidth, inCall.mDestinationHeight});
    // The scales are passed as reciprocals, so a scale of 2 arrives as 0.5.
    return LaunchKernel2D(inDevice, inKernel, shape.mGroups, shape.mLocal, texture, texture, inCall.mDestination,
                          inCall.mSourceRowBytes / bytesPerPixel, inCall.SourceRight(), inCall.SourceBottom(),
                          inCall.mSourceNumerator, inCall.mSourceDenominator,
                          inCall.mDestinationRowBytes / bytesPerPixel, inCall.mDestinationX, inCall.mDestinationY,
                          inCall.DestinationRight(), inCall.DestinationBottom(), inCall.mFormat, positionX, positionY,
                          anchorX, anchorY, 1.0f / inCall.mScaleX, 1.0f / inCall.mScaleY,
                          RotationRadians(inCall.mRotationDegrees), inCall.mCorrection, inCall.mOpacity,
                          static_cast<int>(inCall.mBlendMode), static_cast<int>(inCall.mCompositeOver),
                          static_cast<int>(inCall.mLinear), static_cast<int>(inCall.mQuality));
}

} // namespace KR
