#pragma once
// Source swatches: 6 x 8 host images of Y'CbCr formats whose every component is a ramp over x and y, so
// that a conversion that swaps, shifts or mis-sites components shows. The component type is the maker's
// (8-bit, 16-bit or float), whatever the format's depth. Only the components of the planes are written:
// the bytes past a row's components and a plane's rows keep what the buffer held.

#include "checks/harness/CheckImage.h"
#include "checks/harness/ImagesCSV.h"

#include <qelmediatypes/PixelFormat.h>

#include <type_traits>

namespace KR::Test {

// A component of column x and row y of its plane: mBase + x mStepX + y mStepY (wrapped to the component
// for integers; for floats (y mStepY + mBase) + x mStepX in single precision).
template <class T>
struct SwatchRamp {
    T mBase;
    T mStepX;
    T mStepY;
};

// The ramp values of a component type T: 32-bit integers, or floats for a float component.
template <class T>
using RampValue = std::conditional_t<std::is_floating_point_v<T>, float, i32>;

template <class T>
struct SwatchRamps422 {
    qelmediatypes::PixelFormat mFormat;
    SwatchRamp<T> const* mLuma;
    SwatchRamp<T> const* mChromaOdd;  // the chroma of odd columns, sited at the even column before
    SwatchRamp<T> const* mChromaEven; // the chroma of even columns
};

inline constexpr int kSwatchWidth = 6;
inline constexpr int kSwatchHeight = 8;

// The plane writers, over the component type T: each writes plane inPlaneIndex of inImage from inPlane
// and returns the start of the next plane. One component per column:
template <class T>
u8* WriteSwatchPlane(u8* inPlane, Image const& inImage, int inPlaneIndex, SwatchRamp<RampValue<T>> const& inRamp);
// Luma and one chroma per column, in the pair order of the format.
template <class T>
u8* WriteSwatchPlane422(u8* inPlane, Image const& inImage, int inPlaneIndex,
                        SwatchRamps422<RampValue<T>> const& inRamps);
// A pair of components per column, from two ramps.
template <class T>
u8* WriteSwatchPlanePairs(u8* inPlane, Image const& inImage, int inPlaneIndex, SwatchRamp<RampValue<T>> const& inFirst,
                          SwatchRamp<RampValue<T>> const& inSecond);

// The swatches of 4:2:0 pictures (planar or bi-planar) and packed 4:2:2 formats, keyed
// MakeResultKey(inFormat, inFormat). Any other format gets an image of the right size and record fields
// with no component written.
Image MakeSwatch8u(qelmediatypes::PixelFormat inFormat);
Image MakeSwatch16u(qelmediatypes::PixelFormat inFormat);
Image MakeSwatch32f(qelmediatypes::PixelFormat inFormat);

// The source swatch of a conversion from inFormat: 4:2:0 pictures 8- or 16-bit by depth, packed 4:2:2
// 8-bit or float. An empty image (width 0) for any other format; a format that is neither 4:2:0 nor
// packed 4:2:2 is also traced.
Image MakeSourceImage(qelmediatypes::PixelFormat inFormat);

} // namespace KR::Test
