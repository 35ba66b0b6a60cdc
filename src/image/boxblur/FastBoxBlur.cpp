#include <Korrin/BoxBlur.h>
#include <Korrin/SharedMemory.h>

#include "image/boxblur/BoxBlurPasses.h"
#include "image/frame/LaunchPerPixel.h"

#include <algorithm>
#include <cmath>

namespace KR {
namespace {

// How far the blurred source reaches beyond its edge: iterations whole radii.
int Reach(float inRadius, int inIterations)
{
    return static_cast<int>(std::ceil(inRadius) * static_cast<float>(inIterations));
}

int Overlap(int inSourceOrigin, int inSourceExtent, int inDestinationOrigin, int inDestinationExtent, int inReach)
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
    boost::shared_ptr<void> const intermediate = AllocateSharedDeviceMemory(
        inDevice, static_cast<u64>(std::max(inSource.mHeight, 0)) * static_cast<u64>(inDestination.mRowBytes), 0);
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
    int const reachX = Reach(inOptions.mBlurRadiusHoriz, inOptions.mIterations);
    int const reachY = Reach(inOptions.mBlurRadiusVert, inOptions.mIterations);
    if (Overlap(inSourceOriginX, inSourceWidth, inDestinationOriginX, inDestinationWidth, reachX) < 1 ||
        Overlap(inSourceOriginY, inSourceHeight, inDestinationOriginY, inDestinationHeight, reachY) < 1)
        return kResult_Success;
    if (inOptions.mIterations < 1 || !Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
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
