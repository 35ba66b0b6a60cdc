// Each case runs one public operation to completion on a 1920 x 1080 frame of four 32-bit float
// channels (a conversion: from or to such a frame), on the primary OpenCL device, timed in real time. Floor is a plain
// clEnqueueCopyBuffer of that frame on the same device and queue; every other case reports its time per frame as a
// multiple of Floor's, measured in the same run, in the counter "xFloor". Launch and LaunchFloor measure the cost of a
// launch instead: a 16 x 16 fill through the public API, reported as a multiple of the same kernel set up and enqueued
// by hand, in the counter "xLaunchFloor".

#include <Korrin/Alpha.h>
#include <Korrin/Blur.h>
#include <Korrin/BoxBlur.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/Composite.h>
#include <Korrin/Fills.h>
#include <Korrin/Korrin.h>
#include <Korrin/Motion.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transform.h>

#include <qelcore/Debug.h>
#include <qelcore/RecycledMemory.h>
#include <qelmediatypes/NamedFormats.h>

#include <benchmark/benchmark.h>
#include <CL/cl.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr qelmediatypes::PixelFormat kFormat = KR::kPixelFormat_GPU_BGRA_4444_32f;
constexpr int kRowBytes = kWidth * 16;
constexpr KR::u64 kFrameBytes = KR::u64{kRowBytes} * kHeight;
constexpr int kLaunchSize = 16;
constexpr KR::u64 kLaunchBytes = KR::u64{kLaunchSize} * kLaunchSize * 16;
constexpr char kFillModule[] = "Fills";
constexpr char kFillKernel[] = "FillWithColorKernel_32";

// The library, its device and three frames, for the whole run.
struct Setup {
    Setup()
    {
        qelcore::debug::DebugDatabase::Instance().SetEntry("KR.SupportCPUDevices", "true");
        KR::Initialize(false, true, false, false, false, KR::kKernelLoadAction_Discover);
        mDevice = KR::GetPrimaryDevice(KR::kDeviceFramework_OpenCL);
        if (!mDevice)
            return;
        for (auto& frame : mFrames)
            frame = KR::AllocateSharedDeviceMemory(mDevice, kFrameBytes, 0);
        KR::ScopedExclusiveDeviceAccess const access(mDevice);
        KR::FillWithColor(mDevice, mFrames[0].get(), kRowBytes, kFormat, 0, 0, kWidth, kHeight,
                          {0.2f, 0.4f, 0.6f, 0.7f});
        KR::FillWithColor(mDevice, mFrames[1].get(), kRowBytes, kFormat, 0, 0, kWidth, kHeight,
                          {0.9f, 0.5f, 0.1f, 0.6f});
        Finish();
        // The fill's program is built now; LaunchFloor takes its own kernel object of it.
        if (auto* const program = static_cast<cl_program>(mDevice->FindModule(kFillModule)))
            mFillKernel = clCreateKernel(program, kFillKernel, nullptr);
    }
    ~Setup()
    {
        if (mFillKernel)
            clReleaseKernel(mFillKernel);
        for (auto& frame : mFrames)
            frame.reset();
        mDevice.reset();
        KR::Terminate();
    }

    void Finish() const
    {
        if (KR::EventPtr const event = mDevice->mDefaultCommandQueue->RecordEvent())
            event->Wait();
    }

    KR::DevicePtr mDevice;
    boost::shared_ptr<void> mFrames[3];
    cl_kernel mFillKernel = nullptr; // owned
};

Setup& TheSetup()
{
    static Setup sSetup;
    return sSetup;
}

double gFloorSeconds = 0.0;
double gLaunchFloorSeconds = 0.0;

// Floor and LaunchFloor set the time that the cases after them are measured against.
enum class Case { Floor, Measured, LaunchFloor, Launch };

// Times the loop itself as well, so that the ratio to Floor comes from this run (from Floor's last
// repetition, which is its longest).
void Run(benchmark::State& ioState, Case inCase, std::function<int(Setup&)> const& inOperation,
         KR::u64 inBytes = kFrameBytes)
{
    Setup& setup = TheSetup();
    if (!setup.mDevice) {
        ioState.SkipWithError("no OpenCL device");
        return;
    }
    // Once untimed: the first call builds the module's program.
    {
        KR::ScopedExclusiveDeviceAccess const access(setup.mDevice);
        if (inOperation(setup) != 0) {
            ioState.SkipWithError("the operation failed");
            return;
        }
        setup.Finish();
    }
    auto const start = std::chrono::steady_clock::now();
    for (auto _ : ioState) {
        KR::ScopedExclusiveDeviceAccess const access(setup.mDevice);
        if (inOperation(setup) != 0) {
            ioState.SkipWithError("the operation failed");
            return;
        }
        setup.Finish();
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                           static_cast<double>(ioState.iterations());
    if (inCase == Case::Floor)
        gFloorSeconds = seconds;
    else if (inCase == Case::LaunchFloor)
        gLaunchFloorSeconds = seconds;
    else if (inCase == Case::Launch && gLaunchFloorSeconds > 0.0)
        ioState.counters["xLaunchFloor"] = seconds / gLaunchFloorSeconds;
    else if (inCase == Case::Measured && gFloorSeconds > 0.0)
        ioState.counters["xFloor"] = seconds / gFloorSeconds;
    ioState.SetBytesProcessed(static_cast<int64_t>(ioState.iterations()) * static_cast<int64_t>(inBytes));
}

void Floor(benchmark::State& ioState)
{
    Run(ioState, Case::Floor, [](Setup& ioSetup) {
        auto* const queue = static_cast<cl_command_queue>(ioSetup.mDevice->mDefaultCommandQueue->GetPlatformHandle());
        return static_cast<int>(clEnqueueCopyBuffer(queue, static_cast<cl_mem>(ioSetup.mFrames[0].get()),
                                                    static_cast<cl_mem>(ioSetup.mFrames[2].get()), 0, 0, kFrameBytes, 0,
                                                    nullptr, nullptr));
    });
}

// The fill's arguments in its parameter order, bound with clSetKernelArg, and the launch shape that the library
// gives a processor device of an unknown vendor: groups of 64 x 1 over the 16 x 16 pixels.
void LaunchFloor(benchmark::State& ioState)
{
    Setup const& setup = TheSetup();
    if (!setup.mFillKernel || setup.mDevice->mType != KR::kDeviceType_CPU ||
        setup.mDevice->mVendor != KR::kDeviceVendor_Unknown) {
        ioState.SkipWithError("the device is no processor of an unknown vendor, whose launch shape this case uses");
        return;
    }
    Run(
        ioState, Case::LaunchFloor,
        [](Setup& ioSetup) {
            cl_kernel const kernel = ioSetup.mFillKernel;
            auto const image = static_cast<cl_mem>(ioSetup.mFrames[2].get());
            cl_int const pitch = kWidth;
            cl_int const format = static_cast<cl_int>(KR::ToDevicePixelFormat(kFormat));
            cl_int const offset = 0;
            cl_int const size = kLaunchSize;
            cl_float4 const color = {{0.25f, 0.5f, 0.75f, 1.0f}};
            cl_int error = clSetKernelArg(kernel, 0, sizeof(image), &image);
            error |= clSetKernelArg(kernel, 1, sizeof(pitch), &pitch);
            error |= clSetKernelArg(kernel, 2, sizeof(format), &format);
            error |= clSetKernelArg(kernel, 3, sizeof(offset), &offset);
            error |= clSetKernelArg(kernel, 4, sizeof(offset), &offset);
            error |= clSetKernelArg(kernel, 5, sizeof(size), &size);
            error |= clSetKernelArg(kernel, 6, sizeof(size), &size);
            error |= clSetKernelArg(kernel, 7, sizeof(color), &color);
            if (error != CL_SUCCESS)
                return static_cast<int>(error);
            std::size_t const global[2] = {64, kLaunchSize};
            std::size_t const local[2] = {64, 1};
            auto* const queue =
                static_cast<cl_command_queue>(ioSetup.mDevice->mDefaultCommandQueue->GetPlatformHandle());
            return static_cast<int>(
                clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, local, 0, nullptr, nullptr));
        },
        kLaunchBytes);
}

void Launch(benchmark::State& ioState)
{
    Run(
        ioState, Case::Launch,
        [](Setup& ioSetup) {
            return KR::FillWithColor(ioSetup.mDevice, ioSetup.mFrames[2].get(), kRowBytes, kFormat, 0, 0, kLaunchSize,
                                     kLaunchSize, {0.25f, 0.5f, 0.75f, 1.0f});
        },
        kLaunchBytes);
}

void Fill(benchmark::State& ioState)
{
    Run(ioState, Case::Measured, [](Setup& ioSetup) {
        return KR::FillWithColor(ioSetup.mDevice, ioSetup.mFrames[2].get(), kRowBytes, kFormat, 0, 0, kWidth, kHeight,
                                 {0.25f, 0.5f, 0.75f, 1.0f});
    });
}

void AlphaGain(benchmark::State& ioState)
{
    Run(ioState, Case::Measured, [](Setup& ioSetup) {
        return KR::AlphaGain(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, ioSetup.mFrames[2].get(), kRowBytes,
                             kFormat, kWidth, kHeight, 0.5f);
    });
}

// The first frame over the second, at an opacity that leaves no shortcut.
void CompositeCase(benchmark::State& ioState, QV_BlendMode inMode, bool inLinear)
{
    Run(ioState, Case::Measured, [=](Setup& ioSetup) {
        return KR::Composite(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, ioSetup.mFrames[1].get(), kRowBytes,
                             ioSetup.mFrames[2].get(), kRowBytes, kFormat, kWidth, kHeight, 0.8f, inMode, inLinear,
                             false);
    });
}

void CompositeNormal(benchmark::State& ioState) { CompositeCase(ioState, QV_BlendMode_Normal, false); }
void CompositeOverlay(benchmark::State& ioState) { CompositeCase(ioState, QV_BlendMode_Overlay, false); }
void CompositeLinear(benchmark::State& ioState) { CompositeCase(ioState, QV_BlendMode_Normal, true); }

// Both directions, through the operation's own scratch image.
void GaussianCase(benchmark::State& ioState, float inSigma)
{
    Run(ioState, Case::Measured, [=](Setup& ioSetup) {
        return KR::GaussianBlur(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, kWidth, kHeight,
                                ioSetup.mFrames[2].get(), kRowBytes, kWidth, kHeight, kFormat, inSigma, inSigma, false,
                                QV_BlurDirection_Both, false);
    });
}

void Gaussian2(benchmark::State& ioState) { GaussianCase(ioState, 2.0f); }
void Gaussian50(benchmark::State& ioState) { GaussianCase(ioState, 50.0f); }

// A plane of one float a pixel, in the rows of the frame, blurred by 10 both ways into another.
void SingleChannel(benchmark::State& ioState)
{
    Run(ioState, Case::Measured, [](Setup& ioSetup) {
        return KR::SingleChannelBlur(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, kFormat, kWidth, kHeight,
                                     10.0f, 10.0f, true, ioSetup.mFrames[2].get());
    });
}

// Radius 10, one iteration, both directions.
void BoxBlur(benchmark::State& ioState)
{
    KR::BoxBlurOptions const options = KR::BoxBlurOptions::StandardOptions(true, true, false, 1, 10.0f, 10.0f);
    Run(ioState, Case::Measured, [&](Setup& ioSetup) {
        return KR::FastBoxBlur(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, 0, 0, kWidth, kHeight,
                               ioSetup.mFrames[2].get(), kRowBytes, 0, 0, kWidth, kHeight, kFormat, options);
    });
}

// The layers of the transform cases: turned by 10 degrees and scaled by 0.9 about the frame's centre.
constexpr float kTurnDegrees = 10.0f;
constexpr float kTurnScale = 0.9f;

// Bilinear sampling through the texture: the single launch below High quality.
void MotionBilinear(benchmark::State& ioState)
{
    Run(ioState, Case::Measured, [](Setup& ioSetup) {
        return KR::Motion(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, 0, 0, kWidth, kHeight, 1, 1,
                          ioSetup.mFrames[2].get(), kRowBytes, 0, 0, kWidth, kHeight, 1, 1, kFormat, 0.5f, 0.5f, 0.5f,
                          0.5f, kTurnScale, kTurnScale, kTurnDegrees, 1.0f, QV_BlendMode_Normal, false, false,
                          qelmediatypes::kRenderQuality_Medium);
    });
}

// Bicubic sampling of the low-pass filtered source, one matrix (no motion blur).
void TransformBicubic(benchmark::State& ioState)
{
    KR::Transformation turn;
    turn.mAnchor = {kWidth / 2.0, kHeight / 2.0};
    turn.mPosition = turn.mAnchor;
    turn.mScaleX = kTurnScale;
    turn.mScaleY = kTurnScale;
    turn.mRotation = kTurnDegrees;
    KR::FrameGeometry const frame({0, 0}, {kWidth, kHeight});
    KR::TransformOperation const operation({kSamplingMethod_BicubicLanczos, kSamplingSharpness_Smooth},
                                           {KR::TransformToMatrix(turn, {1, 1})}, true, frame, frame,
                                           KR::Rect{0, 0, kWidth, kHeight}, boost::none, 1.0, false);
    Run(ioState, Case::Measured, [&](Setup& ioSetup) {
        return KR::TransformWithMotionBlur(ioSetup.mDevice, ioSetup.mFrames[0].get(), kRowBytes, kWidth, kHeight,
                                           ioSetup.mFrames[2].get(), kRowBytes, kWidth, kHeight, kFormat, operation);
    });
}

// A conversion between the first frame, read as inSource, and the third, written as inDest; the float
// side is the frame's own format. The frames hold more bytes than any of these pictures.
void ConvertCase(benchmark::State& ioState, qelmediatypes::PixelFormat inSource, int inSourcePitch,
                 qelmediatypes::PixelFormat inDest, int inDestPitch,
                 qelmediatypes::RenderQuality inQuality = qelmediatypes::kRenderQuality_High,
                 std::shared_ptr<qelcore::allocator::RecycledMemory const> const& inSideData = {})
{
    Run(ioState, Case::Measured, [&](Setup& ioSetup) {
        return KR::PixelFormatConvert(ioSetup.mDevice, ioSetup.mFrames[0].get(), inSourcePitch, inSource,
                                      ioSetup.mFrames[2].get(), inDestPitch, inDest, kWidth, kHeight, inQuality, false,
                                      inSideData, {}, {});
    });
}

int RowBytesOf(qelmediatypes::PixelFormat inFormat)
{
    return qelmediatypes::UncompressedPixelFormatRowBytes(inFormat, kWidth);
}

void FromBGRA8(benchmark::State& ioState)
{
    ConvertCase(ioState, qelmediatypes::kPixelFormat_BGRA_4444_8u, kWidth * 4, kFormat, kRowBytes);
}

void FromUYVY(benchmark::State& ioState)
{
    ConvertCase(ioState, qelmediatypes::kPixelFormat_UYVY_422_8u, kWidth * 2, kFormat, kRowBytes);
}

void FromV210(benchmark::State& ioState)
{
    ConvertCase(ioState, qelmediatypes::kPixelFormat_V210_422_10u, RowBytesOf(qelmediatypes::kPixelFormat_V210_422_10u),
                kFormat, kRowBytes);
}

void ToV210(benchmark::State& ioState)
{
    ConvertCase(ioState, kFormat, kRowBytes, qelmediatypes::kPixelFormat_V210_422_10u,
                RowBytesOf(qelmediatypes::kPixelFormat_V210_422_10u));
}

// The 4:2:0 sides lie as the host lays them out, at its pitch: the width's bytes rounded up to 128.
void FromPlanar420(benchmark::State& ioState)
{
    ConvertCase(ioState, qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709, kWidth, kFormat,
                kRowBytes);
}

void FromNV12(benchmark::State& ioState)
{
    ConvertCase(ioState, qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, kWidth, kFormat,
                kRowBytes);
}

void FromP010PQ(benchmark::State& ioState)
{
    ConvertCase(ioState, qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR,
                kWidth * 2, kFormat, kRowBytes);
}

// Bilinear demosaic (below High quality) of 32-bit photosites, without gamma: the side data holds a zero
// sample offset, unit clips and the gamma switch off.
void FromBayer(benchmark::State& ioState)
{
    constexpr std::size_t kSideDataBytes = 0x20035;
    constexpr std::size_t kClipAt = 40;
    auto sideData = std::make_shared<qelcore::allocator::RecycledMemory>(kSideDataBytes);
    float const clips[3] = {1.0f, 1.0f, 1.0f};
    std::memcpy(sideData->Data() + kClipAt, clips, sizeof(clips));
    ConvertCase(ioState, qelmediatypes::kPixelFormat_Bayer_RGGB_32f, kWidth * 4, kFormat, kRowBytes,
                qelmediatypes::kRenderQuality_Medium, sideData);
}

} // namespace

// Floor runs first: the others are measured against it.
BENCHMARK(Floor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Fill)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AlphaGain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompositeNormal)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompositeOverlay)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompositeLinear)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Gaussian2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Gaussian50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SingleChannel)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BoxBlur)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MotionBilinear)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TransformBicubic)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromUYVY)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromV210)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ToV210)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromPlanar420)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromNV12)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromP010PQ)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FromBayer)->UseRealTime()->Unit(benchmark::kMillisecond);
// LaunchFloor runs first: Launch is measured against it.
BENCHMARK(LaunchFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Launch)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
