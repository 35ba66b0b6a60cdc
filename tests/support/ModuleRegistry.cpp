/*
 * Holds the expected table of kernel modules and splits a registry key into a plain name and a
 * rank. VariantOf compares the key's ending with the vendor suffixes, whose order in their table
 * sets the rank of foreign variants. Keys that share a plain name can then be compared by rank,
 * the lowest being preferred.
 */
#include "support/ModuleRegistry.h"

#include <iterator>

namespace KR::Testing {
namespace {

char const* const kGaussians[] = {"VerticalRecursiveGaussianRGBAF16_kernel", "VerticalRecursiveGaussianRGBAF32_kernel",
                                  "HorizontalRecursiveGaussianRGBAF16_kernel",
                                  "HorizontalRecursiveGaussianRGBAF32_kernel"};

// Builds a new vector for each of the three Gaussian variants, which name the same four kernels.
std::vector<char const*> Gaussians() { return {std::begin(kGaussians), std::end(kGaussians)}; }

struct VendorSuffix {
    char const* mSuffix;
    DeviceVendor mVendor;
};
// In the order a device of no vendor prefers them.
constexpr VendorSuffix kVendorSuffixes[] = {
    {"_AMD", kDeviceVendor_AMD}, {"_Intel", kDeviceVendor_Intel}, {"_NVIDIA", kDeviceVendor_NVIDIA}};

} // namespace

// The order of the rows is part of the data. The number is the full kernel count and may exceed
// the names given: Composite has 27 kernels and names two, PixelFormatConvert_420 has 16 and names
// none. In the Memory row the explicit false is needed to reach the last field; its two OpenCL
// kernels also stand among the five named.
std::vector<RegisteredModule> const kModuleRegistry = {
    {"VertConvGroupSize", 2, {"VertConvKernel_planar_in_FlexibleWorkgroup", "VertConvKernel_planar_in_Current"}, true},
    {"Accumulate", 1, {"AccumulateKernel"}},
    {"AlphaGain", 3, {"AlphaGainKernel", "UnpremultiplyKernel", "AlphaMultiplyWithMaskKernel"}},
    {"ChannelOrder8", 1, {"SwizzleRGBA8utoARGB8u_Kernel"}},
    {"Composite", 27, {"BlendMode_kBlendMode_Normal_Kernel", "BlendMode_kBlendMode_Divide_Kernel"}},
    {"CopyAlpha", 3, {"CopyAlphaKernel", "CopyDeepAlphaKernel", "BlendDeepAlphaKernel"}},
    {"CrossDissolve", 1, {"CrossDissolveKernel"}},
    {"Deinterlace", 1, {"DeinterlaceSharedKernel"}},
    {"Deinterlace_NVIDIA", 1, {"DeinterlaceSamplerKernel"}},
    {"FastBoxBlur", 2, {"BoxBlurPremulKernel", "BoxBlurKernel"}},
    {"FieldReverse", 1, {"FieldReverseKernel"}},
    {"Fills", 3, {"FillWithColorKernel_32", "FillWithColorKernel_16", "FillWithColorKernel_8"}},
    {"GaussianBlur_AMD", 4, Gaussians()},
    {"GaussianBlur_Intel", 4, Gaussians()},
    {"GaussianBlur_NVIDIA", 4, Gaussians()},
    {"LowPass",
     4,
     {"InterleavedToPlanar", "HorizConvKernel_planar_out", "HorizConvKernel", "VertConvKernel_planar_in"}},
    {"Motion", 1, {"MotionKernel"}},
    {"MotionHighQuality", 3, {"MotionRenderQuadKernel", "MotionPrepSourceKernel", "HorizontalOnlyScaleKernel"}},
    {"PixelFormatConvert_420", 16, {}},
    {"PixelFormatConvert_422", 24, {"PixelFormatConvert_V216_422_16u_709_To_BGRA_4444_32f_Kernel"}},
    {"PixelFormatConvert_444", 58, {}},
    {"PixelFormatConvert_444_YUV", 30, {}},
    {"PixelFormatConvert_Bayer", 5, {}},
    {"PixelFormatConvert_BiPlanar", 61, {"ConvertYFlip32", "CopyNV12_Kernel", "NV12FillFail"}},
    {"PixelFormatConvert_BiPlanarOut",
     2,
     {"PixelFormatConvert_BGRA_4444_32f_To_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601_Kernel"}},
    {"PixelFormatConvert_BiPlanarOut10bit", 3, {}},
    {"ReduceBitDepth", 1, {"ReduceBitDepthInPlaceKernel"}},
    {"SingleChannelBlur", 2, {"VerticalRecursiveGaussianGray_kernel", "HorizontalRecursiveGaussianGray_kernel"}},
    {"TransformWithMotionBlur",
     9,
     {"XFormMotionBlur_kSamplingMethod_Bilinear_kSamplingSharpness_NA_kAreaSampling_NoArea"}},
    // With the byte copy that moves the formats other than four-channel floats.
    {"Memory",
     5,
     {"CopyMemory2DKernel", "CopyMemory2DBytesKernel", "CopyRectKernel", "CopyBufferToImageKernel",
      "CopyImageToBufferKernel"},
     false,
     {"CopyBufferToImageKernel", "CopyImageToBufferKernel"}},
    {"BenchmarkKernels", 3, {"TestWriteBandwidthFloat4", "TestReadBandwidthFloat4", "TestFlops"}},
    {"TestConstantMemory", 1, {"BufferCopyFromConstantMemory"}},
    {"TestFloatingPoint", 1, {"TestFloatingPointOperation"}},
    {"TestKernelLaunch", 1, {"BufferWriteHardCoded"}},
    {"TestKernelMemory", 15, {"TestWriteFloat4", "TestReadUShortIndex"}},
    {"TestPixelRGB", 9, {"TestWritePixelIndexFixed", "TestReadRGBPixel"}},
    {"TestSequentialKernels", 1, {"AlternativeAddandMul"}},
    {"TestSharedMemory", 2, {"SimpleRWStaticKernel", "SimpleRWStatic2DKernel"}},
    {"TestTextureRead", 3, {"TextureRead", "TextureReadLinear", "TextureRead2U"}},
};

Variant VariantOf(std::string const& inKey, DeviceVendor inVendor)
{
    // Foreign variants start at 2, as 0 and 1 are taken by the device's own vendor and by modules
    // without a suffix.
    int rank = 2;
    for (VendorSuffix const& suffix : kVendorSuffixes) {
        std::string const tail(suffix.mSuffix);
        // The strict size test keeps the plain name from being empty, so a key that is only a
        // suffix counts as plain. For an AMD device "GaussianBlur_AMD" gives {"GaussianBlur", 0},
        // "GaussianBlur_Intel" rank 3 and "GaussianBlur_NVIDIA" rank 4.
        if (inKey.size() > tail.size() && inKey.compare(inKey.size() - tail.size(), tail.size(), tail) == 0)
            return {inKey.substr(0, inKey.size() - tail.size()), suffix.mVendor == inVendor ? 0 : rank};
        // Advances past the device's own vendor as well, so a suffix has the same foreign rank for
        // every device.
        ++rank;
    }
    // No suffix matched, so the key is already the plain name. An Intel device thus ranks
    // "Deinterlace" at 1, ahead of "Deinterlace_NVIDIA" at 4, while an NVIDIA device ranks the
    // latter at 0.
    return {inKey, 1};
}

} // namespace KR::Testing
