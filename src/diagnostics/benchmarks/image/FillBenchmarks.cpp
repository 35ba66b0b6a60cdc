// "Korrin_Fills": an opaque black fill of a whole image, in four formats.

#include "diagnostics/benchmarks/image/ImageBenchmark.h"

#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>

#include <array>
#include <ostream>

namespace KR::bench {
namespace {

struct FillFormat {
    qelmediatypes::PixelFormat mFormat;
    char const* mText;
};

// The order matters: FillsParam::formatIndex picks an entry by position, so moving one changes
// what an index fills and how its benchmark is named.
constexpr std::array<FillFormat, 4> kFillFormats = {{
    {kPixelFormat_GPU_ARGB_4444_8u, "ARGB8u"},
    {kPixelFormat_GPU_ARGB_4444_15u, "ARGB15u"},
    {kPixelFormat_GPU_BGRA_4444_16f, "BGRA16f"},
    {kPixelFormat_GPU_BGRA_4444_32f, "BGRA32f"},
}};

struct FillsParam {
    i32 formatIndex = 0; // into kFillFormats
};

std::ostream& operator<<(std::ostream& ioStream, FillsParam const& inParam)
{
    // The index is not checked. It must lie in 0 to 3, and a negative one would become a huge
    // std::size_t.
    return ioStream << kFillFormats[static_cast<std::size_t>(inParam.formatIndex)].mText;
}

std::string GetParameterName(FillsParam const& inParam) { return StreamText(inParam); }

void FillBody(GPUTime& ioSampler, FillsParam const& inParam, FrameworkContext& ioContext)
{
    if (!ioContext.device)
        return;
    // Must come before the timed loop: without a device the sampler's Start attaches no aggregator
    // and the run collects nothing.
    ioSampler.SetDevice(ioContext.device);
    qelmediatypes::PixelFormat const format = kFillFormats[static_cast<std::size_t>(inParam.formatIndex)].mFormat;
    i32 const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, kImageWidth);
    boost::shared_ptr<void> const image =
        AllocateImageMemory(ioContext.device, qelmediatypes::PixelFormatSize(format, kImageWidth, kImageHeight));
    // Locals are destroyed in reverse order, so this waits for the queue while the image is still
    // allocated.
    QueueDrainOnExit const drain(ioContext.device);
    // The fill's result goes back to TimeIterations, which throws it on failure.
    TimeIterations(ioSampler, [&] {
        return FillWithOpaqueBlack(ioContext.device, image.get(), rowBytes, format, 0, 0, kImageWidth, kImageHeight);
    });
}

// The objects below are initialised in the order of their declaration, and the benchmarks need
// both the suite and the parameters to exist already.
FrameworkSuitePtr const sSuite = tachy::MakeSuite<FrameworkContext>("Korrin_Fills", GetDeviceFrameworkParams(), {});
// One index for each entry of kFillFormats; a format added there is not run until its index is
// listed here too.
std::vector<i32> const sFormatIndices = {0, 1, 2, 3};
std::vector<FillsParam> const sParams =
    tachy::MakeParameters(FillsParam{}, &FillsParam::formatIndex, sFormatIndices, false);
std::vector<tachy::BenchmarkPtr<FrameworkContext>> const sBenchmarks =
    tachy::MakeBenchmarks<GPUTime, FrameworkContext, FillsParam>("Fill", FillBody, sParams, sSuite);

} // namespace
} // namespace KR::bench
