// The high-quality path: the source copied once into linear light with premultiplied alpha, then drawn
// with bicubic sampling along rows only, or as a quadrilateral with anti-aliased edges.

#include "image/frame/LaunchPerPixel.h"
#include "image/frame/TextureCache.h"
#include "image/motion/MotionPaths.h"

#include <Korrin/LowPass.h>
#include <Korrin/ModuleManager.h>
#include <Korrin/SharedMemory.h>

#include <algorithm>
#include <cmath>

namespace KR {
namespace {

constexpr u32 kScaleGroup = 16;
constexpr u32 kQuadGroup = 8;
constexpr int kPreferL1Cache = 2;
constexpr float kEyeDistance = -10000.0f;
// Keeps a zero-length edge from dividing 0 by 0.
constexpr float kSmallestLength = 1e-37f;

// Linear light with premultiplied alpha, low-pass filtered for a layer that shrinks (a flipped layer never
// is).
int Prepare(DevicePtr const& inDevice, MotionCall const& inCall, void* inKernel, void* outScratch)
{
    // The aspect correction counts as scaling too: scale 1 with a correction of 2 shrinks the
    // layer to 0.5 in destination pixels and so takes the filter.
    float const horizontal = inCall.mScaleX / inCall.mCorrection;
    if ((horizontal < 1.0f || std::fabs(inCall.mScaleY) < 1.0f) && inCall.mScaleY >= 0.0f)
        return LowPass(inDevice, inCall.mSource, outScratch, inCall.mSourceRowBytes, inCall.mFormat,
                       inCall.SourceRight(), inCall.SourceBottom(), horizontal, inCall.mScaleY);
    if (!inKernel)
        return kResult_NotImplemented;
    // One pitch, in pixels, serves both images, because the scratch keeps the source's row layout.
    int const pitch = inCall.mSourceRowBytes / BytesPerPixel(inCall.mFormat);
    LaunchShape const shape = PerPixelShape(inDevice, {inCall.SourceRight(), inCall.SourceBottom()});
    return LaunchKernel2D(inDevice, inKernel, shape.mGroups, shape.mLocal, inCall.mSource, outScratch, inCall.mFormat,
                          inCall.SourceRight(), inCall.SourceBottom(), pitch, pitch);
}

// Relies on DrawsRowsOnly: with the origins at 0, the right and bottom edges equal the widths and
// heights, so they can be multiplied by the position and anchor fractions.
int DrawRows(DevicePtr const& inDevice, MotionCall const& inCall, void* inKernel, Texture const& inTexture)
{
    if (!inKernel)
        return kResult_NotImplemented;
    float const right = static_cast<float>(inCall.DestinationRight());
    float const bottom = static_cast<float>(inCall.DestinationBottom());
    // The float arguments describe the way back from destination to source: x = (i + 0.5 - right *
    // position) * correction / scale + source right * anchor. With 100 destination pixels, 50
    // source pixels, scale 2 and both fractions 0.5, pixel 0 maps to (0.5 - 50) * 0.5 + 25 = 0.25.
    return LaunchKernel2D(
        inDevice, inKernel,
        {GroupsCovering(inCall.mDestinationWidth, kScaleGroup), GroupsCovering(inCall.mDestinationHeight, kScaleGroup)},
        {kScaleGroup, kScaleGroup}, inTexture, inCall.mDestination, inCall.SourceRight(), inCall.SourceBottom(),
        inCall.mDestinationRowBytes / BytesPerPixel(inCall.mFormat), inCall.DestinationRight(),
        inCall.DestinationBottom(), inCall.mFormat, 0.5f - right * inCall.mPositionX,
        static_cast<float>(inCall.SourceRight()) * inCall.mAnchorX, inCall.mCorrection / inCall.mScaleX,
        static_cast<float>(inCall.SourceBottom()) * inCall.mAnchorY - bottom * inCall.mPositionY + 0.5f,
        inCall.mOpacity, static_cast<int>(inCall.mBlendMode), static_cast<int>(inCall.mCompositeOver),
        static_cast<int>(inCall.mLinear));
}

// The drawn quadrilateral: its corner and edges in the destination plane, the eye the rays start from, and
// for each edge a point half a pixel outside it and its unit direction.
struct Quad {
    float4 mV0, mE1, mE2, mEye;
    float2 mPoints[4];
    float2 mDirections[4];
};

// Maps a point of the source image to the destination. The offset from the anchor is scaled and
// brought to square pixels, rotated, and only then converted to destination pixels; turning it in
// non-square pixels would skew the layer. With source pixels of 2:1 into 1:1, 10 pixels right of
// the anchor become 10 * 2 = 20, and unrotated 20 * 1 / (2 * 0.5) = 20 destination pixels.
float2 DestinationCorner(MotionCall const& inCall, float inX, float inY)
{
    float const anchorX =
        static_cast<float>(inCall.mSourceX) + static_cast<float>(inCall.mSourceWidth) * inCall.mAnchorX;
    float const anchorY =
        static_cast<float>(inCall.mSourceY) + static_cast<float>(inCall.mSourceHeight) * inCall.mAnchorY;
    float const numerator = static_cast<float>(inCall.mSourceNumerator);
    float const denominator = static_cast<float>(inCall.mSourceDenominator);
    double const x = (inX - anchorX) * inCall.mScaleX * numerator / denominator;
    double const y = (inY - anchorY) * inCall.mScaleY;
    double const theta = static_cast<double>(inCall.mRotationDegrees) * 3.141592653589793 / 180.0;
    // With y pointing down a positive angle turns clockwise: at 90 degrees (1, 0) becomes (0, 1).
    float const rotatedX = static_cast<float>(x * std::cos(theta) - y * std::sin(theta));
    float const rotatedY = static_cast<float>(x * std::sin(theta) + y * std::cos(theta));
    return {rotatedX * denominator / (numerator * inCall.mCorrection) +
                static_cast<float>(inCall.mDestinationWidth) * inCall.mPositionX +
                static_cast<float>(inCall.mDestinationX),
            rotatedY + static_cast<float>(inCall.mDestinationHeight) * inCall.mPositionY +
                static_cast<float>(inCall.mDestinationY)};
}

// The corners run from the source image's own origin to its far edges, the extent the texture is
// bound with, not from the source rectangle's origin.
Quad QuadOf(MotionCall const& inCall)
{
    float const right = static_cast<float>(inCall.SourceRight());
    float const bottom = static_cast<float>(inCall.SourceBottom());
    std::array<float2, 4> corners = {DestinationCorner(inCall, 0.0f, 0.0f), DestinationCorner(inCall, right, 0.0f),
                                     DestinationCorner(inCall, right, bottom), DestinationCorner(inCall, 0.0f, bottom)};
    Quad quad{};
    // Taken before the corners may be swapped, so that mE1 stays along source x and mE2 along
    // source y even for a flipped layer; only the edge list below is reordered.
    quad.mV0 = {corners[0].x, corners[0].y, 0.0f, 0.0f};
    quad.mE1 = {corners[1].x - corners[0].x, corners[1].y - corners[0].y, 0.0f, 0.0f};
    quad.mE2 = {corners[3].x - corners[0].x, corners[3].y - corners[0].y, 0.0f, 0.0f};
    quad.mEye = {static_cast<float>(inCall.DestinationRight()) * 0.5f,
                 static_cast<float>(inCall.DestinationBottom()) * 0.5f, kEyeDistance, 0.0f};
    // The coverage needs the edges clockwise (y down); a flipped or mirrored layer has them the other way.
    if (quad.mE1.x * quad.mE2.y - quad.mE1.y * quad.mE2.x < 0.0f)
        std::swap(corners[1], corners[3]);
    for (int k = 0; k < 4; ++k) {
        float2 const from = corners[static_cast<size_t>(k)];
        float2 const to = corners[static_cast<size_t>((k + 1) % 4)];
        float const dx = to.x - from.x;
        float const dy = to.y - from.y;
        float const length = std::max(std::sqrt(dx * dx + dy * dy), kSmallestLength);
        float2 const direction{dx / length, dy / length};
        // Subtracting 0.5 puts pixel centres at whole coordinates.
        float2 point{from.x - 0.5f, from.y - 0.5f};
        // Dividing by the larger component, at least 0.707 for an edge with any length, keeps the
        // step small, and 0.5 / component makes the perpendicular distance half a pixel. The
        // outward side depends on the clockwise order: the top edge from (0, 0) to (100, 0) starts
        // with the point (-0.5, -0.5) and ends with (-0.5, -1).
        if (std::fabs(direction.y) >= std::fabs(direction.x))
            point.x += 0.5f / direction.y;
        else
            point.y -= 0.5f / direction.x;
        quad.mPoints[k] = point;
        quad.mDirections[k] = direction;
    }
    return quad;
}

// On CUDA the quad kernel prefers the L1 cache to shared memory; considered once per device and generation.
void PreferL1Cache(DevicePtr const& inDevice, void* inKernel)
{
    static std::array<u64, kDeviceSlotCount> sStamps{};
    u32 const slot = DeviceSlotIndex(*inDevice);
    if (slot >= sStamps.size() || sStamps[slot] == inDevice->mContextGeneration)
        return;
    // Stamped before the test, so a device that does not qualify is not considered again either
    // until its generation changes.
    sStamps[slot] = inDevice->mContextGeneration;
    if (inDevice->mFramework == kDeviceFramework_CUDA && inDevice->mComputeCapability >= 2.0 &&
        inDevice->mModuleManager)
        inDevice->mModuleManager->SetKernelCacheConfig(inKernel, kPreferL1Cache);
}

// The kernel must not be null; Motion tests it before choosing this path.
int DrawQuad(DevicePtr const& inDevice, MotionCall const& inCall, void* inKernel, Texture const& inTexture)
{
    PreferL1Cache(inDevice, inKernel);
    Quad const quad = QuadOf(inCall);
    return LaunchKernel2D(
        inDevice, inKernel,
        {GroupsCovering(inCall.mDestinationWidth, kQuadGroup), GroupsCovering(inCall.mDestinationHeight, kQuadGroup)},
        {kQuadGroup, kQuadGroup}, inTexture, inCall.mDestination, inCall.SourceRight(), inCall.SourceBottom(),
        inCall.mDestinationRowBytes / BytesPerPixel(inCall.mFormat), inCall.mDestinationX, inCall.mDestinationY,
        inCall.DestinationRight(), inCall.DestinationBottom(), inCall.mFormat, inCall.mOpacity,
        static_cast<int>(inCall.mBlendMode), static_cast<int>(inCall.mCompositeOver), static_cast<int>(inCall.mLinear),
        quad.mV0, quad.mE1, quad.mE2, quad.mEye, quad.mPoints[0], quad.mPoints[1], quad.mPoints[2], quad.mPoints[3],
        quad.mDirections[0], quad.mDirections[1], quad.mDirections[2], quad.mDirections[3]);
}

// A whole vertical offset at scale y 1 lines destination rows up with source rows, so sampling
// along x is enough; an offset of 3.5 rows needs the quadrilateral. A flip fails the first test.
bool DrawsRowsOnly(MotionCall const& inCall)
{
    return IsEqual(inCall.mScaleY, 1.0f) && !inCall.mRotation && !inCall.mOrigins && IsWhole(inCall.mOffsetY);
}

} // namespace

// The scratch must be filled before it is drawn from, and the local pointer holds it until the
// launch has returned. Negative results are failures and are passed on at once.
int MotionHighQuality(DevicePtr const& inDevice, MotionCall const& inCall, HighQualityKernels const& inKernels)
{
    static TextureCache sRowTexture{"MotionHighQuality", "inPointSrc", kTextureAddress_Border, kTextureFilter_Point};
    static TextureCache sQuadTexture{"MotionHighQuality", "inPointSrc", kTextureAddress_Border, kTextureFilter_Point};
    // As many bytes as the preparation writes: the source rectangle and what lies above and left of it.
    u64 const bytes = static_cast<u64>(
        ImageEnd(SourceImage(inCall), BytesPerPixel(inCall.mFormat), {inCall.mSourceWidth, inCall.mSourceHeight}));
    boost::shared_ptr<void> const scratch = AllocateSharedDeviceMemory(inDevice, bytes, 0);
    if (!scratch)
        return kResult_OutOfMemory;
    int const prepared = Prepare(inDevice, inCall, inKernels.mPrepare, scratch.get());
    if (prepared < 0)
        return prepared;

    bool const rows = DrawsRowsOnly(inCall);
    Texture texture = rows ? sRowTexture.Copy(inDevice) : sQuadTexture.Copy(inDevice);
    // The scratch has the source's row bytes and extent, so the source's figures describe it.
    int const bound = BindTexture(inDevice, texture, scratch.get(), 0, inCall.mSourceRowBytes, inCall.SourceRight(),
                                  inCall.SourceBottom(), inCall.mFormat, 0);
    if (bound < 0)
        return bound;
    if (rows)
        return DrawRows(inDevice, inCall, inKernels.mHorizontal, texture);
    return DrawQuad(inDevice, inCall, inKernels.mQuad, texture);
}

} // namespace KR
