// "DISABLED_Korrin_Motion": the motion renderer used as a scaler, over scales, formats and qualities.

#include "diagnostics/benchmarks/BenchmarkNames.h"
#include "diagnostics/benchmarks/image/ImageBenchmark.h"

#include <Korrin/Fills.h>
#include <Korrin/Motion.h>
#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <ostream>
#include <utility>

namespace KR::bench {
namespace {

// The scales must remain the first two fields: MakeScaleParams fills them by position and relies
// on the defaults for the rest until it varies them.
struct MotionParam {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool half = true; // kPixelFormat_GPU_BGRA_4444_16f, else 32-bit floats
    qelmediatypes::RenderQuality quality = qelmediatypes::kRenderQuality_Medium;
};

std::ostream& operator<<(std::ostream& ioStream, MotionParam const& inParam)
{
    // Scales of 0.6 and 1 with 16-bit floats give "X=0.6_Y=1_16f_" followed by the quality's name;
    // a whole number is written without decimals.
    return ioStream << "X=" << inParam.scaleX << "_Y=" << inParam.scaleY << "_" << (inParam.half ? "16f" : "32f") << "_"
                    << RenderQualityName(inParam.quality);
}

std::string GetParameterName(MotionParam const& inParam) { return StreamText(inParam); }

void ScaleBody(GPUTime& ioSampler, MotionParam const& inParam, FrameworkContext& ioContext)
{
    if (!ioContext.device)
        return;
    DevicePtr const& device = ioContext.device;
    ioSampler.SetDevice(device);
    qelmediatypes::PixelFormat const format =
        inParam.half ? kPixelFormat_GPU_BGRA_4444_16f : qelmediatypes::kPixelFormat_BGRA_4444_32f;
    i32 const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, kImageWidth);
    // One size serves both images: the destination keeps the full 4096 x 2048 whatever the scale,
    // so allocation and stride do not depend on the scale parameters.
    i32 const bytes = qelmediatypes::PixelFormatSize(format, kImageWidth, kImageHeight);
    boost::shared_ptr<void> const source = AllocateImageMemory(device, bytes);
    boost::shared_ptr<void> const destination = AllocateImageMemory(device, bytes);
    // Goes before the images when the body ends or throws, so queued work is finished while their
    // memory is still held.
    QueueDrainOnExit const drain(device);
    // The fills come before the timed loop and are checked separately, so a failure in preparation
    // ends the body without a sample.
    ThrowOnFailure(FillWithOpaqueWhite(device, source.get(), rowBytes, format, 0, 0, kImageWidth, kImageHeight));
    ThrowOnFailure(FillWithOpaqueBlack(device, destination.get(), rowBytes, format, 0, 0, kImageWidth, kImageHeight));
    // The renderer's own placement, not the one that Scale passes.
    TimeIterations(ioSampler, [&] {
        // Only the format, the two scales and the quality differ between cases; the remaining
        // arguments are fixed, so differences in time come from those parameters. The result is
        // returned for TimeIterations to check.
        return Motion(device, source.get(), rowBytes, 0, 0, kImageWidth, kImageHeight, 1, 1, destination.get(),
                      rowBytes, 0, 0, kImageWidth, kImageHeight, 1, 1, format, 0.0f, 0.0f, 0.5f, 0.5f, inParam.scaleX,
                      inParam.scaleY, 0.0f, 1.0f, QV_BlendMode_Normal, true, true, inParam.quality);
    });
}

std::vector<MotionParam> MakeScaleParams()
{
    std::vector<MotionParam> params;
    // Covers the unscaled case, then 0.6 and 0.4, each on one axis at a time and on both, so that
    // the cost of scaling either axis can be compared with scaling both.
    for (auto const& [scaleX, scaleY] :
         {std::pair{1.0f, 1.0f}, std::pair{1.0f, 0.6f}, std::pair{0.6f, 1.0f}, std::pair{0.6f, 0.6f},
          std::pair{1.0f, 0.4f}, std::pair{0.4f, 1.0f}, std::pair{0.4f, 0.4f}})
        params.push_back({scaleX, scaleY});
    // Every pair of scales is combined with both formats and then with four qualities: 7 * 2 * 4 =
    // 56 combinations. The list is moved in and replaced by the result, so each step builds on the
    // one before.
    params = tachy::MakeParameters(std::move(params), &MotionParam::half, {true, false}, false);
    return tachy::MakeParameters(std::move(params), &MotionParam::quality,
                                 {qelmediatypes::kRenderQuality_Draft, qelmediatypes::kRenderQuality_Medium,
                                  qelmediatypes::kRenderQuality_High, qelmediatypes::kRenderQuality_Max},
                                 false);
}

// The suite and the parameters have to precede sBenchmarks, whose initialiser reads both; moving
// them below it would pass objects that are not yet constructed.
FrameworkSuitePtr const sSuite =
    tachy::MakeSuite<FrameworkContext>("DISABLED_Korrin_Motion", GetDeviceFrameworkParams(), {});
std::vector<MotionParam> const sParams = MakeScaleParams();
std::vector<tachy::BenchmarkPtr<FrameworkContext>> const sBenchmarks =
    tachy::MakeBenchmarks<GPUTime, FrameworkContext, MotionParam>("Scale", ScaleBody, sParams, sSuite);

} // namespace
} // namespace KR::bench
