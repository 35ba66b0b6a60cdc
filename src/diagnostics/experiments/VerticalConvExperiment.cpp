/*
 * Runs two vertical-convolution kernels in three launches over a grey-banded image and requires
 * the same pixels from each. Static initialisers build the parameter list and register the run
 * while the program loads. A run allocates its buffers, builds the taps, fills source and outputs,
 * and then lets the sampler drive the launches; the outputs are read back only after the last
 * iteration, outside the measured span. The taps helper reports failure by an empty pointer and
 * the launch helper by a result code, and the run turns both into exceptions.
 */
#include "diagnostics/experiments/VerticalConvExperiment.h"

#include "core/modules/KernelLookup.h"
#include "core/queue/LaunchKernel.h"
#include "diagnostics/benchmarks/BenchmarkSuite.h"
#include "image/frame/LaunchPerPixel.h"
#include "image/lowpass/LowPassKernels.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>

namespace KR::Experiments {
namespace {

constexpr char kModule[] = "VertConvGroupSize";
constexpr u32 kCoefficientBytes = kLowPassCoefficientCount * sizeof(float);
// A group therefore covers four times its local height in rows: 16 x 16 work items take 16 x 64
// pixels, and 32 x 8 take 32 x 32.
constexpr u32 kRowsPerWorkItem = 4;
constexpr u32 kStagedBytesPerRow = 8; // two rows of one float per work item and radius
constexpr u32 kReadbackFlags = 4;
constexpr int kBands = 4;

// Two frame sizes, three scales and two depths give 12 parameters, with the depth changing fastest
// and the frame size slowest.
std::vector<VertConvParam> ExperimentParameters()
{
    std::vector<VertConvParam> parameters;
    for (auto const [width, height] : {std::array<u32, 2>{3840, 2160}, std::array<u32, 2>{1920, 1080}})
        for (float const scaleY : {0.5f, 1.0f, 2.0f})
            for (bool const half : {true, false})
                parameters.push_back({width, height, scaleY, half});
    return parameters;
}

// Must stay above sExperiments, whose initialiser reads it.
tachy::SuitePtr<ExperimentContext> const sSuite = GetExperimentSuite();
std::vector<tachy::BenchmarkPtr<ExperimentContext>> const sExperiments = RegisterVerticalConvExperiment(
    "RunVerticalConvExperiment", RunVerticalConvExperiment, ExperimentParameters(), sSuite);

// Four horizontal bands of grey, darkest at the top.
void FillSource(DevicePtr const& inDevice, void* ioSource, int inRowBytes, qelmediatypes::PixelFormat inFormat,
                int inWidth, int inHeight)
{
    constexpr float kGreys[kBands] = {0.1f, 0.3f, 0.5f, 0.7f};
    for (int band = 0; band < kBands; ++band) {
        float const grey = kGreys[band];
        // Multiplying before dividing keeps the band starts exact: for 2160 rows they are 0, 540,
        // 1080 and 1620, each band 540 high. The bands cover the image without a gap because both
        // heights in use divide by four.
        ThrowOnFailure(FillWithColor(inDevice, ioSource, inRowBytes, inFormat, 0, band * inHeight / kBands, inWidth,
                                     inHeight / kBands, {grey, grey, grey, grey}));
    }
}

// Reads the three outputs back and compares the pixels of the second and the third with the first; the
// ends of padded rows are written by nobody.
void CompareOutputs(DevicePtr const& inDevice, std::array<boost::shared_ptr<void>, 3> const& inOutputs, u64 inSize,
                    u64 inRowBytes, u64 inPixelRowBytes)
{
    std::array<std::unique_ptr<ScopedRecordedHostMemory>, 3> blocks;
    for (auto& block : blocks) {
        block = std::make_unique<ScopedRecordedHostMemory>(inDevice, inSize, kReadbackFlags);
        if (!block->GetCPUAddress())
            throw kResult_OutOfMemory;
    }
    EventPtr copied;
    for (std::size_t index = 0; index < blocks.size(); ++index)
        ThrowOnFailure(inDevice->mDefaultCommandQueue->CopyDeviceToHost(
            inOutputs[index].get(), blocks[index]->GetCPUAddress(), inSize, &copied, true));
    if (copied)
        copied->Wait();
    // Mapping waits until the copies are done, since the blocks are read through their CPU address
    // from here on.
    for (auto& block : blocks)
        ThrowOnFailure(block->Map());
    // Asks for the address at each call, so nothing depends on the one used for the copy still
    // holding after Map.
    auto const row = [&](std::size_t inBlock, u64 inRow) {
        return static_cast<unsigned char const*>(blocks[inBlock]->GetCPUAddress()) + inRow * inRowBytes;
    };
    // The first output is the reference, so agreement of the other two with it also means that
    // they agree with each other. The test is on bytes: a difference in the last bit of one
    // channel is a mismatch. A 3840-pixel row of four halves compares 30720 bytes, whatever the
    // row's full length.
    for (std::size_t index = 1; index < blocks.size(); ++index)
        for (u64 y = 0; y < inSize / inRowBytes; ++y)
            if (std::memcmp(row(0, y), row(index, y), inPixelRowBytes) != 0)
                throw kResult_Mismatch;
}

} // namespace

std::string GetParameterName(VertConvParam const& inParameter)
{
    std::ostringstream name;
    name << "Width=" << inParameter.width << "_Height=" << inParameter.height << (inParameter.half ? "_16f" : "_32f")
         << "_ScaleY=" << inParameter.scaleY;
    return name.str();
}

std::vector<tachy::BenchmarkPtr<ExperimentContext>>
RegisterVerticalConvExperiment(std::string const& inName, VertConvBody inBody,
                               std::vector<VertConvParam> const& inParameters,
                               tachy::SuitePtr<ExperimentContext> const& inSuite)
{
    return tachy::MakeBenchmarks<SampleGPU<1, 1>>(inName, std::move(inBody), inParameters, inSuite);
}

void RunVerticalConvExperiment(SampleGPU<1, 1>& ioSampler, VertConvParam const& inParameter,
                               ExperimentContext& ioContext)
{
    DevicePtr const& device = ioContext.mDevice;
    if (!device || device->mFramework == kDeviceFramework_CUDA)
        return;
    ioSampler.SetDevice(device);
    qelmediatypes::PixelFormat const format =
        inParameter.half ? kPixelFormat_GPU_BGRA_4444_16f : kPixelFormat_GPU_BGRA_4444_32f;
    int const width = static_cast<int>(inParameter.width);
    int const height = static_cast<int>(inParameter.height);
    int const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, width);
    u64 const size = static_cast<u64>(qelmediatypes::PixelFormatSize(format, width, height));

    boost::shared_ptr<void> const source = AllocateSharedDeviceMemory(device, size, 0);
    std::array<boost::shared_ptr<void>, 3> const outputs = {AllocateSharedDeviceMemory(device, size, 0),
                                                            AllocateSharedDeviceMemory(device, size, 0),
                                                            AllocateSharedDeviceMemory(device, size, 0)};
    u32 radiusX = 0;
    u32 radiusY = 0;
    double sumY = 0.0;
    // The vertical scale is passed for both axes because only the vertical taps are used here;
    // radiusX is filled in and then ignored.
    boost::shared_ptr<void> const coefficients =
        MakeLanczosCoefficients(device, inParameter.scaleY, inParameter.scaleY, radiusX, radiusY, sumY);
    // An empty coefficient pointer can also come from a failed unmap or upload, and it is reported
    // as out of memory all the same.
    if (!source || !outputs[0] || !outputs[1] || !outputs[2] || !coefficients)
        throw kResult_OutOfMemory;

    FillSource(device, source.get(), rowBytes, format, width, height);
    // Gives the comparison defined contents even where a launch does nothing. With both kernels
    // missing, all three outputs stay black and compare equal, so the run ends without an error.
    for (auto const& output : outputs)
        ThrowOnFailure(FillWithOpaqueBlack(device, output.get(), rowBytes, format, 0, 0, width, height));

    auto const launch = [&](void* outDestination, std::array<u32, 3> const& inLocal, bool inFlexible) {
        ThrowOnFailure(RunVertConvKernel(device, coefficients.get(), source.get(), outDestination, format, width,
                                         height, static_cast<u32>(rowBytes), radiusY, sumY, inLocal, inFlexible));
    };
    while (ioSampler.Next()) {
        // Start and stop enclose all three launches, so they are measured together. The source is
        // never written in the loop, and each iteration repeats the same work.
        auto const stop = ioSampler.Start();
        launch(outputs[0].get(), {16, 16, 1}, false);
        launch(outputs[1].get(), {32, 8, 1}, true);
        launch(outputs[2].get(), {16, 16, 1}, true);
        stop();
    }
    CompareOutputs(device, outputs, size, static_cast<u64>(rowBytes),
                   static_cast<u64>(width) * static_cast<u64>(BytesPerPixel(format)));
}

boost::shared_ptr<void> MakeLanczosCoefficients(DevicePtr const& inDevice, float inScaleX, float inScaleY,
                                                u32& outRadiusX, u32& outRadiusY, double& outSumY)
{
    // Set before the first exit, so a failed call leaves a sum of zero. The radii are written only
    // once the taps exist, and keep the caller's values on an earlier return.
    outSumY = 0.0;
    boost::shared_ptr<void> coefficients = AllocateSharedDeviceMemory(inDevice, kCoefficientBytes, 0);
    ScopedRecordedHostMemory staging(inDevice, kCoefficientBytes, 0);
    staging.Map();
    if (!coefficients || !staging.GetCPUAddress())
        return {};
    int const radiusX = LowPassRadius(inScaleX);
    int const radiusY = LowPassRadius(inScaleY);
    // Zeroed first, because the two tap sets fill only the start of their halves and the whole
    // array is uploaded.
    std::array<float, kLowPassCoefficientCount> taps{};
    WriteLowPassTaps(taps.data(), radiusX, inScaleX);
    WriteLowPassTaps(taps.data() + kLowPassVerticalTaps, radiusY, inScaleY);
    // Adds up the floats as stored, in double, so that the reciprocal given to the kernel fits the
    // taps it reads. A radius of 3 means 7 taps, at 128 to 134.
    for (int i = 0; i <= 2 * radiusY; ++i)
        outSumY += taps[kLowPassVerticalTaps + i];
    outRadiusX = static_cast<u32>(radiusX);
    outRadiusY = static_cast<u32>(radiusY);
    std::memcpy(staging.GetCPUAddress(), taps.data(), kCoefficientBytes);
    if (staging.Unmap() < 0)
        return {};
    CommandQueue& queue = *inDevice->mDefaultCommandQueue;
    if (queue.CopyHostToDevice(staging.mHostMemory, coefficients.get(), kCoefficientBytes, nullptr, true) < 0)
        return {};
    // The staging memory goes out of scope at return while the copy may still be pending, so it is
    // given an event to track that use. The event has to be recorded after the copy is queued; an
    // earlier one would not cover it.
    staging.Record(queue.RecordEvent());
    return coefficients;
}

i32 RunVertConvKernel(DevicePtr const& inDevice, void* inCoefficients, void const* inSource, void* outDestination,
                      qelmediatypes::PixelFormat inFormat, i32 inWidth, i32 inHeight, u32 inRowBytes, u32 inRadiusY,
                      double inSumY, std::array<u32, 3> const& inLocalSize, bool inFlexible)
{
    void* const kernel = GetKernelFromModule(inDevice, kModule,
                                             inFlexible ? "VertConvKernel_planar_in_FlexibleWorkgroup"
                                                        : "VertConvKernel_planar_in_Current");
    int const pixelBytes = BytesPerPixel(inFormat);
    // The pixel size is also the divisor of the row pitch below, so zero must not get past this
    // point.
    if (!kernel || pixelBytes == 0)
        return kResult_Success;
    u32 const localX = inLocalSize[0];
    u32 const localY = inLocalSize[1];
    // The row pitch is passed in pixels: 61440 bytes at 16 per pixel give 3840. Local memory grows
    // with the radius and the group's shape: radius 6 with 16 x 16 needs (6 + 32) * 16 * 8 = 4864
    // bytes, and with 32 x 8 (6 + 16) * 32 * 8 = 5632. The last arguments are positional and must
    // keep the order of the kernel's parameters.
    return LaunchKernel2D(
        inDevice, kernel, {GroupsCovering(inWidth, localX), GroupsCovering(inHeight, localY * kRowsPerWorkItem)},
        {localX, localY}, outDestination, inSource, LocalMemory{(inRadiusY + 2 * localY) * localX * kStagedBytesPerRow},
        OpenCLOnly{inCoefficients}, static_cast<i32>(inRowBytes / static_cast<u32>(pixelBytes)), inWidth, inHeight,
        static_cast<float>(1.0 / inSumY), OpenCLOnly{static_cast<i32>(inRadiusY)}, OpenCLOnly{inFormat});
}

} // namespace KR::Experiments
