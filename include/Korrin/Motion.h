#pragma once
// The Motion renderer: one layer placed into a destination frame with the motion controls of an editor,
// and Scale, its fixed form that resizes a whole frame about the centres.
//
// The layer's anchor (inAnchorX, inAnchorY: fractions of the source rectangle, from its origin) lands on
// the position (fractions of the destination rectangle, from its origin); scaling (inScaleY negative flips
// the layer vertically) and the rotation (degrees) happen about it. The source region drawn is the whole
// buffer from its first pixel to the source rectangle's far edges; the destination rectangle is a clip.
// The pixel aspect ratios (numerator / denominator, each above 0) of both sides are taken into account.
//
// Without inCompositeOver the layer replaces the destination rectangle (a blend mode other than Normal is
// then treated as Normal at opacity 1); with it the layer is blended over the destination under the
// mode, at opacity inOpacity, in linear light with inLinear (Normal only).
//
// The cheapest path that gives the result is taken:
//   - a horizontal scale of 8e-6 or less, a vertical scale within 8e-6 of 0, or an empty rectangle: the
//     destination rectangle is cleared to transparent black, or, compositing over, left alone (0);
//   - the identity (equal sizes, anchor on position, unit scales, no rotation, origins 0, equal aspects):
//     one AlphaGain copy, or one Composite when compositing over;
//   - at kRenderQuality_High and above, any transform but a whole-pixel shift at unit scale: the source
//     is brought to linear light with premultiplied alpha and drawn with bicubic sampling and
//     anti-aliased edges; every destination pixel of the rectangle is written;
//   - otherwise one launch that samples the source through a texture, bilinearly with an anti-aliased
//     border (Low and above) or at the nearest pixel (Draft); destination pixels that no source pixel
//     reaches keep their content. The border's alpha ramps over one source pixel, from the full alpha
//     half a pixel inside each side to none half a pixel outside it, whatever the scale: a layer
//     magnified inside a larger rectangle fades over more than one destination pixel, so its edge pixels
//     keep less alpha than the share of them it covers. A side of an unrotated layer that reaches the
//     destination rectangle's edge (to within 1/256 of a source pixel) is not faded, so a whole frame
//     scaled up stays flat to its edges at every quality.
//
// Results: 0 or a negative code. An aspect term of 0 or below gives kResult_Failure; so does a format other
// than the four-channel float formats (or halves on a device without them) where a transform is drawn; a
// kernel the device lacks kResult_NotImplemented; a scratch buffer not obtained kResult_OutOfMemory;
// otherwise the code of the operation or the launch that failed. The work is enqueued on the device's
// default queue; the caller holds the device's exclusive access.
//
// Rectangles are checked as Transfers.h describes; modes outside QV_BlendMode are refused as Composite
// refuses them, and a quality other than kRenderQuality_Draft to kRenderQuality_Max, and NaN or infinite
// positions, anchors, scales, rotations and opacities, with kResult_Failure and a trace.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>
#include <qelmediatypes/RenderQuality.h>

#include <Quivrel/BlendMode.h>

namespace KR {

KR_EXPORT int Motion(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceX,
                     int inSourceY, int inSourceWidth, int inSourceHeight, int inSourcePARNumerator,
                     int inSourcePARDenominator, void* outDestination, int inDestinationRowBytes, int inDestinationX,
                     int inDestinationY, int inDestinationWidth, int inDestinationHeight, int inDestinationPARNumerator,
                     int inDestinationPARDenominator, qelmediatypes::PixelFormat inFormat, float inPositionX,
                     float inPositionY, float inAnchorX, float inAnchorY, float inScaleX, float inScaleY,
                     float inRotationDegrees, float inOpacity, QV_BlendMode inBlendMode, bool inCompositeOver,
                     bool inLinear, qelmediatypes::RenderQuality inQuality);

// The source frame scaled about its centre onto the destination frame's centre, Normal at opacity 1.
KR_EXPORT int Scale(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceWidth,
                    int inSourceHeight, void* outDestination, int inDestinationRowBytes, int inDestinationWidth,
                    int inDestinationHeight, qelmediatypes::PixelFormat inFormat, float inScaleX, float inScaleY,
                    qelmediatypes::RenderQuality inQuality, bool inCompositeOver);

} // namespace KR
