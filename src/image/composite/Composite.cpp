#include <Korrin/Composite.h>
#include <Korrin/Transfers.h>

#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"

#include <array>

namespace KR {
namespace {

constexpr char kModule[] = "Composite";

// The kernel of each blend mode, row n for QV_BlendMode n.
std::array<KernelCache, 27>& BlendKernels()
{
    static std::array<KernelCache, 27> sKernels{{
        {kModule, "BlendMode_kBlendMode_Color_Kernel"},
        {kModule, "BlendMode_kBlendMode_ColorBurn_Kernel"},
        {kModule, "BlendMode_kBlendMode_ColorDodge_Kernel"},
        {kModule, "BlendMode_kBlendMode_Darken_Kernel"},
        {kModule, "BlendMode_kBlendMode_DarkerColor_Kernel"},
        {kModule, "BlendMode_kBlendMode_Difference_Kernel"},
        {kModule, "BlendMode_kBlendMode_Dissolve_Kernel"},
        {kModule, "BlendMode_kBlendMode_Exclusion_Kernel"},
        {kModule, "BlendMode_kBlendMode_HardLight_Kernel"},
        {kModule, "BlendMode_kBlendMode_HardMix_Kernel"},
        {kModule, "BlendMode_kBlendMode_Hue_Kernel"},
        {kModule, "BlendMode_kBlendMode_Lighten_Kernel"},
        {kModule, "BlendMode_kBlendMode_LighterColor_Kernel"},
        {kModule, "BlendMode_kBlendMode_LinearBurn_Kernel"},
        {kModule, "BlendMode_kBlendMode_LinearDodgeAdd_Kernel"},
        {kModule, "BlendMode_kBlendMode_LinearLight_Kernel"},
        {kModule, "BlendMode_kBlendMode_Luminosity_Kernel"},
        {kModule, "BlendMode_kBlendMode_Multiply_Kernel"},
        {kModule, "BlendMode_kBlendMode_Normal_Kernel"},
        {kModule, "BlendMode_kBlendMode_Overlay_Kernel"},
        {kModule, "BlendMode_kBlendMode_PinLight_Kernel"},
        {kModule, "BlendMode_kBlendMode_Saturation_Kernel"},
        {kModule, "BlendMode_kBlendMode_Screen_Kernel"},
        {kModule, "BlendMode_kBlendMode_SoftLight_Kernel"},
        {kModule, "BlendMode_kBlendMode_VividLight_Kernel"},
        {kModule, "BlendMode_kBlendMode_Subtract_Kernel"},
        {kModule, "BlendMode_kBlendMode_Divide_Kernel"},
    }};
    static_assert(QV_BlendMode_Normal == 18 && QV_BlendMode_Divide == 26);
    return sKernels;
}

} // namespace

int Composite(DevicePtr const& inDevice, void const* inUpper, int inUpperRowBytes, void const* inLower,
              int inLowerRowBytes, void* outDestination, int inDestinationRowBytes, qelmediatypes::PixelFormat inFormat,
              int inWidth, int inHeight, float inOpacity, QV_BlendMode inBlendMode, bool inLinearComposite,
              bool inPreserveAlpha)
{
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    // A mode outside the enumeration has no kernel.
    if (CheckEnumerated("Composite", "blend mode", inBlendMode))
        return kResult_NotImplemented;
    // In single precision; a NaN opacity fails the test and is refused.
    if (inBlendMode == QV_BlendMode_Normal && inOpacity <= kAmountTolerance)
        return FastDeviceMemcpy2D(inDevice, inLower, inLowerRowBytes, outDestination, inDestinationRowBytes, inFormat,
                                  inWidth, inHeight);
    if (i32 const refused = CheckFinite("Composite", "opacity", inOpacity))
        return refused;
    if (i32 const refused = CheckDevice(inDevice, "Composite"))
        return refused;
    auto const mode = static_cast<size_t>(inBlendMode);
    // The kernels read and write 16-byte or 8-byte pixels: other formats would be read past their rows.
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    KernelCache& kernel = BlendKernels()[mode];
    if (!kernel.Find(inDevice))
        return kResult_NotImplemented;
    ImageArgument const upper{"upper layer", inUpper, inUpperRowBytes};
    ImageArgument const lower{"lower layer", inLower, inLowerRowBytes};
    ImageArgument const destination{"destination", outDestination, inDestinationRowBytes};
    return LaunchPerPixel(inDevice, kernel, FloatPixels{inFormat}, {inWidth, inHeight}, upper, lower, destination,
                          PitchOf(upper), PitchOf(lower), PitchOf(destination), inFormat, inWidth, inHeight, inOpacity,
                          inLinearComposite, inPreserveAlpha);
}

} // namespace KR
