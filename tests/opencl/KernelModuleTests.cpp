// The library's kernel modules as the OpenCL runtime sees them: every registered text builds on its own,
// with and without half floats; the modules come in registry order and hold the kernels of the registry.
// And launches of the local-memory kernels in groups that overhang the image, which must write the
// image and nothing beyond it.

#include "opencl/QueueTestSupport.h"

#include "core/modules/ModuleManagerCommon.h"
#include "opencl/OpenCLModuleSources.h"
#include "opencl/OpenCLProgramBuild.h"
#include "support/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

using qelcore::threads::RecursiveMutex;

struct ModuleKernels {
    char const* mModule;
    std::vector<std::string> mKernels;            // all the kernels of the module
    DeviceVendor mVendor = kDeviceVendor_Unknown; // the vendor of the device that looks the module up
};

// One kernel per blend mode, in the modes' order.
std::vector<std::string> CompositeKernels()
{
    std::vector<std::string> kernels;
    for (char const* mode :
         {"Color",          "ColorBurn",   "ColorDodge", "Darken",     "DarkerColor", "Difference",   "Dissolve",
          "Exclusion",      "HardLight",   "HardMix",    "Hue",        "Lighten",     "LighterColor", "LinearBurn",
          "LinearDodgeAdd", "LinearLight", "Luminosity", "Multiply",   "Normal",      "Overlay",      "PinLight",
          "Saturation",     "Screen",      "SoftLight",  "VividLight", "Subtract",    "Divide"})
        kernels.push_back(std::string("BlendMode_kBlendMode_") + mode + "_Kernel");
    return kernels;
}

// One kernel per combination of sampling method, sharpness and area sampling.
std::vector<std::string> TransformKernels()
{
    std::vector<std::string> kernels;
    for (char const* combination :
         {"NearestNeighbor_kSamplingSharpness_NA_kAreaSampling_NoArea",
          "Bilinear_kSamplingSharpness_NA_kAreaSampling_NoArea", "Bilinear_kSamplingSharpness_NA_kAreaSampling_Area",
          "BicubicAreaSample_kSamplingSharpness_Smooth_kAreaSampling_NoArea",
          "BicubicAreaSample_kSamplingSharpness_Sharp_kAreaSampling_NoArea",
          "BicubicAreaSample_kSamplingSharpness_Smooth_kAreaSampling_Area",
          "BicubicAreaSample_kSamplingSharpness_Sharp_kAreaSampling_Area",
          "BicubicLanczos_kSamplingSharpness_Smooth_kAreaSampling_NoArea",
          "BicubicLanczos_kSamplingSharpness_Sharp_kAreaSampling_NoArea"})
        kernels.push_back(std::string("XFormMotionBlur_kSamplingMethod_") + combination);
    return kernels;
}

// One kernel per planar 4:2:0 source: MPEG-2 or MPEG-4 siting, field or frame picture, coding and range.
std::vector<std::string> PlanarConvertKernels()
{
    std::vector<std::string> kernels;
    for (char const* siting : {"MPEG2", "MPEG4"})
        for (char const* variant : {"601", "601_FullRange", "709", "709_FullRange"})
            for (char const* picture : {"FIELD", "FRAME"})
                kernels.push_back(std::string("PixelFormatConvert_YUV_420_") + siting + "_" + picture +
                                  "_PICTURE_PLANAR_8u_" + variant + "_To_BGRA_4444_32f_Kernel");
    return kernels;
}

// The bi-planar decoders: one texture or two, Cb or Cr first, frame or field picture, coding and range; and
// the buffer tools of the module.
std::vector<std::string> BiPlanarKernels()
{
    std::vector<std::string> kernels;
    auto const add = [&](char const* inTextures, char const* inOrder, char const* inPicture, char const* inVariant) {
        kernels.push_back(std::string("PixelFormatConvert_") + inOrder + "420_" + inTextures + "_" + inPicture + "_" +
                          inVariant + "_Kernel");
    };
    for (char const* textures : {"BiPlanar", "BiPlanar2"})
        for (char const* picture : {"FRAME", "FIELD"}) {
            for (char const* order : {"YUV", "YVU"})
                for (char const* variant : {"601", "709", "601_FullRange", "709_FullRange"})
                    add(textures, order, picture, variant);
            for (char const* variant : {"10u_709", "10u_709_FullRange", "2020_NonHDR", "2020_HDR",
                                        "2020_NonHDR_FullRange", "2020_HDR_FullRange"})
                add(textures, "YUV", picture, variant);
        }
    add("BiPlanar", "YUV", "FRAME", "2020_HDR_HLG");
    for (char const* tool : {"PixelFormatConvert_YUV420_BiPlanarBuffer_FRAME_709_Kernel", "CopyNV12_Kernel",
                             "NV12FillFail", "ConvertYFlip32"})
        kernels.push_back(tool);
    return kernels;
}

std::string BiPlanarEncoder(char const* inDestination)
{
    return std::string("PixelFormatConvert_BGRA_4444_32f_To_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_") + inDestination +
           "_Kernel";
}

// The packed 4:2:2 kernels: every layout to the float pixel and back.
std::vector<std::string> Packed422Kernels()
{
    std::vector<std::string> kernels;
    for (char const* layout :
         {"UYVY_422_8u", "UYVY_422_8u_709", "YUYV_422_8u", "YUYV_422_8u_709", "V216_422_16u", "V216_422_16u_709",
          "UYVY_422_32f", "UYVY_422_32f_709", "YUYV_422_32f", "YUYV_422_32f_709", "V210_422_10u", "V210_422_10u_709"}) {
        kernels.push_back(std::string("PixelFormatConvert_") + layout + "_To_BGRA_4444_32f_Kernel");
        kernels.push_back(std::string("PixelFormatConvert_BGRA_4444_32f_To_") + layout + "_Kernel");
    }
    return kernels;
}

// The kernels of the modules written so far, in registry order; a module adds its row with its source.
std::vector<ModuleKernels> const kModuleKernels = {
    {"VertConvGroupSize", {"VertConvKernel_planar_in_FlexibleWorkgroup", "VertConvKernel_planar_in_Current"}},
    {"Accumulate", {"AccumulateKernel"}},
    {"AlphaGain", {"AlphaGainKernel", "UnpremultiplyKernel", "AlphaMultiplyWithMaskKernel"}},
    {"ChannelOrder8", {"SwizzleRGBA8utoARGB8u_Kernel"}},
    {"Composite", CompositeKernels()},
    {"CopyAlpha", {"CopyAlphaKernel", "CopyDeepAlphaKernel", "BlendDeepAlphaKernel"}},
    {"CrossDissolve", {"CrossDissolveKernel"}},
    {"Deinterlace", {"DeinterlaceSharedKernel"}},
    // An NVIDIA device finds "Deinterlace_NVIDIA" as "Deinterlace".
    {"Deinterlace", {"DeinterlaceSamplerKernel"}, kDeviceVendor_NVIDIA},
    {"FastBoxBlur", {"BoxBlurPremulKernel", "BoxBlurKernel"}},
    {"FieldReverse", {"FieldReverseKernel"}},
    {"Fills", {"FillWithColorKernel_32", "FillWithColorKernel_16", "FillWithColorKernel_8"}},
    // The vendor variants share their kernels; a device of no vendor finds the first as "GaussianBlur".
    {"GaussianBlur",
     {"VerticalRecursiveGaussianRGBAF16_kernel", "VerticalRecursiveGaussianRGBAF32_kernel",
      "HorizontalRecursiveGaussianRGBAF16_kernel", "HorizontalRecursiveGaussianRGBAF32_kernel"}},
    {"LowPass", {"InterleavedToPlanar", "HorizConvKernel_planar_out", "HorizConvKernel", "VertConvKernel_planar_in"}},
    {"Motion", {"MotionKernel"}},
    {"MotionHighQuality", {"MotionPrepSourceKernel", "MotionRenderQuadKernel", "HorizontalOnlyScaleKernel"}},
    {"PixelFormatConvert_420", PlanarConvertKernels()},
    {"PixelFormatConvert_422", Packed422Kernels()},
    {"PixelFormatConvert_Bayer",
     {"PixelFormatConvert_Bayer_To_BGRA_4444_32f_Bayered_Kernel",
      "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Nearest_Kernel",
      "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Linear_Kernel",
      "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Lirrel_Green_Kernel",
      "PixelFormatConvert_Bayer_To_BGRA_4444_32f_Lirrel_Chroma_Tweak_Kernel"}},
    {"PixelFormatConvert_BiPlanar", BiPlanarKernels()},
    {"PixelFormatConvert_BiPlanarOut", {BiPlanarEncoder("8u_709"), BiPlanarEncoder("8u_601")}},
    {"PixelFormatConvert_BiPlanarOut10bit",
     {BiPlanarEncoder("10u_as16u_709"), BiPlanarEncoder("10u_as16u_2020_HDR"), BiPlanarEncoder("10u_as16u_2020")}},
    {"ReduceBitDepth", {"ReduceBitDepthInPlaceKernel"}},
    {"SingleChannelBlur", {"VerticalRecursiveGaussianGray_kernel", "HorizontalRecursiveGaussianGray_kernel"}},
    {"TransformWithMotionBlur", TransformKernels()},
    // With the byte copy that moves formats other than four-channel floats.
    {"Memory",
     {"CopyMemory2DKernel", "CopyMemory2DBytesKernel", "CopyRectKernel", "CopyBufferToImageKernel",
      "CopyImageToBufferKernel"}},
    {"BenchmarkKernels", {"TestWriteBandwidthFloat4", "TestReadBandwidthFloat4", "TestFlops"}},
    {"TestConstantMemory", {"BufferCopyFromConstantMemory"}},
    {"TestFloatingPoint", {"TestFloatingPointOperation"}},
    {"TestKernelLaunch", {"BufferWriteHardCoded"}},
    {"TestKernelMemory",
     {"TestWriteFloat4", "TestReadFloat4", "TestWriteFloat2", "TestReadFloat2", "TestWriteFloat",
      "TestWriteFloat_FloatBuffers", "TestReadFloat", "TestWriteUShort4Index", "TestReadUShort4Index",
      "TestWriteUChar2Index", "TestReadUChar2Index", "TestWriteUCharIndex", "TestReadUCharIndex",
      "TestWriteUShortIndex", "TestReadUShortIndex"}},
    {"TestPixelRGB",
     {"TestWritePixelIndexFixed", "TestWritePixelFixed", "TestWritePixel", "TestReadPixelIndex", "TestReadPixel",
      "TestWriteAlpha", "TestReadAlpha", "TestWriteRGBPixel", "TestReadRGBPixel"}},
    {"TestSequentialKernels", {"AlternativeAddandMul"}},
    {"TestSharedMemory", {"SimpleRWStaticKernel", "SimpleRWStatic2DKernel"}},
    {"TestTextureRead", {"TextureRead", "TextureReadLinear", "TextureRead2U"}},
};

struct ModuleText {
    std::string mKey;
    std::string mText;
};

// The modules of every live loader (in this program the library's own), their pieces joined.
std::vector<ModuleText> CollectedModules()
{
    std::vector<ModuleText> modules;
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "KernelModuleTests");
    CollectOpenCLModuleSources([&](OpenCLModuleSources const& inSources) {
        for (OpenCLModuleSources::Module const& module : inSources.GetModules()) {
            ModuleText entry{module.front(), {}};
            for (auto piece = module.begin() + 1; piece != module.end(); ++piece)
                entry.mText += *piece;
            modules.push_back(std::move(entry));
        }
    });
    return modules;
}

std::string BuildLog(cl_program inProgram)
{
    cl_device_id const device = GetOpenCLRuntime().mDevice;
    std::size_t size = 0;
    CL().clGetProgramBuildInfo(inProgram, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    CL().clGetProgramBuildInfo(inProgram, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    return log.c_str();
}

TEST(KernelModules, ComeInRegistryOrder)
{
    std::vector<ModuleText> const modules = CollectedModules();
    ASSERT_FALSE(modules.empty());
    auto const registryEnd = kModuleRegistry.end();
    auto previous = kModuleRegistry.begin();
    for (ModuleText const& module : modules) {
        auto const at = std::find_if(kModuleRegistry.begin(), registryEnd, [&](RegisteredModule const& inRegistered) {
            return module.mKey == inRegistered.mKey;
        });
        ASSERT_NE(at, registryEnd) << module.mKey << " is no module of the registry";
        EXPECT_TRUE(&module == &modules.front() || at > previous) << module.mKey << " comes out of order";
        previous = at;
    }
}

// No include path is given: the texts stand on their own. A text with a form of its own for a processor's
// device builds in both forms.
TEST(KernelModules, EveryTextBuildsWithoutWarningsWithAndWithoutHalfFloats)
{
    OpenCLRuntime const& runtime = GetOpenCLRuntime();
    ASSERT_NE(runtime.mContext, nullptr) << "no OpenCL CPU device";
    for (ModuleText const& module : CollectedModules())
        for (int const form : {0, 1, 2, 3}) {
            bool const halfFloats = (form & 1) != 0;
            bool const processor = (form & 2) != 0;
            if (processor && module.mText.find("KR_OPENCL_CPU_DEVICE") == std::string::npos)
                continue;
            std::string const options =
                MakeOpenCLBuildOptions(halfFloats, false) + (processor ? " -D KR_OPENCL_CPU_DEVICE=1" : "");
            char const* text = module.mText.c_str();
            cl_int error = CL_SUCCESS;
            cl_program const program = CL().clCreateProgramWithSource(runtime.mContext, 1, &text, nullptr, &error);
            ASSERT_NE(program, nullptr) << module.mKey;
            error = CL().clBuildProgram(program, 1, &runtime.mDevice, options.c_str(), nullptr, nullptr);
            std::string const log = BuildLog(program);
            EXPECT_EQ(error, CL_SUCCESS) << module.mKey << " with " << options << ":\n" << log;
            EXPECT_EQ(log.find("warning"), std::string::npos) << module.mKey << " with " << options << ":\n" << log;
            CL().clReleaseProgram(program);
        }
}

std::vector<std::string> ProgramKernelNames(void* inProgram)
{
    auto const program = static_cast<cl_program>(inProgram);
    std::size_t size = 0;
    CL().clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size);
    std::string names(size, '\0');
    CL().clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, size, names.data(), nullptr);
    std::vector<std::string> list;
    for (std::size_t start = 0; start < names.size() && names[start] != '\0';) {
        std::size_t const end = std::min(names.find_first_of(std::string(";\0", 2), start), names.size());
        list.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    std::sort(list.begin(), list.end());
    return list;
}

// Through the module manager, as the operations find them; and the modules hold no kernel beyond these.
TEST(KernelModules, HoldTheKernelsOfTheRegistryByName)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    auto const unknownVendor = MakeModuleTestDevice();
    for (ModuleKernels const& row : kModuleKernels) {
        auto const device = row.mVendor == kDeviceVendor_Unknown ? unknownVendor : MakeModuleTestDevice(row.mVendor);
        void* const program = device->Manager().FindModule(row.mModule);
        ASSERT_NE(program, nullptr) << row.mModule;
        for (std::string const& name : row.mKernels) {
            auto const kernel =
                static_cast<KernelObject*>(device->Manager().GetKernel(nullptr, program, name.c_str(), row.mModule));
            ASSERT_NE(kernel, nullptr) << row.mModule << ": " << name;
            EXPECT_EQ(kernel->mName, name);
        }
        std::vector<std::string> expected = row.mKernels;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ProgramKernelNames(program), expected) << row.mModule;
    }
}

// ---- launches ----

struct LocalBytes {
    std::size_t mBytes;
};

class Launcher {
public:
    // The module as a device of inVendor finds it.
    explicit Launcher(char const* inModule, char const* inKernel, DeviceVendor inVendor = kDeviceVendor_Unknown)
        : mDevice(MakeModuleTestDevice(inVendor))
    {
        mProgram = mDevice->Manager().FindModule(inModule);
        if (mProgram)
            mKernel = static_cast<KernelObject*>(mDevice->Manager().GetKernel(nullptr, mProgram, inKernel, inModule));
    }
    ~Launcher()
    {
        if (mQueue)
            CL().clReleaseCommandQueue(mQueue);
    }
    Launcher(Launcher const&) = delete;
    Launcher& operator=(Launcher const&) = delete;

    bool Found() const { return mKernel != nullptr; }

    // Binds the arguments in order and runs groups x local work items to completion.
    template <class... Args>
    cl_int Run(std::array<std::size_t, 2> inGroups, std::array<std::size_t, 2> inLocal, Args const&... inArgs)
    {
        cl_uint index = 0;
        cl_int error = CL_SUCCESS;
        ((error = error != CL_SUCCESS ? error : Bind(index++, inArgs)), ...);
        if (error != CL_SUCCESS)
            return error;
        OpenCLRuntime const& runtime = GetOpenCLRuntime();
        if (!mQueue)
            mQueue = CL().clCreateCommandQueue(runtime.mContext, runtime.mDevice, 0, &error);
        if (!mQueue)
            return error;
        std::size_t const global[2] = {inGroups[0] * inLocal[0], inGroups[1] * inLocal[1]};
        error = CL().clEnqueueNDRangeKernel(mQueue, Kernel(), 2, nullptr, global, inLocal.data(), 0, nullptr, nullptr);
        return error != CL_SUCCESS ? error : CL().clFinish(mQueue);
    }

private:
    cl_kernel Kernel() const { return static_cast<cl_kernel>(mKernel->mKernel); }
    cl_int Bind(cl_uint inIndex, Buffer const& inBuffer)
    {
        return CL().clSetKernelArg(Kernel(), inIndex, sizeof(cl_mem), &inBuffer.mMem);
    }
    cl_int Bind(cl_uint inIndex, LocalBytes inLocal)
    {
        return CL().clSetKernelArg(Kernel(), inIndex, inLocal.mBytes, nullptr);
    }
    template <class T>
    cl_int Bind(cl_uint inIndex, T const& inValue)
    {
        return CL().clSetKernelArg(Kernel(), inIndex, sizeof(T), &inValue);
    }

    boost::shared_ptr<ModuleTestDevice> mDevice = MakeModuleTestDevice();
    void* mProgram = nullptr;
    KernelObject* mKernel = nullptr;
    cl_command_queue mQueue = nullptr;
};

constexpr std::uint8_t kMarker = 0xC5;

template <class T>
std::vector<std::uint8_t> BytesOf(std::vector<T> const& inValues)
{
    std::vector<std::uint8_t> bytes(inValues.size() * sizeof(T));
    std::memcpy(bytes.data(), inValues.data(), bytes.size());
    return bytes;
}

bool IsMarker(std::vector<float> const& inFloats, std::size_t inIndex)
{
    std::uint8_t bytes[sizeof(float)];
    std::memcpy(bytes, &inFloats[inIndex], sizeof bytes);
    return std::all_of(std::begin(bytes), std::end(bytes), [](std::uint8_t inByte) { return inByte == kMarker; });
}

// Pixel n of the image holds (n, n, n, n) and comes back doubled; the buffer holds 16 rows of the image's
// width, so a work item of an overhanging group that wrote would land in it.
TEST(KernelModuleLaunches, SharedMemoryKernelsWriteOnlyTheImageWhenTheirGroupsOverhangIt)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    struct Case {
        char const* mKernel;
        int mWidth;
        int mHeight;
        std::array<std::size_t, 2> mLocal;
    };
    Case const cases[] = {{"SimpleRWStaticKernel", 64, 1, {16, 16}},
                          {"SimpleRWStaticKernel", 64, 1, {64, 1}},
                          {"SimpleRWStatic2DKernel", 8, 8, {16, 16}},
                          {"SimpleRWStatic2DKernel", 8, 8, {64, 1}},
                          {"SimpleRWStatic2DKernel", 8, 8, {4, 4}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.mKernel) + " in groups of " + std::to_string(c.mLocal[0]) + " x " +
                     std::to_string(c.mLocal[1]));
        Launcher launcher("TestSharedMemory", c.mKernel);
        ASSERT_TRUE(launcher.Found());
        std::size_t const floats = 4 * static_cast<std::size_t>(c.mWidth) * 16;
        std::vector<float> source(floats);
        for (std::size_t i = 0; i < floats; ++i)
            source[i] = static_cast<float>(i / 4);
        Buffer in(floats * sizeof(float));
        Buffer out(floats * sizeof(float));
        in.Write(BytesOf(source));
        out.Write(std::vector<std::uint8_t>(out.mBytes, kMarker));
        std::array<std::size_t, 2> const groups = {(c.mWidth + c.mLocal[0] - 1) / c.mLocal[0],
                                                   (c.mHeight + c.mLocal[1] - 1) / c.mLocal[1]};
        ASSERT_EQ(launcher.Run(groups, c.mLocal, in, out, c.mWidth, c.mWidth, c.mHeight), CL_SUCCESS);
        std::vector<float> const result = out.ReadAs<float>();
        std::size_t const imageFloats = 4 * static_cast<std::size_t>(c.mWidth * c.mHeight);
        for (std::size_t i = 0; i < imageFloats; ++i)
            ASSERT_EQ(result[i], 2.0f * source[i]) << "float " << i;
        for (std::size_t i = imageFloats; i < floats; ++i)
            ASSERT_TRUE(IsMarker(result, i)) << "written past the image at float " << i;
    }
}

// The vertical pass over an image whose width is no multiple of the group's: each column of the result
// against a plain convolution of the planes, the padding of every row and the end of the buffer untouched.
TEST(KernelModuleLaunches, VerticalConvolutionKernelsWriteOnlyTheColumnsOfTheImage)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    int const width = 21;
    int const height = 37;
    int const pitch = 24;
    int const radius = 2;
    float const multiplier = 0.8f;
    std::size_t const planeSize = static_cast<std::size_t>(pitch) * height;
    std::vector<float> planes(4 * planeSize);
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = static_cast<float>((i * 37) % 101) / 64.0f - 0.25f; // the padding columns too
    std::vector<float> coefficients(256, 0.0f);
    float const taps[] = {0.125f, -0.25f, 1.0f, 0.5f, 0.0625f};
    std::copy(std::begin(taps), std::end(taps), coefficients.begin() + 128);
    coefficients[0] = 7.0f; // a horizontal tap, which the vertical pass must not use

    std::size_t const destFloats = 4 * (planeSize + 40); // 40 pixels beyond the image
    struct Case {
        char const* mKernel;
        std::array<std::size_t, 2> mLocal;
    };
    Case const cases[] = {{"VertConvKernel_planar_in_Current", {16, 16}},
                          {"VertConvKernel_planar_in_FlexibleWorkgroup", {32, 8}},
                          {"VertConvKernel_planar_in_FlexibleWorkgroup", {16, 16}}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.mKernel) + " in groups of " + std::to_string(c.mLocal[0]) + " x " +
                     std::to_string(c.mLocal[1]));
        Launcher launcher("VertConvGroupSize", c.mKernel);
        ASSERT_TRUE(launcher.Found());
        Buffer dest(destFloats * sizeof(float));
        Buffer src(planes.size() * sizeof(float));
        Buffer lpf(coefficients.size() * sizeof(float));
        dest.Write(std::vector<std::uint8_t>(dest.mBytes, kMarker));
        src.Write(BytesOf(planes));
        lpf.Write(BytesOf(coefficients));
        std::array<std::size_t, 2> const groups = {(width + c.mLocal[0] - 1) / c.mLocal[0],
                                                   (height + 4 * c.mLocal[1] - 1) / (4 * c.mLocal[1])};
        LocalBytes const smem{c.mLocal[0] * (4 * c.mLocal[1] + 2 * radius) * sizeof(float)};
        int const format = 1; // 32-bit floats
        ASSERT_EQ(
            launcher.Run(groups, c.mLocal, dest, src, smem, lpf, pitch, width, height, multiplier, radius, format),
            CL_SUCCESS);

        std::vector<float> const result = dest.ReadAs<float>();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < pitch; ++x)
                for (int plane = 0; plane < 4; ++plane) {
                    std::size_t const at = 4 * (static_cast<std::size_t>(y) * pitch + x) + plane;
                    if (x >= width) {
                        ASSERT_TRUE(IsMarker(result, at)) << "written in the padding at (" << x << ", " << y << ")";
                        continue;
                    }
                    double sum = 0.0;
                    for (int i = 0; i <= 2 * radius; ++i) {
                        int const row = std::clamp(y - radius + i, 0, height - 1);
                        sum += static_cast<double>(planes[plane * planeSize + row * pitch + x]) * taps[i];
                    }
                    double const expected = multiplier * sum;
                    ASSERT_NEAR(result[at], expected, 1e-5 * (1.0 + std::fabs(expected)))
                        << "(" << x << ", " << y << ") plane " << plane;
                }
        for (std::size_t i = 4 * planeSize; i < destFloats; ++i)
            ASSERT_TRUE(IsMarker(result, i)) << "written past the image at float " << i;
    }
}

// The deinterlacer of NVIDIA devices reads the frame through an image of it; it must rebuild
// the same pixels as the one that stages the frame in work-group memory, on a frame narrower than a group
// and of odd height, with transparent pixels, for either field.
TEST(KernelModuleLaunches, BothDeinterlacersRebuildTheSamePixels)
{
    ASSERT_NE(GetOpenCLRuntime().mContext, nullptr) << "no OpenCL CPU device";
    int const width = 21;
    int const height = 9;
    int const pitch = 32;
    std::vector<float> frame(4 * static_cast<std::size_t>(pitch) * height);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<float>((i * 53) % 97) / 96.0f;
    for (std::size_t i = 3; i < frame.size(); i += 4 * 7)
        frame[i] = 0.0f; // transparent
    Launcher shared("Deinterlace", "DeinterlaceSharedKernel");
    Launcher sampler("Deinterlace", "DeinterlaceSamplerKernel", kDeviceVendor_NVIDIA);
    ASSERT_TRUE(shared.Found());
    ASSERT_TRUE(sampler.Found());
    int const format = 1; // 32-bit floats
    std::array<std::size_t, 2> const local{16, 16};
    std::array<std::size_t, 2> const groups{(width + 15) / 16, (height / 2 + 15) / 16};
    for (int upperField : {1, 0}) {
        SCOPED_TRACE(upperField ? "upper field kept" : "lower field kept");
        Buffer staged(frame.size() * sizeof(float));
        Buffer sampled(frame.size() * sizeof(float));
        staged.Write(BytesOf(frame));
        sampled.Write(BytesOf(frame));
        cl_image_format const imageFormat{CL_RGBA, CL_FLOAT};
        cl_image_desc description{};
        description.image_type = CL_MEM_OBJECT_IMAGE2D;
        description.image_width = width;
        description.image_height = height;
        description.image_row_pitch = static_cast<std::size_t>(pitch) * 4 * sizeof(float);
        // A copy of the frame: the kernel reads only the kept lines, which it does not write.
        cl_int error = CL_SUCCESS;
        cl_mem const image = CL().clCreateImage(GetOpenCLRuntime().mContext, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                                &imageFormat, &description, const_cast<float*>(frame.data()), &error);
        ASSERT_EQ(error, CL_SUCCESS);
        EXPECT_EQ(shared.Run(groups, local, staged, pitch, format, width, height, upperField), CL_SUCCESS);
        int const texelOffset = 0; // the image starts at the frame's first pixel
        EXPECT_EQ(sampler.Run(groups, local, image, sampled, pitch, format, width, height, upperField, texelOffset),
                  CL_SUCCESS);
        CL().clReleaseMemObject(image);
        std::vector<float> const expected = staged.ReadAs<float>();
        std::vector<float> const actual = sampled.ReadAs<float>();
        int changed = 0;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            ASSERT_NEAR(actual[i], expected[i], 1e-6) << "float " << i;
            changed += expected[i] != frame[i] ? 1 : 0;
        }
        EXPECT_GT(changed, width); // the rebuilt lines did change
    }
}

} // namespace
} // namespace KR::Testing
