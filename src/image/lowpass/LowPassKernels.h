#pragma once
// The kernels of the low-pass prefilter, and its taps.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

namespace KR {

enum LowPassKernelKind : int {
    kLowPassKernel_HorizontalToPlanes = 0, // interleaved source, four planes out
    kLowPassKernel_Horizontal = 1,         // interleaved in and out
    kLowPassKernel_VerticalFromPlanes = 2, // four planes in, interleaved out
};

constexpr int kLowPassMaxRadius = 63;
constexpr int kLowPassVerticalTaps = 128; // the vertical taps' first float in the coefficient block
constexpr int kLowPassCoefficientCount = 256;

// The kernel of a kind, or null when it cannot be found; a miss is looked up again on the next call.
// CUDA modules carry one kernel per radius (0 to 63) and format precision; the other frameworks one per
// kind, which takes the radius as an argument.
void* GetLowPassKernel(DevicePtr const& inDevice, LowPassKernelKind inKind, qelmediatypes::PixelFormat inFormat,
                       int inRadius);

// The radius for a scale s: ceil(2 / s), 63 for s of 2/63 or less and at most 63.
int LowPassRadius(float inScale);

// The 2 r + 1 Lanczos-2 taps of radius r and scale s from outTaps[0]; the sum of the taps in double
// precision before they are stored as floats.
double WriteLowPassTaps(float* outTaps, int inRadius, float inScale);

} // namespace KR
