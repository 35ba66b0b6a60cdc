// The samplers: how many iterations a body runs, which of them give samples, in what unit.

#include "BenchTestSupport.h"

#include "ImageTestSupport.h"

#include "diagnostics/benchmarks/SampleGPU.h"
#include "diagnostics/benchmarks/SampleWallClock.h"

#include <Korrin/Fills.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>

namespace KR::Testing {
namespace {

constexpr int kSleepMilliseconds = 3;

template <int N, int M>
void CheckWallClock()
{
    tachy::SampleWallClockN<N, M> sampler;
    for (int run = 0; run < 2; ++run) {
        int iterations = 0;
        while (sampler.Next()) {
            auto const stop = sampler.Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(kSleepMilliseconds));
            ++iterations;
            stop();
        }
        EXPECT_EQ(iterations, N + M);
        std::string unit;
        std::vector<double> const samples = sampler.Finish(unit);
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(N));
        for (double const sample : samples)
            EXPECT_TRUE(sample >= kSleepMilliseconds && sample < 1000.0) << sample; // milliseconds
        EXPECT_EQ(unit, "(mSec)");
        // Finish starts the count again and hands on nothing twice.
        EXPECT_TRUE(sampler.Finish(unit).empty());
    }
}

TEST(SampleWallClock, MeasuresTheLastNOfNPlusMIterationsInMilliseconds)
{
    CheckWallClock<1, 0>();
    CheckWallClock<5, 1>();

    tachy::SampleWallClockN<1, 0> sampler;
    sampler.SetMetric([](double) { return 7.0; }, "");
    while (sampler.Next())
        sampler.Start()();
    std::string unit;
    EXPECT_EQ(sampler.Finish(unit), std::vector<double>{7.0});
    EXPECT_EQ(unit, "(mSec)");
    sampler.SetMetric([](double inValue) { return inValue; }, "(MB/Sec)");
    sampler.Finish(unit);
    EXPECT_EQ(unit, "(MB/Sec)");
}

// Launches inCount kernels on the device's queue, as a body does inside an iteration.
void Launch(FakeDevice& ioDevice, int inCount)
{
    static KernelObject sKernel{"TimedKernel", nullptr};
    for (int index = 0; index < inCount; ++index)
        ioDevice.mDefaultCommandQueue->LaunchKernel(&sKernel, 1, 1, 1, 1, nullptr);
}

TEST(SampleGPU, EveryKernelOfAMeasuredIterationIsOneSampleAndFinishWaitsForTheLast)
{
    auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
    auto& queue = static_cast<TimingQueue&>(*device->mDefaultCommandQueue);
    queue.mKernelMilliseconds = 2;
    ScopedExclusiveDeviceAccess const access(device);
    SampleGPU<1, 1> sampler;
    sampler.SetDevice(device);
    sampler.SetMetric([](double inMilliseconds) { return inMilliseconds + 0.5; }, "");
    int iteration = 0;
    while (sampler.Next()) {
        auto const stop = sampler.Start();
        Launch(*device, ++iteration == 1 ? 1 : 3); // the warm-up's kernel gives no sample
        stop();
        EXPECT_EQ(queue.AggregatorCount(), 0u);
    }
    EXPECT_EQ(iteration, 2);
    std::string unit;
    // The times arrive on the queue's own thread after the launches have returned.
    EXPECT_EQ(sampler.Finish(unit), (std::vector<double>{2.5, 2.5, 2.5}));
    EXPECT_EQ(unit, "(mSec)");
    EXPECT_TRUE(device->CurrentThreadHasExclusiveAccess());

    // Without a device nothing is captured, and the count is still N + M.
    SampleGPU<2, 1> alone;
    int iterations = 0;
    while (alone.Next())
        ++iterations, alone.Start()();
    EXPECT_EQ(iterations, 3);
    EXPECT_TRUE(alone.Finish(unit).empty());
}

TEST(SampleGPU, ABodyThatThrowsInsideAnIterationLeavesNoCaptureBehind)
{
    auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
    auto& queue = static_cast<TimingQueue&>(*device->mDefaultCommandQueue);
    queue.mKernelMilliseconds = 2;
    SampleGPU<1, 0> sampler;
    sampler.SetDevice(device);
    ASSERT_TRUE(sampler.Next());
    auto const stop = sampler.Start();
    Launch(*device, 1);
    // The body ends here without stopping; a capture left attached would make Finish wait for ever.
    std::string unit;
    EXPECT_EQ(sampler.Finish(unit).size(), 1u);
    EXPECT_EQ(queue.AggregatorCount(), 0u);
}

// A queue whose drain fails: Finish throws before it has waited for the times still on their way.
class UndrainableQueue final : public TimingQueue {
public:
    EventPtr RecordEvent() override { throw std::runtime_error("the queue cannot record an event"); }
};

// The times of a run whose Finish threw arrive after the sampler is gone; they must not reach its memory.
TEST(SampleGPU, TimesArrivingAfterAFailedFinishTouchNothingOfTheSampler)
{
    auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
    auto queue = boost::make_shared<UndrainableQueue>();
    queue->mKernelMilliseconds = 1;
    queue->mDeliveryDelayMilliseconds = 100;
    device->mDefaultCommandQueue = queue;
    constexpr unsigned char kFreed = 0xA5;
    alignas(SampleGPU<1, 0>) unsigned char storage[sizeof(SampleGPU<1, 0>)];
    auto* const sampler = new (storage) SampleGPU<1, 0>;
    sampler->SetDevice(device);
    ASSERT_TRUE(sampler->Next());
    auto const stop = sampler->Start();
    Launch(*device, 1);
    stop();
    std::string unit;
    EXPECT_THROW(sampler->Finish(unit), std::runtime_error);
    sampler->~SampleGPU();
    std::memset(storage, kFreed, sizeof storage);
    device->mDefaultCommandQueue.reset();
    queue.reset(); // waits for the delivery
    for (std::size_t at = 0; at < sizeof storage; ++at)
        ASSERT_EQ(storage[at], kFreed) << "a late time was written into the destroyed sampler, byte " << at;
}

TEST(SampleGPU, CapturesTheKernelTimesOfOpenCL)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    DeviceAccess const access(device);
    DeviceImage const image(device, kPixelFormat_GPU_BGRA_4444_32f, 37, 11);
    SampleGPU<1, 1> sampler;
    sampler.SetDevice(device);
    int iteration = 0;
    while (sampler.Next()) {
        auto const stop = sampler.Start();
        for (int fill = 0; fill < (++iteration == 1 ? 1 : 3); ++fill)
            ASSERT_EQ(FillWithColor(device, image.Buffer(), image.RowBytes(), image.Format(), 0, 0, image.Width(),
                                    image.Height(), {0.25f, 0.5f, 0.75f, 1.0f}),
                      kResult_Success);
        stop();
    }
    std::string unit;
    std::vector<double> const samples = sampler.Finish(unit);
    ASSERT_EQ(samples.size(), 3u);
    for (double const sample : samples)
        EXPECT_TRUE(sample >= 0.0 && sample < 10000.0) << sample;
}

} // namespace
} // namespace KR::Testing
