/*
 * Finds the device kernel for a low-pass pass and works out the filter weights. GetLowPassKernel
 * validates its arguments, empties its static tables when a context generation has changed, and
 * calls LookUp for an entry that is still null. LowPassRadius turns a scale into a radius, and
 * WriteLowPassTaps fills the 2 r + 1 weights for a radius; neither touches the tables.
 */
#include "image/lowpass/LowPassKernels.h"

#include "core/modules/KernelLookup.h"

#include <Korrin/PixelFormats.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace KR {
namespace {

constexpr u32 kKinds = 3;
constexpr float kSmallestScale = 0.031746034f; // the float nearest to 2/63 (0x3D020821)

struct KernelNames {
    char const* mOpenCL;
    char const* mCudaPattern;
};

constexpr KernelNames kKernelNames[kKinds] = {
    {"HorizConvKernel_planar_out", "HorizConvKernel_planar_out_R%d"},
    {"HorizConvKernel", "HorizConvKernel_R%d"},
    {"VertConvKernel_planar_in", "VertConvKernel_planar_in_R%d"},
};

// The rule that gives the kernels their storage: a depth code of 3.
bool IsHalfFloatFormat(qelmediatypes::PixelFormat inFormat)
{
    return ToDevicePixelFormat(inFormat) == kDevicePixelFormat_BGRA_4444_16f;
}

// The caches are emptied for every device when any device's context generation changes.
struct LowPassKernelTables {
    std::array<u64, kDeviceSlotCount> mGenerations{};
    // The second index is the kind for half-float formats and the kind plus 3 for the rest, so the
    // vertical kernel in 32-bit float is at 2 + 3 = 5.
    void* mCuda[kMaxDevicesPerFramework][2 * kKinds][kLowPassMaxRadius + 1] = {};
    void* mOther[kDeviceSlotCount][kKinds] = {};
};

void* LookUp(DevicePtr const& inDevice, LowPassKernelKind inKind, qelmediatypes::PixelFormat inFormat, int inRadius)
{
    KernelNames const& names = kKernelNames[inKind];
    if (inDevice->mFramework != kDeviceFramework_CUDA)
        return GetKernelFromModule(inDevice, "LowPass", names.mOpenCL);
    // The longest name, HorizConvKernel_planar_out_R63, takes 30 characters and the terminator.
    char name[64];
    std::snprintf(name, sizeof name, names.mCudaPattern, inRadius);
    char const* const module =
        IsHalfFloatFormat(inFormat) ? "AutomatedConvolutionsUnrolled16f" : "AutomatedConvolutionsUnrolled32f";
    return GetKernelFromModule(inDevice, module, name);
}

} // namespace

void* GetLowPassKernel(DevicePtr const& inDevice, LowPassKernelKind inKind, qelmediatypes::PixelFormat inFormat,
                       int inRadius)
{
    static LowPassKernelTables sTables;
    u32 const slot = DeviceSlotIndex(*inDevice);
    bool const cuda = inDevice->mFramework == kDeviceFramework_CUDA;
    // These tests guard the array indices below; the cast turns a negative kind into a large
    // number, which fails. The framework index matters on CUDA alone, as the other table goes by
    // slot.
    if (slot >= kDeviceSlotCount || static_cast<u32>(inKind) >= kKinds || inRadius < 0 ||
        inRadius > kLowPassMaxRadius || (cuda && inDevice->mFrameworkIndex >= kMaxDevicesPerFramework))
        return nullptr;
    if (sTables.mGenerations[slot] != inDevice->mContextGeneration) {
        std::memset(sTables.mCuda, 0, sizeof sTables.mCuda);
        std::memset(sTables.mOther, 0, sizeof sTables.mOther);
        sTables.mGenerations[slot] = inDevice->mContextGeneration;
    }
    void*& entry =
        cuda ? sTables.mCuda[inDevice->mFrameworkIndex][inKind + (IsHalfFloatFormat(inFormat) ? 0 : kKinds)][inRadius]
             : sTables.mOther[slot][inKind];
    if (!entry)
        entry = LookUp(inDevice, inKind, inFormat, inRadius);
    return entry;
}

int LowPassRadius(float inScale)
{
    // Written as a negation so that NaN, like zero and negative scales, takes the largest radius.
    if (!(inScale > kSmallestScale))
        return kLowPassMaxRadius;
    // A scale of 0.3 gives 6.67 and so 7; an infinite one gives 0, a single tap.
    double const radius = std::ceil(2.0 / inScale);
    return radius > kLowPassMaxRadius ? kLowPassMaxRadius : static_cast<int>(radius);
}

double WriteLowPassTaps(float* outTaps, int inRadius, float inScale)
{
    constexpr double kPi = 3.141592653589793;
    constexpr double kHalfPi = 1.5707963267948966;
    constexpr double kPiSquared = 9.869604401089358;
    double sum = 0.0;
    for (int i = 0; i <= 2 * inRadius; ++i) {
        // Scale 0.5 with radius 4 puts t at -2 to 2 in steps of 0.5: the end taps are 0, t = 0.5
        // gives 0.573 and t = 1.5 gives -0.064. The sum is about 2.02, not 1, as nothing is
        // normalised here.
        double const t = static_cast<double>(i - inRadius) * static_cast<double>(inScale);
        double tap = 0.0;
        // The centre is L(0) whatever the scale: 0 times an infinite scale would make it NaN.
        if (i == inRadius || t == 0.0)
            tap = 1.0;
        else if (t > -2.0 && t < 2.0)
            tap = 2.0 * std::sin(kPi * t) * std::sin(kHalfPi * t) / (kPiSquared * t * t);
        outTaps[i] = static_cast<float>(tap);
        sum += tap;
    }
    return sum;
}

} // namespace KR
