// The library's kernel modules on vendor GPUs of the vendor layer: they build from source with the options
// of the device's vendor, and one of them converts pixels into half floats.

#include "opencl-vendors/DeviceVendorSupport.h"
#include "opencl/DeviceTestSupport.h"

#include "core/modules/ModuleManagerCommon.h"
#include "opencl/OpenCLBinaryCache.h"
#include "opencl/OpenCLModuleSources.h"
#include "opencl/OpenCLProgramBuild.h"

#include <Korrin/CommandQueue.h>

#include <qelcore/String.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

using qelcore::threads::RecursiveMutex;

constexpr int kWidth = 7;
constexpr int kHeight = 5;
constexpr int kPitchPixels = 9;    // two pixels of padding on every row
constexpr int kOffsetPixels = 3;   // before the first row
constexpr int kHalvesPerPixel = 4; // RGBA
constexpr std::uint16_t kMarker = 0xA5A5;
constexpr cl_int kSwapComponents = 1;

// The text pieces of every module of the library.
std::vector<std::vector<std::string>> CollectModulePieces()
{
    std::vector<std::vector<std::string>> pieces;
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "ModuleVendorTests");
    CollectOpenCLModuleSources([&](OpenCLModuleSources const& inSources) {
        for (OpenCLModuleSources::Module const& module : inSources.GetModules())
            pieces.emplace_back(module.begin() + 1, module.end());
    });
    return pieces;
}

// Removes the device's cached binaries of every module, so that the next loads build from source.
void ForgetCachedBinaries(cl_device_id inDevice, std::vector<std::vector<std::string>> const& inModules)
{
    for (std::vector<std::string> const& pieces : inModules) {
        qelcore::UTF16String const path = MakeOpenCLProgramCachePath(inDevice, OpenCLProgramPieces(inDevice, pieces));
        std::error_code ignored;
        std::filesystem::remove(qelcore::string::UTF16to8(path), ignored);
        std::filesystem::remove(qelcore::string::UTF16to8(MakeOpenCLProgramCheckPath(path)), ignored);
    }
}

// Channel c of pixel (x, y): distinct in every channel, negative and beyond 1 too, and none of them a half.
float Source(int inX, int inY, int inChannel)
{
    return static_cast<float>((inY * kWidth + inX) * 0.3719 + inChannel * 1.0313 - 2.2);
}

// The half nearest to inValue toward zero, for magnitudes from 2^-14 up to the largest finite half.
double HalfTowardZero(double inValue)
{
    if (inValue == 0.0)
        return 0.0;
    int const exponent = static_cast<int>(std::floor(std::log2(std::fabs(inValue))));
    double const step = std::ldexp(1.0, exponent - 10); // 10 bits of mantissa
    return std::trunc(inValue / step) * step;
}

double HalfValue(std::uint16_t inBits)
{
    int const exponent = (inBits >> 10) & 0x1F;
    int const mantissa = inBits & 0x3FF;
    double const magnitude = exponent == 0    ? std::ldexp(mantissa, -24)
                             : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                              : std::ldexp(1024 + mantissa, exponent - 25);
    return inBits & 0x8000 ? -magnitude : magnitude;
}

// The source image, channels in the order of Source.
cl_mem SourceImage(cl_context inContext)
{
    std::vector<float> texels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int channel = 0; channel < 4; ++channel)
                texels.push_back(Source(x, y, channel));
    cl_image_format const format{CL_RGBA, CL_FLOAT};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = kWidth;
    description.image_height = kHeight;
    cl_int error = CL_SUCCESS;
    cl_mem const image = CL().clCreateImage(inContext, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, &description,
                                            texels.data(), &error);
    EXPECT_EQ(error, CL_SUCCESS);
    return image;
}

// Runs the library's image-to-buffer conversion into half floats on the device; the destination's words.
std::vector<std::uint16_t> ConvertToHalves(OpenCLDevice& inDevice, void* inModule)
{
    auto* const kernel = static_cast<KernelObject*>(
        inDevice.mModuleManager->GetKernel(nullptr, inModule, "CopyImageToBufferKernel", "Memory"));
    EXPECT_NE(kernel, nullptr);
    if (!kernel)
        return {};
    std::size_t const words = (kOffsetPixels + kPitchPixels * kHeight + 1) * kHalvesPerPixel;
    std::vector<std::uint16_t> destination(words, kMarker);
    cl_int error = CL_SUCCESS;
    cl_mem const buffer = CL().clCreateBuffer(inDevice.mContext, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                              words * sizeof(std::uint16_t), destination.data(), &error);
    cl_mem const image = SourceImage(inDevice.mContext);
    EXPECT_TRUE(buffer && image) << error;
    auto* const handle = static_cast<cl_kernel>(kernel->mKernel);
    cl_int const offsetBytes = kOffsetPixels * kHalvesPerPixel * sizeof(std::uint16_t);
    cl_int const arguments[] = {offsetBytes, kPitchPixels, CL_RGBA, CL_HALF_FLOAT, kSwapComponents, kWidth, kHeight};
    CL().clSetKernelArg(handle, 0, sizeof(cl_mem), &image);
    CL().clSetKernelArg(handle, 1, sizeof(cl_mem), &buffer);
    for (cl_uint index = 0; index < std::size(arguments); ++index)
        EXPECT_EQ(CL().clSetKernelArg(handle, index + 2, sizeof(cl_int), &arguments[index]), CL_SUCCESS) << index;
    auto* const queue = static_cast<cl_command_queue>(inDevice.mDefaultCommandQueue->GetPlatformHandle());
    std::size_t const global[2] = {kWidth, kHeight};
    EXPECT_EQ(CL().clEnqueueNDRangeKernel(queue, handle, 2, nullptr, global, nullptr, 0, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(CL().clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, words * sizeof(std::uint16_t), destination.data(), 0,
                                       nullptr, nullptr),
              CL_SUCCESS);
    CL().clReleaseMemObject(image);
    CL().clReleaseMemObject(buffer);
    return destination;
}

// Every word of the destination: the converted pixels where the image lies, the marker everywhere else.
void ExpectHalves(std::vector<std::uint16_t> const& inWords)
{
    ASSERT_EQ(inWords.size(), std::size_t(kOffsetPixels + kPitchPixels * kHeight + 1) * kHalvesPerPixel);
    for (std::size_t at = 0; at < inWords.size(); ++at) {
        int const pixel = static_cast<int>(at / kHalvesPerPixel) - kOffsetPixels;
        int const x = pixel % kPitchPixels;
        int const y = pixel / kPitchPixels;
        if (pixel < 0 || y >= kHeight || x >= kWidth) {
            ASSERT_EQ(inWords[at], kMarker) << "outside the image, word " << at;
            continue;
        }
        int const channel = static_cast<int>(at % kHalvesPerPixel);
        int const from = channel < 3 && kSwapComponents ? 2 - channel : channel;
        ASSERT_EQ(HalfValue(inWords[at]), HalfTowardZero(Source(x, y, from)))
            << "pixel " << x << ", " << y << " channel " << channel;
    }
}

// Modules that store half floats: the copies, the fills, a conversion, and a vendor's own variant.
TEST(OpenCLVendorModules, ModulesBuildFromSourceAndStoreHalfFloatsOnEachVendorsDevice)
{
    ScopedFlags const flags(DefaultTestFlags());
    std::vector<std::vector<std::string>> const modules = CollectModulePieces();
    struct Case {
        char const* mVendor;
        DeviceVendor mExpected;
        bool mIntelSubgroups; // the options ask for OpenCL C 2.0
    };
    // The layer's NVIDIA device is left out: enumeration skips NVIDIA's OpenCL devices.
    for (Case const testCase : {Case{"amd", kDeviceVendor_AMD, false}, Case{"intel", kDeviceVendor_Intel, true}}) {
        SCOPED_TRACE(testCase.mVendor);
        ScopedLayer const layer(testCase.mVendor);
        boost::shared_ptr<OpenCLDevice> device = FirstOpenCLDevice();
        ASSERT_TRUE(device);
        device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
        ASSERT_TRUE(device->mInitialized);
        EXPECT_EQ(device->mVendor, testCase.mExpected);
        EXPECT_TRUE(device->Supports16F());
        EXPECT_EQ(device->SupportsIntelSubgroups(), testCase.mIntelSubgroups);
        EXPECT_EQ(OpenCLProgramPieces(device->mDeviceId, {"text"}).size(), 1u) << "a GPU's build";
        ForgetCachedBinaries(device->mDeviceId, modules);
        for (char const* const name : {"Fills", "PixelFormatConvert_BiPlanarOut", "GaussianBlur"})
            EXPECT_NE(device->mModuleManager->FindModule(name), nullptr) << name;
        void* const memory = device->mModuleManager->FindModule("Memory");
        EXPECT_NE(memory, nullptr);
        if (memory)
            ExpectHalves(ConvertToHalves(*device, memory));
        device->Shutdown(true);
    }
}

// A kernel that the module lacks is looked for by the program's names, so that the runtime sees no failed
// call: one that reports failed calls to the context's callback would raise a runtime error for it.
TEST(OpenCLVendorModules, AKernelTheModuleLacksIsNotAskedOfTheRuntime)
{
    ScopedFlags const flags(DefaultTestFlags());
    ScopedLayer const layer("amd");
    boost::shared_ptr<OpenCLDevice> device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    void* const fills = device->mModuleManager->FindModule("Fills");
    ASSERT_NE(fills, nullptr);
    auto const creations = [] {
        char counts[4096];
        KorrinOpenCLLayerCallCounts(counts, sizeof(counts));
        std::string const text = counts;
        std::size_t const line = text.find("clCreateKernel ");
        return line == std::string::npos ? 0 : std::stoi(text.substr(line + 15));
    };
    int const before = creations();
    EXPECT_EQ(device->mModuleManager->GetKernel(nullptr, fills, "NoSuchKernel", "Fills"), nullptr);
    EXPECT_EQ(device->mModuleManager->GetKernel(nullptr, fills, "FillWithColorKernel", "Fills"), nullptr)
        << "a name's beginning is not the name";
    EXPECT_EQ(creations(), before);
    EXPECT_NE(device->mModuleManager->GetKernel(nullptr, fills, "FillWithColorKernel_8", "Fills"), nullptr);
    EXPECT_EQ(creations(), before + 1);
    device->Shutdown(true);
}

} // namespace
} // namespace KR::Testing
