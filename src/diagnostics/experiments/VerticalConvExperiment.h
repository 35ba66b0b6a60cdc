#pragma once
// The vertical-convolution experiment: the vertical low-pass pass timed in three launch shapes on the
// same input (the current kernel with 16 x 16 work items, the flexible kernel with 32 x 8 and with
// 16 x 16), for frame sizes, vertical scales and pixel depths. The three outputs must agree byte for
// byte. OpenCL only: a CUDA device gives no samples, and a device without the module launches nothing.

#include "diagnostics/benchmarks/SampleGPU.h"
#include "diagnostics/experiments/ExperimentContext.h"

#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace KR::Experiments {

struct VertConvParam {
    u32 width;
    u32 height;
    float scaleY;
    bool half; // 16-bit float pixels
};

// "Width=1920_Height=1080_32f_ScaleY=2".
std::string GetParameterName(VertConvParam const& inParameter);

using VertConvBody = std::function<void(SampleGPU<1, 1>&, VertConvParam const&, ExperimentContext&)>;

// One benchmark per parameter, in order, in inSuite (or in an unregistered "UselessSuite").
std::vector<tachy::BenchmarkPtr<ExperimentContext>>
RegisterVerticalConvExperiment(std::string const& inName, VertConvBody inBody,
                               std::vector<VertConvParam> const& inParameters,
                               tachy::SuitePtr<ExperimentContext> const& inSuite);

// One run: one warm-up and one measured iteration of the three launches. Throws kResult_OutOfMemory
// without a buffer, a failed fill, launch or copy's result, and kResult_Mismatch when the outputs differ.
void RunVerticalConvExperiment(SampleGPU<1, 1>& ioSampler, VertConvParam const& inParameter,
                               ExperimentContext& ioContext);

// The taps in a 1024-byte device buffer: floats 0 to 2 rX the horizontal ones, 128 to 128 + 2 rY the
// vertical ones, the rest 0; sumY the double sum of the stored vertical taps. Empty on failure.
boost::shared_ptr<void> MakeLanczosCoefficients(DevicePtr const& inDevice, float inScaleX, float inScaleY,
                                                u32& outRadiusX, u32& outRadiusY, double& outSumY);

// One launch of the flexible or the current kernel; kResult_Success without launching when the module or
// the kernel is missing, or the format has no pixel size.
i32 RunVertConvKernel(DevicePtr const& inDevice, void* inCoefficients, void const* inSource, void* outDestination,
                      qelmediatypes::PixelFormat inFormat, i32 inWidth, i32 inHeight, u32 inRowBytes, u32 inRadiusY,
                      double inSumY, std::array<u32, 3> const& inLocalSize, bool inFlexible);

// The outputs of the three launch shapes differ.
constexpr i32 kResult_Mismatch = static_cast<i32>(0xA00F000Fu);

} // namespace KR::Experiments
