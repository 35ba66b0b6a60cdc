// "Korrin_GaussianBlur": the Gaussian blur of a whole image, over radii, formats, edge modes,
// linearisation and directions.

#include "diagnostics/benchmarks/BenchmarkNames.h"
#include "diagnostics/benchmarks/image/ImageBenchmark.h"

#include <Korrin/Blur.h>
#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <cmath>
#include <ostream>
#include <utility>

namespace KR::bench {
namespace {

// The radii must stay the first two fields, since MakeBlurParams sets them by position and leaves
// the others at their defaults.
struct GaussianBlurParam {
    float radiusX = 0.0f;
    float radiusY = 0.0f;
    bool half = true; // kPixelFormat_GPU_BGRA_4444_16f, else 32-bit floats
    bool repeatEdge = true;
    bool linearize = true;
    QV_BlurDirection direction = static_cast<QV_BlurDirection>(0);
};

std::ostream& operator<<(std::ostream& ioStream, GaussianBlurParam const& inParam)
{
    // Radii of 5 with 16-bit floats, edge repetition and linearisation give the direction's name
    // followed by "_X=5_Y=5_16f_RepeatEdge_Linearize". A flag that is off adds nothing, so the
    // name still tells the cases apart.
    ioStream << BlurDirectionName(inParam.direction) << "_X=" << inParam.radiusX << "_Y=" << inParam.radiusY << "_"
             << (inParam.half ? "16f" : "32f");
    if (inParam.repeatEdge)
        ioStream << "_RepeatEdge";
    if (inParam.linearize)
        ioStream << "_Linearize";
    return ioStream;
}

std::string GetParameterName(GaussianBlurParam const& inParam) { return StreamText(inParam); }

// Without edge repetition the destination grows by the kernel's reach and three pixels on each side.
i32 DestinationExtent(i32 inExtent, float inRadius, bool inBlurred, bool inRepeatEdge)
{
    // An axis that is not blurred keeps its size even when its radius is set.
    if (!inBlurred || inRepeatEdge)
        return inExtent;
    // The reach is 3.5 radii, rounded up. A radius of 5 gives ceil(17.5) = 18, so 4096 becomes 2 *
    // 18 + 4096 + 6 = 4138; a radius of 250 gives 5852.
    return 2 * static_cast<i32>(std::ceil(3.5f * inRadius)) + inExtent + 6;
}

void BlurBody(GPUTime& ioSampler, GaussianBlurParam const& inParam, FrameworkContext& ioContext)
{
    if (!ioContext.device)
        return;
    // An axis counts as blurred only when the direction includes it and its radius is positive;
    // both flags also decide how far the destination grows.
    bool const horizontal =
        (inParam.direction == QV_BlurDirection_Horizontal || inParam.direction == QV_BlurDirection_Both) &&
        inParam.radiusX > 0.0f;
    bool const vertical =
        (inParam.direction == QV_BlurDirection_Vertical || inParam.direction == QV_BlurDirection_Both) &&
        inParam.radiusY > 0.0f;
    // With no axis to blur there is nothing to time, so the body leaves before any allocation and
    // the sampler stays empty.
    if (!horizontal && !vertical)
        return;
    ioSampler.SetDevice(ioContext.device);
    // Each axis grows on its own: without edge repetition, a radius of 5 in both directions needs
    // 4138 x 2090, while a horizontal blur alone needs 4138 x 2048.
    i32 const width = DestinationExtent(kImageWidth, inParam.radiusX, horizontal, inParam.repeatEdge);
    i32 const height = DestinationExtent(kImageHeight, inParam.radiusY, vertical, inParam.repeatEdge);
    qelmediatypes::PixelFormat const format =
        inParam.half ? kPixelFormat_GPU_BGRA_4444_16f : qelmediatypes::kPixelFormat_BGRA_4444_32f;
    i32 const sourceRowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, kImageWidth);
    // Taken from the destination's own width, which can exceed the source's, so the two strides
    // are not interchangeable.
    i32 const destinationRowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, width);
    DevicePtr const& device = ioContext.device;
    boost::shared_ptr<void> const source =
        AllocateImageMemory(device, qelmediatypes::PixelFormatSize(format, kImageWidth, kImageHeight));
    boost::shared_ptr<void> const destination =
        AllocateImageMemory(device, qelmediatypes::PixelFormatSize(format, width, height));
    // Declared after both images and before the first fill, so that a throw from any operation
    // below still waits for queued work before the images are released.
    QueueDrainOnExit const drain(device);
    // Both images get defined contents before the timed loop, outside its iterations. A failed
    // fill throws here, before anything is measured.
    ThrowOnFailure(FillWithOpaqueWhite(device, source.get(), sourceRowBytes, format, 0, 0, kImageWidth, kImageHeight));
    ThrowOnFailure(FillWithOpaqueBlack(device, destination.get(), destinationRowBytes, format, 0, 0, width, height));
    TimeIterations(ioSampler, [&] {
        return GaussianBlur(device, source.get(), sourceRowBytes, kImageWidth, kImageHeight, destination.get(),
                            destinationRowBytes, width, height, format, inParam.radiusX, inParam.radiusY,
                            inParam.repeatEdge, inParam.direction, inParam.linearize);
    });
}

std::vector<GaussianBlurParam> MakeBlurParams()
{
    std::vector<GaussianBlurParam> params;
    // Each radius serves both axes; the direction set below decides which of them are used.
    for (float const radius : {5.0f, 20.0f, 50.0f, 125.0f, 250.0f})
        params.push_back({radius, radius});
    // Each call takes the list so far as its prototypes and varies one more field, so the cases
    // multiply: 5 radii * 2 * 2 * 2 * 3 directions = 120 combinations of the listed values. One
    // more value in any list adds a whole set of runs.
    params = tachy::MakeParameters(std::move(params), &GaussianBlurParam::half, {true, false}, false);
    params = tachy::MakeParameters(std::move(params), &GaussianBlurParam::repeatEdge, {true, false}, false);
    params = tachy::MakeParameters(std::move(params), &GaussianBlurParam::linearize, {true, false}, false);
    return tachy::MakeParameters(std::move(params), &GaussianBlurParam::direction,
                                 {QV_BlurDirection_Horizontal, QV_BlurDirection_Vertical, QV_BlurDirection_Both},
                                 false);
}

// Declared ahead of the benchmarks that register with it, because statics in one source file are
// initialised from top to bottom.
FrameworkSuitePtr const sSuite =
    tachy::MakeSuite<FrameworkContext>("Korrin_GaussianBlur", GetDeviceFrameworkParams(), {});
std::vector<GaussianBlurParam> const sParams = MakeBlurParams();
std::vector<tachy::BenchmarkPtr<FrameworkContext>> const sBenchmarks =
    tachy::MakeBenchmarks<GPUTime, FrameworkContext, GaussianBlurParam>("Blur", BlurBody, sParams, sSuite);

} // namespace
} // namespace KR::bench
