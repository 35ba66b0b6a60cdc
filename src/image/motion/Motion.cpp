/*
 * Draws a layer, scaled, rotated, flipped or faded, into a destination rectangle, choosing between
 * clearing, copying and two renderers. Motion checks its arguments and packs them into a
 * MotionCall through Derive; the choice of route then reads that struct. A degenerate layer ends
 * in Clear, an unmoved one at its own size in Copy, and the rest go to MotionHighQuality or
 * MotionStandard. The order matters: positive aspect terms and finite values must be established
 * before Derive divides and the predicates compare.
 */
#include <Korrin/Motion.h>

#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"
#include "image/motion/MotionPaths.h"

#include <Korrin/Alpha.h>
#include <Korrin/Composite.h>
#include <Korrin/Fills.h>

#include <cmath>
#include <utility>

namespace KR {
namespace {

// Works on a copy and fills the derived fields, replacing the placeholders Motion passes. The
// aspect terms must be positive, since two of them form the divisor.
MotionCall Derive(MotionCall inCall, int inDestinationNumerator, int inDestinationDenominator)
{
    MotionCall call = inCall;
    // Source pixels of 2:1 drawn into 1:1 give (1 * 1) / (2 * 1) = 0.5; dividing the horizontal
    // scale by it doubles the width in destination pixels.
    call.mCorrection = static_cast<float>(call.mSourceDenominator * inDestinationNumerator) /
                       static_cast<float>(call.mSourceNumerator * inDestinationDenominator);
    // For widths of 1920 and 960 with position and anchor at 0.5 this is 960 - 480 = 480. The
    // rectangle origins are left out and tracked by mOrigins.
    call.mOffsetX = static_cast<float>(call.mDestinationWidth) * call.mPositionX -
                    static_cast<float>(call.mSourceWidth) * call.mAnchorX;
    call.mOffsetY = static_cast<float>(call.mDestinationHeight) * call.mPositionY -
                    static_cast<float>(call.mSourceHeight) * call.mAnchorY;
    call.mRotation = !IsEqual(call.mRotationDegrees, 0.0f);
    call.mOrigins = call.mSourceX != 0 || call.mSourceY != 0 || call.mDestinationX != 0 || call.mDestinationY != 0;
    // Without compositing over, a mode other than Normal would drop the opacity: the layer replaces.
    if (!call.mCompositeOver && call.mBlendMode != QV_BlendMode_Normal) {
        call.mOpacity = 1.0f;
        call.mBlendMode = QV_BlendMode_Normal;
    }
    return call;
}

bool IsUnitScale(MotionCall const& inCall)
{
    return IsEqual(inCall.mScaleX, 1.0f) && IsEqual(std::fabs(inCall.mScaleY), 1.0f) &&
           IsEqual(inCall.mCorrection, 1.0f);
}

// Compares the fractions and sizes, not the offsets: a layer whose offset happens to be 0 between
// rectangles of different sizes still counts as moved, which keeps it out of Copy, where one size
// serves both images.
bool IsTranslation(MotionCall const& inCall)
{
    return !(IsEqual(inCall.mPositionX, inCall.mAnchorX) && IsEqual(inCall.mPositionY, inCall.mAnchorY) &&
             inCall.mSourceWidth == inCall.mDestinationWidth && inCall.mSourceHeight == inCall.mDestinationHeight);
}

// Nothing to draw: no layer (an empty rectangle), or a layer squeezed to nothing along either axis.
bool IsDegenerate(MotionCall const& inCall)
{
    // The two axes treat the sign differently: a scale x of -1 draws nothing, while a scale y of
    // -1 is a flip and goes on.
    return inCall.mScaleX - kAmountTolerance <= 0.0f || std::fabs(inCall.mScaleY) < kAmountTolerance ||
           inCall.mSourceWidth <= 0 || inCall.mSourceHeight <= 0 || inCall.mDestinationWidth <= 0 ||
           inCall.mDestinationHeight <= 0;
}

int Clear(DevicePtr const& inDevice, MotionCall const& inCall)
{
    if (inCall.mCompositeOver)
        return kResult_Success;
    return FillWithTransparentBlack(inDevice, inCall.mDestination, inCall.mDestinationRowBytes, inCall.mFormat,
                                    inCall.mDestinationX, inCall.mDestinationY, inCall.mDestinationWidth,
                                    inCall.mDestinationHeight);
}

// Takes the base pointers and the source size alone, so it is right only when the origins are 0
// and the sizes agree, as Motion has tested. Compositing reads the destination as the background
// and writes back to it. In the other branch Derive has already made the blend mode Normal, so
// only the opacity is left to apply.
int Copy(DevicePtr const& inDevice, MotionCall const& inCall)
{
    if (inCall.mCompositeOver)
        return Composite(inDevice, inCall.mSource, inCall.mSourceRowBytes, inCall.mDestination,
                         inCall.mDestinationRowBytes, inCall.mDestination, inCall.mDestinationRowBytes, inCall.mFormat,
                         inCall.mSourceWidth, inCall.mSourceHeight, inCall.mOpacity, inCall.mBlendMode, inCall.mLinear,
                         false);
    return AlphaGain(inDevice, inCall.mSource, inCall.mSourceRowBytes, inCall.mDestination, inCall.mDestinationRowBytes,
                     inCall.mFormat, inCall.mSourceWidth, inCall.mSourceHeight, inCall.mOpacity);
}

} // namespace

// NaN on either side compares as unequal.
bool IsEqual(float inA, float inB) { return std::fabs(inA - inB) < kAmountTolerance; }

bool IsWhole(float inValue) { return IsEqual(inValue, std::floor(inValue + 0.5f)); }

float RotationRadians(float inDegrees)
{
    return static_cast<float>(static_cast<double>(inDegrees) * 3.141592653589793 / 180.0);
}

int Motion(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceX, int inSourceY,
           int inSourceWidth, int inSourceHeight, int inSourcePARNumerator, int inSourcePARDenominator,
           void* outDestination, int inDestinationRowBytes, int inDestinationX, int inDestinationY,
           int inDestinationWidth, int inDestinationHeight, int inDestinationPARNumerator,
           int inDestinationPARDenominator, qelmediatypes::PixelFormat inFormat, float inPositionX, float inPositionY,
           float inAnchorX, float inAnchorY, float inScaleX, float inScaleY, float inRotationDegrees, float inOpacity,
           QV_BlendMode inBlendMode, bool inCompositeOver, bool inLinear, qelmediatypes::RenderQuality inQuality)
{
    static KernelCache sMotion{"Motion", "MotionKernel"};
    static KernelCache sPrepare{"MotionHighQuality", "MotionPrepSourceKernel"};
    static KernelCache sHorizontal{"MotionHighQuality", "HorizontalOnlyScaleKernel"};
    static KernelCache sQuad{"MotionHighQuality", "MotionRenderQuadKernel"};
    if (i32 const refused = CheckDevice(inDevice, "Motion"))
        return refused;
    // Looked up before anything else, so that every call refreshes the device's entries.
    void* const motionKernel = sMotion.Find(inDevice);
    if (i32 const refused = CheckEnumerated("Motion", "quality", inQuality))
        return refused;
    HighQualityKernels kernels{nullptr, nullptr, nullptr};
    bool const highQuality = inQuality >= qelmediatypes::kRenderQuality_High;
    if (highQuality)
        kernels = {sPrepare.Find(inDevice), sHorizontal.Find(inDevice), sQuad.Find(inDevice)};

    // A pixel aspect term of 0 has no meaning and would divide by zero.
    if (inSourcePARNumerator <= 0 || inSourcePARDenominator <= 0 || inDestinationPARNumerator <= 0 ||
        inDestinationPARDenominator <= 0)
        return kResult_Failure;
    // As Composite refuses them.
    if (CheckEnumerated("Motion", "blend mode", inBlendMode))
        return kResult_NotImplemented;
    // A NaN scale fails the comparisons in IsDegenerate, so it would pass on to the renderers if
    // it were not refused here.
    for (auto const& [name, value] : {std::pair{"position x", inPositionX},
                                      {"position y", inPositionY},
                                      {"anchor x", inAnchorX},
                                      {"anchor y", inAnchorY},
                                      {"scale x", inScaleX},
                                      {"scale y", inScaleY},
                                      {"rotation", inRotationDegrees},
                                      {"opacity", inOpacity}})
        if (i32 const refused = CheckFinite("Motion", name, value))
            return refused;
    // The initialisers follow the field order of MotionCall, so a field added there needs its
    // value here at the same place. The last five are placeholders for Derive; the destination
    // aspect is passed beside the struct, which keeps only its effect in mCorrection.
    MotionCall const call = Derive({inSource,
                                    inSourceRowBytes,
                                    inSourceX,
                                    inSourceY,
                                    inSourceWidth,
                                    inSourceHeight,
                                    inSourcePARNumerator,
                                    inSourcePARDenominator,
                                    outDestination,
                                    inDestinationRowBytes,
                                    inDestinationX,
                                    inDestinationY,
                                    inDestinationWidth,
                                    inDestinationHeight,
                                    inFormat,
                                    inPositionX,
                                    inPositionY,
                                    inAnchorX,
                                    inAnchorY,
                                    inScaleX,
                                    inScaleY,
                                    inRotationDegrees,
                                    inOpacity,
                                    inBlendMode,
                                    inCompositeOver,
                                    inLinear,
                                    inQuality,
                                    0.0f,
                                    0.0f,
                                    0.0f,
                                    false,
                                    false},
                                   inDestinationPARNumerator, inDestinationPARDenominator);

    // Comes before the image checks, so an empty rectangle is treated as nothing to draw and does
    // not reach CheckImages.
    if (IsDegenerate(call))
        return Clear(inDevice, call);
    if (i32 const refused =
            CheckImages({inDevice, "Motion", call.mFormat, {call.mDestinationWidth, call.mDestinationHeight}},
                        {SourceImage(call), DestinationImage(call)}))
        return refused;
    bool const unitScale = IsUnitScale(call);
    bool const flip = call.mScaleY < 0.0f;
    // A flip has to be excluded by itself because IsUnitScale ignores the sign of scale y. This
    // shortcut also comes ahead of the format test below, which applies to the two renderers
    // alone.
    if (unitScale && !IsTranslation(call) && !call.mOrigins && !call.mRotation && !flip)
        return Copy(inDevice, call);
    if (!Accepts(inDevice, FloatPixels{call.mFormat}))
        return kResult_Failure;
    // At unit scale with whole offsets, destination pixels fall on source pixels and nothing has
    // to be resampled: an offset of 480 goes to the standard path, while 480.5 may take the
    // high-quality one. The origins are integers and cannot change this.
    bool const wholePixelShift = unitScale && !call.mRotation && IsWhole(call.mOffsetX) && IsWhole(call.mOffsetY);
    // Only a missing quadrilateral kernel falls back to the standard path; the other two are
    // tested inside MotionHighQuality, which returns kResult_NotImplemented when it needs one that
    // is null.
    if (highQuality && kernels.mQuad && !wholePixelShift)
        return MotionHighQuality(inDevice, call, kernels);
    return MotionStandard(inDevice, call, motionKernel);
}

int Scale(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceWidth, int inSourceHeight,
          void* outDestination, int inDestinationRowBytes, int inDestinationWidth, int inDestinationHeight,
          qelmediatypes::PixelFormat inFormat, float inScaleX, float inScaleY, qelmediatypes::RenderQuality inQuality,
          bool inCompositeOver)
{
    // Centre is pinned to centre: 100 source pixels at scale 0.5 into 50 run from (0 - 50) * 0.5 +
    // 25 = 0 to (100 - 50) * 0.5 + 25 = 50.
    return Motion(inDevice, inSource, inSourceRowBytes, 0, 0, inSourceWidth, inSourceHeight, 1, 1, outDestination,
                  inDestinationRowBytes, 0, 0, inDestinationWidth, inDestinationHeight, 1, 1, inFormat, 0.5f, 0.5f,
                  0.5f, 0.5f, inScaleX, inScaleY, 0.0f, 1.0f, QV_BlendMode_Normal, inCompositeOver, false, inQuality);
}

} // namespace KR
