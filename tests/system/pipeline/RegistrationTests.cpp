// The kernel library as the initialised devices see it: the library offers OpenCL every module in its
// registry order, each text holding the module's kernels, and every framework's device finds the modules
// and kernels by the same names, but for those that exist on OpenCL alone.

#include "SystemSupport.h"

#include "modules/ModuleManagerCommon.h"
#include "opencl/OpenCLModuleSources.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/ModuleManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

struct RegisteredModule {
    char const* mKey;
    std::size_t mKernels;               // kernels the text defines
    std::vector<char const*> mNamed;    // kernels named here (a family is counted, not listed)
    bool mOpenCLOnly = false;           // the whole module
    std::vector<char const*> mOnOpenCL; // its kernels that only OpenCL has
};

char const* const kGaussians[] = {"VerticalRecursiveGaussianRGBAF16_kernel", "VerticalRecursiveGaussianRGBAF32_kernel",
                                  "HorizontalRecursiveGaussianRGBAF16_kernel",
                                  "HorizontalRecursiveGaussianRGBAF32_kernel"};

std::vector<char const*> Gaussians() { return {std::begin(kGaussians), std::end(kGaussians)}; }

// The registry in its order.
std::vector<RegisteredModule> const kRegistry = {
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
    {"PixelFormatConvert_BiPlanar", 55, {"ConvertYFlip32", "CopyNV12_Kernel", "NV12FillFail"}},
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

struct OfferedModule {
    std::string mKey;
    std::vector<std::string> mKernels; // the text's kernel entries, in text order
};

std::vector<std::string> KernelEntries(std::string const& inText)
{
    static std::regex const sEntry(R"(__kernel\s+(?:__attribute__\s*\(\([^;{]*?\)\)\s*)*void\s+(\w+)\s*\()");
    std::vector<std::string> names;
    for (auto match = std::sregex_iterator(inText.begin(), inText.end(), sEntry); match != std::sregex_iterator();
         ++match)
        names.push_back((*match)[1]);
    return names;
}

// What the library's loader hands OpenCL, the pieces of each module joined.
std::vector<OfferedModule> OfferedModules()
{
    std::vector<OfferedModule> modules;
    qelcore::threads::RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "RegistrationTests");
    CollectOpenCLModuleSources([&](OpenCLModuleSources const& inSources) {
        for (OpenCLModuleSources::Module const& module : inSources.GetModules()) {
            std::string text;
            for (auto piece = module.begin() + 1; piece != module.end(); ++piece)
                text += *piece;
            modules.push_back({module.front(), KernelEntries(text)});
        }
    });
    return modules;
}

bool Contains(std::vector<char const*> const& inNames, std::string const& inName)
{
    return std::find(inNames.begin(), inNames.end(), inName) != inNames.end();
}

TEST(Registration, OpenCLIsOfferedEveryModuleInOrderWithItsKernels)
{
    ASSERT_TRUE(SystemDevice(kDeviceFramework_OpenCL)) << "no OpenCL device";
    std::vector<OfferedModule> const offered = OfferedModules();
    ASSERT_EQ(offered.size(), kRegistry.size());
    std::size_t kernels = 0;
    for (std::size_t i = 0; i < kRegistry.size(); ++i) {
        RegisteredModule const& registered = kRegistry[i];
        EXPECT_EQ(offered[i].mKey, registered.mKey) << "module " << i + 1;
        std::set<std::string> const distinct(offered[i].mKernels.begin(), offered[i].mKernels.end());
        EXPECT_EQ(distinct.size(), offered[i].mKernels.size()) << registered.mKey << " defines a kernel twice";
        EXPECT_EQ(offered[i].mKernels.size(), registered.mKernels) << registered.mKey;
        for (char const* name : registered.mNamed)
            EXPECT_TRUE(distinct.count(name)) << registered.mKey << " lacks " << name;
        kernels += offered[i].mKernels.size();
    }
    EXPECT_EQ(kernels, 312u) << "the registry's 311 and the byte copy";
}

class RegistrationTest : public SystemTest {};

struct VendorSuffix {
    char const* mSuffix;
    DeviceVendor mVendor;
};
// In the order a device of no vendor prefers them.
constexpr VendorSuffix kVendorSuffixes[] = {
    {"_AMD", kDeviceVendor_AMD}, {"_Intel", kDeviceVendor_Intel}, {"_NVIDIA", kDeviceVendor_NVIDIA}};

struct Variant {
    std::string mName; // the module's plain name
    int mRank;         // 0: the device's own vendor, 1: no vendor, 2 on: the others, in preference order
};

Variant VariantOf(std::string const& inKey, DeviceVendor inVendor)
{
    int rank = 2;
    for (VendorSuffix const& suffix : kVendorSuffixes) {
        std::string const tail(suffix.mSuffix);
        if (inKey.size() > tail.size() && inKey.compare(inKey.size() - tail.size(), tail.size(), tail) == 0)
            return {inKey.substr(0, inKey.size() - tail.size()), suffix.mVendor == inVendor ? 0 : rank};
        ++rank;
    }
    return {inKey, 1};
}

// The row a device is served under each plain name: its vendor's, else the plain one, else the first
// variant (a device of no vendor only).
std::vector<std::size_t> RowsServed(DeviceVendor inVendor)
{
    std::map<std::string, std::size_t> best;
    for (std::size_t i = 0; i < kRegistry.size(); ++i) {
        Variant const variant = VariantOf(kRegistry[i].mKey, inVendor);
        if (variant.mRank > 1 && inVendor != kDeviceVendor_Unknown)
            continue;
        auto const [at, inserted] = best.emplace(variant.mName, i);
        if (!inserted && VariantOf(kRegistry[at->second].mKey, inVendor).mRank > variant.mRank)
            at->second = i;
    }
    std::vector<std::size_t> rows;
    for (auto const& entry : best)
        rows.push_back(entry.second);
    return rows;
}

// Every kernel of the OpenCL texts is found on the device by its module's and its own name; a vendor's own
// module is served under the module's plain name.
TEST_P(RegistrationTest, TheDeviceFindsEveryModuleAndKernelByName)
{
    std::vector<OfferedModule> const offered = OfferedModules();
    ASSERT_EQ(offered.size(), kRegistry.size());
    ScopedExclusiveDeviceAccess const access(mDevice);
    std::vector<std::size_t> const rows = RowsServed(mDevice->mVendor);
    EXPECT_EQ(rows.size(), kRegistry.size() - 3) << "two Gaussian and one deinterlace variant are not served";
    for (std::size_t const row : rows) {
        RegisteredModule const& registered = kRegistry[row];
        if (registered.mOpenCLOnly && GetParam() != kDeviceFramework_OpenCL)
            continue;
        std::string const name = VariantOf(registered.mKey, mDevice->mVendor).mName;
        void* const module = mDevice->FindModule(name);
        ASSERT_NE(module, nullptr) << name;
        for (std::string const& kernelName : offered[row].mKernels) {
            if (GetParam() != kDeviceFramework_OpenCL && Contains(registered.mOnOpenCL, kernelName))
                continue;
            void* const kernel = mDevice->mModuleManager->GetKernel(nullptr, module, kernelName.c_str(), name.c_str());
            ASSERT_NE(kernel, nullptr) << registered.mKey << " as " << name << ": " << kernelName;
            // The CUDA and OpenCL managers hand out KernelObjects; DirectX's handle is its own.
            if (GetParam() != kDeviceFramework_DirectX) {
                EXPECT_EQ(static_cast<KernelObject*>(kernel)->mName, kernelName);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(System, RegistrationTest, ::testing::ValuesIn(SystemFrameworks()), SystemFrameworkName);

} // namespace
} // namespace KR::Testing
