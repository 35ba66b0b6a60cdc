// "Korrin_PixelFormatConvert": conversions between four float (or half) channels and each host format,
// both ways. "Kernel" times the conversion's kernels, "Enqueue" the call on the host thread, which does
// not wait for the device between iterations.

#include "diagnostics/benchmarks/image/ImageBenchmark.h"

#include <Korrin/Fills.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <array>
#include <ostream>
#include <utility>

namespace KR::bench {
namespace {

// A named format's address beside the identifier it was written with. The pointer goes to the
// conversion and the name only to the benchmark's text.
struct ConvertFormat {
    qelmediatypes::PixelFormat const* mFormat;
    char const* mName;
};

// One token gives both the address and its spelling, so the two cannot drift apart:
// kPixelFormat_BGRA_4444_8u yields the address of that format and the text
// "kPixelFormat_BGRA_4444_8u".
#define KR_CONVERT_FORMAT(NAME)                                                                                        \
    ConvertFormat { &qelmediatypes::NAME, #NAME }

// The size must match the rows. A row too many does not compile, but a missing one does: its
// element would be filled with null pointers, and ConvertBody dereferences mFormat without a
// check. Adding or removing a format means changing the 43 as well.
constexpr std::array<ConvertFormat, 43> kConvertFormats = {{
    KR_CONVERT_FORMAT(kPixelFormat_BGRA_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_BGRP_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_BGRX_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_ARGB_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_PRGB_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_XRGB_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_BGRA_4444_15u),
    KR_CONVERT_FORMAT(kPixelFormat_BGRP_4444_15u),
    KR_CONVERT_FORMAT(kPixelFormat_BGRX_4444_15u),
    KR_CONVERT_FORMAT(kPixelFormat_ARGB_4444_15u),
    KR_CONVERT_FORMAT(kPixelFormat_PRGB_4444_15u),
    KR_CONVERT_FORMAT(kPixelFormat_XRGB_4444_15u),
    KR_CONVERT_FORMAT(kPixelFormat_BGRA_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_BGRP_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_BGRX_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_ARGB_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_PRGB_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_XRGB_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_BGRA_4444_32f_Linear),
    KR_CONVERT_FORMAT(kPixelFormat_BGRP_4444_32f_Linear),
    KR_CONVERT_FORMAT(kPixelFormat_BGRX_4444_32f_Linear),
    KR_CONVERT_FORMAT(kPixelFormat_ARGB_4444_32f_Linear),
    KR_CONVERT_FORMAT(kPixelFormat_PRGB_4444_32f_Linear),
    KR_CONVERT_FORMAT(kPixelFormat_XRGB_4444_32f_Linear),
    KR_CONVERT_FORMAT(kPixelFormat_VUYA_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_VUYP_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_VUYX_4444_8u),
    KR_CONVERT_FORMAT(kPixelFormat_VUYA_4444_8u_709),
    KR_CONVERT_FORMAT(kPixelFormat_VUYP_4444_8u_709),
    KR_CONVERT_FORMAT(kPixelFormat_VUYX_4444_8u_709),
    KR_CONVERT_FORMAT(kPixelFormat_VUYA_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_VUYP_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_VUYX_4444_32f),
    KR_CONVERT_FORMAT(kPixelFormat_VUYA_4444_32f_709),
    KR_CONVERT_FORMAT(kPixelFormat_VUYP_4444_32f_709),
    KR_CONVERT_FORMAT(kPixelFormat_VUYX_4444_32f_709),
    KR_CONVERT_FORMAT(kPixelFormat_UYVY_422_8u),
    KR_CONVERT_FORMAT(kPixelFormat_UYVY_422_8u_709),
    KR_CONVERT_FORMAT(kPixelFormat_YUYV_422_8u),
    KR_CONVERT_FORMAT(kPixelFormat_YUYV_422_8u_709),
    KR_CONVERT_FORMAT(kPixelFormat_V210_422_10u),
    KR_CONVERT_FORMAT(kPixelFormat_V210_422_10u_709),
    KR_CONVERT_FORMAT(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709),
}};

#undef KR_CONVERT_FORMAT

constexpr u32 kDirection_To = 0;   // from BGRA to the table's format
constexpr u32 kDirection_From = 1; // from the table's format to BGRA

// One case of the sweep. The format and its name stay at these defaults until VaryFormats sets
// both; formatName is null before that, and the stream operator writes it unchecked, so a
// parameter can be printed only afterwards.
struct PFCParam {
    u32 direction = kDirection_To;
    qelmediatypes::PixelFormat const* format = &qelmediatypes::kPixelFormat_Invalid;
    char const* formatName = nullptr;
    bool is32f = true; // kPixelFormat_GPU_BGRA_4444_32f on the BGRA side, else its 16f form
};

// Depth, direction and format name without separators, for instance
// "32fFromkPixelFormat_BGRA_4444_8u". The three fields together tell the cases apart.
std::ostream& operator<<(std::ostream& ioStream, PFCParam const& inParam)
{
    return ioStream << (inParam.is32f ? "32f" : "16f") << (inParam.direction != kDirection_To ? "From" : "To")
                    << inParam.formatName;
}

std::string GetParameterName(PFCParam const& inParam) { return StreamText(inParam); }

// The body of both benchmark families. Everything up to TimeIterations is preparation: the images,
// the choice of direction and the source's contents.
void ConvertBody(tachy::ISampler& ioSampler, PFCParam const& inParam, FrameworkContext& ioContext)
{
    // Leaving here means that the sampler is never iterated, so the case gives no samples.
    if (!ioContext.device)
        return;
    DevicePtr const& device = ioContext.device;
    DeviceImage const bgra =
        MakeDeviceImage(device, inParam.is32f ? kPixelFormat_GPU_BGRA_4444_32f : kPixelFormat_GPU_BGRA_4444_16f);
    DeviceImage const other = MakeDeviceImage(device, *inParam.format);
    // Source and destination are only references to the same two images, swapped by the direction.
    // The images keep their roles by format, which the preparation below relies on.
    bool const from = inParam.direction == kDirection_From;
    DeviceImage const& source = from ? other : bgra;
    DeviceImage const& destination = from ? bgra : other;
    if (!source.buffer || !destination.buffer)
        throw kResult_OutOfMemory;
    // Declared after both images, so it is destroyed before them, also when a later call throws.
    // The timed conversions are not waited for, and work still queued must not outlive the buffers
    // it uses.
    QueueDrainOnExit const drain(device);
    // The images are arguments because a run may convert both ways: once from BGRA to prepare the
    // source, then in the measured direction. Both have the same width and height.
    auto const convert = [&](DeviceImage const& inSource, DeviceImage const& inDestination) {
        return PixelFormatConvert(device, inSource.buffer.get(), static_cast<int>(inSource.rowBytes), inSource.format,
                                  inDestination.buffer.get(), static_cast<int>(inDestination.rowBytes),
                                  inDestination.format, kImageWidth, kImageHeight, qelmediatypes::kRenderQuality_Max,
                                  false, {}, {}, qelcore::utility::Guid());
    };
    // White goes into the BGRA image in either direction: it is the source itself when converting
    // to the table's format, and the seed of the source when converting from it.
    ThrowOnFailure(FillWithOpaqueWhite(device, bgra.buffer.get(), static_cast<int>(bgra.rowBytes), bgra.format, 0, 0,
                                       kImageWidth, kImageHeight));
    // The source of a conversion from the other format is first made from the white image.
    if (from)
        ThrowOnFailure(convert(bgra, other));
    TimeIterations(ioSampler, [&] { return convert(source, destination); });
}

// GPUTime needs its device before the first iteration, which ConvertBody knows nothing of since it
// sees only an ISampler. The null check comes first so that no empty device is handed to the
// sampler.
void KernelBody(GPUTime& ioSampler, PFCParam const& inParam, FrameworkContext& ioContext)
{
    if (!ioContext.device)
        return;
    ioSampler.SetDevice(ioContext.device);
    ConvertBody(ioSampler, inParam, ioContext);
}

// Expands each prototype by the whole format table, setting format and name together from one row
// so that the label always fits the conversion.
std::vector<PFCParam> VaryFormats(std::vector<PFCParam>&& inPrototypes)
{
    std::vector<PFCParam> params = Vary(inPrototypes, kConvertFormats, [](PFCParam& ioParam, ConvertFormat inValue) {
        ioParam.format = inValue.mFormat;
        ioParam.formatName = inValue.mName;
    });
    // The parameter has a name and so reaches Vary as an lvalue; this clear is what leaves the
    // caller's vector empty.
    inPrototypes.clear();
    return params;
}

// Two depths, two directions and 43 formats: 172 cases.
std::vector<PFCParam> MakeKernelParams()
{
    std::vector<PFCParam> params = tachy::MakeParameters(PFCParam{}, &PFCParam::is32f, {true, false}, false);
    params = tachy::MakeParameters(std::move(params), &PFCParam::direction, {kDirection_From, kDirection_To}, false);
    return VaryFormats(std::move(params));
}

// Depth is not varied here, so is32f keeps its default of true: two directions by 43 formats, 86
// cases.
std::vector<PFCParam> MakeEnqueueParams()
{
    return VaryFormats(
        tachy::MakeParameters(PFCParam{}, &PFCParam::direction, {kDirection_From, kDirection_To}, false));
}

// These objects are initialised in the order they are written. The suite and both parameter lists
// must stay above the benchmarks, which are built from them.
FrameworkSuitePtr const sSuite =
    tachy::MakeSuite<FrameworkContext>("Korrin_PixelFormatConvert", GetDeviceFrameworkParams(), {});
std::vector<PFCParam> const sKernelParams = MakeKernelParams();
std::vector<PFCParam> const sEnqueueParams = MakeEnqueueParams();
std::vector<tachy::BenchmarkPtr<FrameworkContext>> const sKernelBenchmarks =
    tachy::MakeBenchmarks<GPUTime, FrameworkContext, PFCParam>("Kernel", KernelBody, sKernelParams, sSuite);
std::vector<tachy::BenchmarkPtr<FrameworkContext>> const sEnqueueBenchmarks =
    tachy::MakeBenchmarks<WallClock, FrameworkContext, PFCParam>("Enqueue", ConvertBody, sEnqueueParams, sSuite);

} // namespace
} // namespace KR::bench
