#pragma once
// The parts of the Motion renderer: the call as the paths see it, and the two drawing paths.

#include "image/frame/ImageArguments.h"
#include "image/frame/KernelCache.h"

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>
#include <qelmediatypes/RenderQuality.h>

#include <Quivrel/BlendMode.h>

namespace KR {

// The arguments of one call with the quantities derived from them. Rectangles are origin and size; the far
// edges (right, bottom) are the sums. mCorrection is the destination aspect over the source aspect;
// mOffsetX/Y where the anchored source lies in the destination rectangle.
struct MotionCall {
    void const* mSource;
    int mSourceRowBytes;
    int mSourceX, mSourceY, mSourceWidth, mSourceHeight, mSourceNumerator, mSourceDenominator;
    void* mDestination;
    int mDestinationRowBytes;
    int mDestinationX, mDestinationY, mDestinationWidth, mDestinationHeight;
    qelmediatypes::PixelFormat mFormat;
    float mPositionX, mPositionY, mAnchorX, mAnchorY, mScaleX, mScaleY, mRotationDegrees, mOpacity;
    QV_BlendMode mBlendMode;
    bool mCompositeOver;
    bool mLinear;
    qelmediatypes::RenderQuality mQuality;

    float mCorrection;
    float mOffsetX, mOffsetY;
    bool mRotation;
    bool mOrigins;

    int SourceRight() const { return mSourceX + mSourceWidth; }
    int SourceBottom() const { return mSourceY + mSourceHeight; }
    int DestinationRight() const { return mDestinationX + mDestinationWidth; }
    int DestinationBottom() const { return mDestinationY + mDestinationHeight; }
};

// The source and destination rectangles as the frame checks them.
inline ImageArgument SourceImage(MotionCall const& inCall)
{
    return {.mName = "source",
            .mData = inCall.mSource,
            .mRowBytes = inCall.mSourceRowBytes,
            .mOrigin = {inCall.mSourceX, inCall.mSourceY},
            .mSize = std::array{inCall.mSourceWidth, inCall.mSourceHeight}};
}

inline ImageArgument DestinationImage(MotionCall const& inCall)
{
    return {.mName = "destination",
            .mData = inCall.mDestination,
            .mRowBytes = inCall.mDestinationRowBytes,
            .mOrigin = {inCall.mDestinationX, inCall.mDestinationY},
            .mSize = std::array{inCall.mDestinationWidth, inCall.mDestinationHeight}};
}

// The kernels of the high-quality path, found for the call's device.
struct HighQualityKernels {
    void* mPrepare;
    void* mHorizontal;
    void* mQuad;
};

// Equal within 8e-6.
bool IsEqual(float inA, float inB);
// Equal to the nearest whole number (halves upward) within 8e-6.
bool IsWhole(float inValue);

// The rotation in radians, formed in double precision.
float RotationRadians(float inDegrees);

int MotionStandard(DevicePtr const& inDevice, MotionCall const& inCall, void* inKernel);
int MotionHighQuality(DevicePtr const& inDevice, MotionCall const& inCall, HighQualityKernels const& inKernels);

} // namespace KR
