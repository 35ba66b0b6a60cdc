#include "diagnostics/benchmarks/BenchmarkMemory.h"
#include "diagnostics/benchmarks/DeviceBenchmarks.h"

#include "core/modules/Stopwatch.h"
#include "core/queue/LaunchKernel.h"
#include "image/frame/LaunchPerPixel.h"

#include <Korrin/PerformanceAggregator.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Threads.h>

#include <boost/make_shared.hpp>

#include <memory>
#include <optional>

namespace KR::DeviceBenchmarks {
namespace {

constexpr char kModule[] = "BenchmarkKernels";
constexpr char kWriteKernel[] = "TestWriteBandwidthFloat4";
constexpr float kCompareValue = 10000.0f; // above every pixel: the read kernels write nothing
constexpr float4 kWriteValue = {1.2333f, 10.2211f, 0.000023f, 1.0f};

qelmediatypes::PixelFormat const kBenchmarkPixelFormat = kPixelFormat_GPU_BGRA_4444_32f;

// The profile image, one work item a pixel.
LaunchShape GridOf(ProfileContext const& inContext)
{
    return PerPixelShape(inContext.mDevice, {inContext.mWidth, inContext.mHeight});
}

// A launch that asks for its event, so that a submission that fails (on Direct3D 12 a list that cannot be
// closed) fails the launch rather than being lost in the drain after it.
template <class... Args>
i32 LaunchSubmitted(ProfileContext const& inContext, KernelCache& ioKernel, LaunchShape const& inGrid,
                    Args const&... inArgs)
{
    void* const kernel = ioKernel.Find(inContext.mDevice);
    CommandQueuePtr const queue = inContext.mDevice->mDefaultCommandQueue;
    if (!kernel || !queue)
        return kResult_Failure;
    ComputeCommandPtr const command = queue->GetComputeCommand(kernel, ScalarByteCount<Args...>());
    if (!command)
        return kResult_Failure;
    if (i32 const bound = BindKernelArguments(inContext.mDevice, kernel, command, inArgs...); bound < 0)
        return bound;
    EventPtr event;
    return queue->LaunchKernel(kernel, static_cast<i32>(inGrid.mGroups[0]), static_cast<i32>(inGrid.mGroups[1]),
                               static_cast<i32>(inGrid.mLocal[0]), static_cast<i32>(inGrid.mLocal[1]), &event);
}

i32 LaunchWrite(ProfileContext const& inContext, KernelCache& ioKernel, LaunchShape const& inGrid)
{
    return LaunchSubmitted(inContext, ioKernel, inGrid, inContext.mDeviceBuffer.get(), kWriteValue, inContext.mWidth,
                           kBenchmarkPixelFormat, inContext.mWidth, inContext.mHeight);
}

i32 LaunchRead(ProfileContext const& inContext, KernelCache& ioKernel, LaunchShape const& inGrid, void* outDest)
{
    return LaunchSubmitted(inContext, ioKernel, inGrid, inContext.mDeviceBuffer.get(), outDest, kCompareValue,
                           inContext.mWidth, kBenchmarkPixelFormat, inContext.mWidth, inContext.mHeight);
}

// The time of the one kernel launched while it lives, delivered on the queue's timing thread. The
// callbacks share the state, so that a delivery never reaches a finished iteration's stack.
class KernelTimeCapture {
public:
    explicit KernelTimeCapture(DevicePtr const& inDevice) : mDevice(inDevice), mState(std::make_shared<State>())
    {
        mCapture.emplace(
            inDevice,
            [state = mState](PerformanceAggregator::Batch const& inBatch) {
                if (!inBatch.empty())
                    state->mMilliseconds = inBatch.front().second;
            },
            1, [state = mState] { OpenGate(state->mGate); });
    }

    // Ends the capture and waits until its times have been delivered; 0 when none came (a queue that
    // times nothing).
    float Wait()
    {
        mCapture.reset();
        ScopedAccessRelease const release(mDevice);
        mState->mGate.PassThrough();
        return mState->mMilliseconds;
    }

private:
    struct State {
        qelcore::threads::OpenOnceGate mGate;
        float mMilliseconds = 0.0f; // written before the gate opens, read after
    };

    DevicePtr mDevice;
    std::shared_ptr<State> mState;
    std::optional<ScopedQueuePerformanceCapture> mCapture;
};

// One read kernel per iteration, timed by the GPU sampler.
void TimeReadKernel(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext, KernelCache& ioKernel)
{
    ioSampler.SetDevice(ioContext.mDevice);
    LaunchShape const grid = GridOf(ioContext);
    PrepareProfileBuffers(ioContext, true);
    boost::shared_ptr<void> const output = DeviceWrittenBuffer(ioContext, true);
    i32 result = kResult_Success;
    while (ioSampler.Next()) {
        auto const stop = ioSampler.Start();
        result = LaunchRead(ioContext, ioKernel, grid, output.get());
        DrainDefaultQueue(ioContext.mDevice);
        stop();
    }
    ThrowOnFailure(result);
}

} // namespace

void KernelOverheadTime(tachy::ISampler& ioSampler, ProfileContext& ioContext)
{
    static KernelCache sKernel{kModule, kWriteKernel};
    LaunchShape const grid = GridOf(ioContext);
    PrepareProfileBuffers(ioContext, true);
    // The kernel's time arrives after the queue has drained; the clock is stopped once it has, and the
    // sample leaves out both the kernel and the wait for its time.
    double excluded = 0.0; // ms
    ioSampler.SetMetric([&excluded](double inMilliseconds) { return inMilliseconds - excluded; }, "");
    i32 result = kResult_Success;
    while (ioSampler.Next()) {
        KernelTimeCapture capture(ioContext.mDevice);
        auto const stop = ioSampler.Start();
        result = LaunchWrite(ioContext, sKernel, grid);
        DrainDefaultQueue(ioContext.mDevice);
        i64 const drained = Stopwatch::Now();
        float const kernel = capture.Wait();
        excluded = static_cast<double>(kernel) + static_cast<double>(Stopwatch::Now() - drained) / 1000000.0;
        stop();
    }
    ThrowOnFailure(result);
}

void WriteKernelBandwidth(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext)
{
    static KernelCache sKernel{kModule, kWriteKernel};
    ioSampler.SetDevice(ioContext.mDevice);
    ioSampler.SetMetric(ioContext.mToMegabytesPerSecond, "(MB/Sec)");
    LaunchShape const grid = GridOf(ioContext);
    PrepareProfileBuffers(ioContext, true);
    i32 result = kResult_Success;
    while (ioSampler.Next()) {
        KernelTimeCapture capture(ioContext.mDevice);
        auto const stop = ioSampler.Start();
        result = LaunchWrite(ioContext, sKernel, grid);
        DrainDefaultQueue(ioContext.mDevice);
        stop();
        capture.Wait();
    }
    ThrowOnFailure(result);
}

void ReadBandwidth(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext)
{
    static KernelCache sKernel{kModule, "TestReadBandwidthFloat4"};
    ioSampler.SetMetric(ioContext.mToMegabytesPerSecond, "(MB/Sec)");
    TimeReadKernel(ioSampler, ioContext, sKernel);
}

void TestFlops(SampleGPU<1, 1>& ioSampler, ProfileContext& ioContext)
{
    static KernelCache sKernel{kModule, "TestFlops"};
    ioSampler.SetMetric(ioContext.mToTeraFlops, "TFlops");
    TimeReadKernel(ioSampler, ioContext, sKernel);
}

} // namespace KR::DeviceBenchmarks
