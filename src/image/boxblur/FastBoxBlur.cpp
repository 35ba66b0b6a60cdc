#include <Korrin/BoxBlur.h>
#include <Korrin/SharedMemory.h>

#include "image/boxblur/BoxBlurPasses.h"
#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace KR {
namespace {

// How far the blurred source reaches beyond its edge: iterations whole radii, in single precision as the
// plan reckons it, held within what an int can hold. The radius is finite.
i64 Reach(float inRadius, int inIterations)
{
    double const reach = static_cast<double>(std::ceil(inRadius) * static_cast<float>(inIterations));
    return static_cast<i64>(std::clamp(reach, double{INT_MIN}, double{INT_MAX}));
}

i64 Overlap(i64 inSourceOrigin, i64 inSourceExtent, i64 inDestinationOrigin, i64 inDestinationExtent, i64 inReach)
{
    return std::min(inSourceExtent - inSourceOrigin + inReach, inDestinationExtent - inDestinationOrigin) -
           std::max(-inDestinationOrigin, -(inSourceOrigin + inReach));
}

BoxBlurPassOptions PassOptions(BoxBlurOptions const& inOptions, bool inHorizontal)
{
    BoxBlurPassOptions pass{inOptions, 0.0f, 0};
    pass.mPassRadius = inHorizontal ? inOptions.mBlurRadiusHoriz : inOptions.mBlurRadiusVert;
    pass.mPassFlags = inHorizontal ? (inOptions.mBlurFlags & ~kBlurFlag_Vertical) | kBlurFlag_Horizontal
                                   : (inOptions.mBlurFlags & ~kBlurFlag_Horizontal) | kBlurFlag_Vertical;
    return pass;
}

// The horizontal pass into an image of the destination's columns and the source's rows, then the
// vertical pass from it. The intermediate holds the destination's alpha type, which is the vertical
// pass's source type.
i32 BlurBothDirections(DevicePtr const& inDevice, BlurImage const& inSource, BlurImage const& inDestination,
                       qelmediatypes::PixelFormat inFormat, BoxBlurOptions const& inOptions)
{
    // As many bytes as the horizontal pass writes: the source's rows at the destination's pitch.
    ImageArgument const rows{.mName = "intermediate",
                             .mData = nullptr,
                             .mRowBytes = inDestination.mRowBytes,
                             .mSize = std::array{inDestination.mWidth, inSource.mHeight}};
    boost::shared_ptr<void> const intermediate =
        AllocateSharedDeviceMemory(inDevice, static_cast<u64>(ImageEnd(rows, BytesPerPixel(inFormat), *rows.mSize)), 0);
    if (!intermediate)
        return kResult_OutOfMemory;
    BlurImage const between{intermediate.get(), inDestination.mRowBytes, inDestination.mOriginX,
                            inSource.mOriginY,  inDestination.mWidth,    inSource.mHeight};
    if (i32 const result = FastBoxBlur1D(inDevice, inSource, between, inFormat, PassOptions(inOptions, true));
        result < 0)
        return result;
    BoxBlurPassOptions vertical = PassOptions(inOptions, false);
    vertical.mSrcAlphaType = inOptions.mDestAlphaType;
    return FastBoxBlur1D(inDevice, between, inDestination, inFormat, vertical);
}

} // namespace

int FastBoxBlur(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceOriginX,
                int inSourceOriginY, int inSourceWidth, int inSourceHeight, void* outDestination,
                int inDestinationRowBytes, int inDestinationOriginX, int inDestinationOriginY, int inDestinationWidth,
                int inDestinationHeight, qelmediatypes::PixelFormat inFormat, BoxBlurOptions const& inOptions)
{
    char const* const operation = "FastBoxBlur";
    if (inOptions.mIterations < 1)
        return kResult_Failure;
    if (i32 const refused = CheckEnumerated(operation, "source alpha type", inOptions.mSrcAlphaType))
        return refused;
    if (i32 const refused = CheckEnumerated(operation, "destination alpha type", inOptions.mDestAlphaType))
        return refused;
    if (i32 const refused = CheckFinite(operation, "horizontal radius", inOptions.mBlurRadiusHoriz))
        return refused;
    if (i32 const refused = CheckFinite(operation, "vertical radius", inOptions.mBlurRadiusVert))
        return refused;
    i64 const reachX = Reach(inOptions.mBlurRadiusHoriz, inOptions.mIterations);
    i64 const reachY = Reach(inOptions.mBlurRadiusVert, inOptions.mIterations);
    if (Overlap(inSourceOriginX, inSourceWidth, inDestinationOriginX, inDestinationWidth, reachX) < 1 ||
        Overlap(inSourceOriginY, inSourceHeight, inDestinationOriginY, inDestinationHeight, reachY) < 1)
        return kResult_Success;
    if (i32 const refused = CheckDevice(inDevice, operation))
        return refused;
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    if (i32 const refused = CheckImages({inDevice, operation, inFormat, {inDestinationWidth, inDestinationHeight}},
                                        {ImageArgument{.mName = "source",
                                                       .mData = inSource,
                                                       .mRowBytes = inSourceRowBytes,
                                                       .mSize = std::array{inSourceWidth, inSourceHeight}},
                                         ImageArgument{"destination", outDestination, inDestinationRowBytes}}))
        return refused;
    BlurImage const source{inSource, inSourceRowBytes, inSourceOriginX, inSourceOriginY, inSourceWidth, inSourceHeight};
    BlurImage const destination{outDestination,       inDestinationRowBytes, inDestinationOriginX,
                                inDestinationOriginY, inDestinationWidth,    inDestinationHeight};
    int const directions = inOptions.mBlurFlags & (kBlurFlag_Horizontal | kBlurFlag_Vertical);
    if (directions == (kBlurFlag_Horizontal | kBlurFlag_Vertical))
        return BlurBothDirections(inDevice, source, destination, inFormat, inOptions);
    bool const horizontal = (directions & kBlurFlag_Horizontal) != 0;
    return FastBoxBlur1D(inDevice, source, destination, inFormat, PassOptions(inOptions, horizontal));
}

} // namespace KR
