// The timing capture of the default queue: each launch reports one entry to every aggregator registered
// at the moment of the launch. An outer aggregator spans two launches, an inner scoped capture the second
// only.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"

#include "core/queue/LaunchKernel.h"
#include "image/frame/KernelCache.h"

#include <Korrin/PerformanceAggregator.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Threads.h>

#include <boost/make_shared.hpp>

#include <atomic>
#include <iostream>
#include <memory>

namespace KR::Test {
namespace {

constexpr u32 kGateTimeoutInMilliseconds = 10000;
constexpr unsigned long long kBatchCapacity = 4;
constexpr int kSide = 1024;

// A timing can arrive after the case has ended (a gate timed out, a launch failed after another): the
// callbacks share the counters and the gates, so that they never reach a finished case's stack.
using Counter = std::shared_ptr<std::atomic<u32>>;
using GatePtr = std::shared_ptr<qelcore::threads::OpenOnceGate>;

void CountCapturedTimings(Counter const& ioCount, PerformanceAggregator::Batch const& inEntries)
{
    for (PerformanceAggregator::Entry const& entry : inEntries)
        if (entry.second >= 0.0f)
            ++*ioCount;
        else
            std::cerr << "  Unexpected timing from event: " << static_cast<void const*>(entry.first)
                      << " time: " << entry.second << "ms \n";
}

void OpenCaptureGate(GatePtr inGate) { OpenGate(*inGate); }

// Whether the gate opened within inMilliseconds; at once when it was opened and is gone.
bool PassThrough(qelcore::threads::OpenOnceGate& ioGate, u32 inMilliseconds)
{
    boost::shared_ptr<qelcore::threads::Gate> const gate = ioGate.mWeakGate.lock();
    return !gate || gate->PassThrough(inMilliseconds);
}

// Removes the aggregator from the queue on every way out, so that no later launch reports to it.
class ScopedAggregatorRegistration {
public:
    ScopedAggregatorRegistration(CommandQueuePtr inQueue, boost::shared_ptr<PerformanceAggregator> inAggregator)
        : mQueue(std::move(inQueue)), mAggregator(std::move(inAggregator))
    {
    }
    ~ScopedAggregatorRegistration() { Remove(); }
    ScopedAggregatorRegistration(ScopedAggregatorRegistration const&) = delete;
    ScopedAggregatorRegistration& operator=(ScopedAggregatorRegistration const&) = delete;

    void Remove()
    {
        if (mAggregator)
            mQueue->RemovePerformanceAggregator(mAggregator);
        mAggregator.reset();
    }

private:
    CommandQueuePtr mQueue;
    boost::shared_ptr<PerformanceAggregator> mAggregator;
};

} // namespace

class TestPerformanceCapture : public ParamTestBase<DeviceFramework> {};

TEST_P(TestPerformanceCapture, MultiPerformanceCapture)
{
    DevicePtr const device = GetPrimaryDevice(GetParam());
    if (!device)
        GTEST_SKIP() << "Skipped";
    CommandQueuePtr const queue = device->mDefaultCommandQueue;
    Counter const outerQueueCaptureCount = std::make_shared<std::atomic<u32>>(0);
    GatePtr const outerGate = std::make_shared<qelcore::threads::OpenOnceGate>();
    auto outer = boost::make_shared<PerformanceAggregator>(
        [outerQueueCaptureCount](PerformanceAggregator::Batch const& inBatch) {
            CountCapturedTimings(outerQueueCaptureCount, inBatch);
        },
        kBatchCapacity, [outerGate] { OpenCaptureGate(outerGate); });
    if (queue->AddPerformanceAggregator(outer) == kResult_NotImplemented) {
        std::cerr << "Skipping TestPerformanceCapture for unsupported device: " << device->mName.c_str()
                  << " framework: " << static_cast<u32>(device->mFramework) << " \n";
        GTEST_SKIP() << "Skipped";
    }
    ScopedAggregatorRegistration outerRegistration(queue, outer);
    outer.reset();

    ScopedExclusiveDeviceAccess const access(device);
    boost::shared_ptr<void> const deviceMemoryPtr = AllocateSharedDeviceMemory(device, kSide * kSide * 16, 0);
    ASSERT_TRUE(deviceMemoryPtr);
    CheckGrid const grid = GridFor(device, kSide, kSide);
    static KernelCache sKernel{"TestKernelLaunch", "BufferWriteHardCoded"};
    void* const kernel = sKernel.Find(device);
    ASSERT_TRUE(kernel != 0);
    int launchRes =
        LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, deviceMemoryPtr.get(), kSide, kSide, kSide);
    ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));

    Counter const innerQueueCaptureCount = std::make_shared<std::atomic<u32>>(0);
    GatePtr const innerGate = std::make_shared<qelcore::threads::OpenOnceGate>();
    {
        ScopedQueuePerformanceCapture const inner(
            device,
            [innerQueueCaptureCount](PerformanceAggregator::Batch const& inBatch) {
                CountCapturedTimings(innerQueueCaptureCount, inBatch);
            },
            kBatchCapacity, [innerGate] { OpenCaptureGate(innerGate); });
        launchRes = LaunchKernel(device, kernel, nullptr, grid.mGroups, grid.mLocal, deviceMemoryPtr.get(), kSide,
                                 kSide, kSide);
        ASSERT_TRUE(qelcore::ResultSucceeded(launchRes));
    }
    outerRegistration.Remove();
    WaitForQueue(device);

    // The deliveries may need the device (an executor task of the queue), so the waits hold no access.
    bool const released = device->CurrentThreadHasExclusiveAccess();
    if (released)
        device->ReleaseExclusiveAccess();
    bool const outerPassed = PassThrough(*outerGate, kGateTimeoutInMilliseconds);
    bool const innerPassed = outerPassed && PassThrough(*innerGate, kGateTimeoutInMilliseconds);
    if (released)
        device->AcquireExclusiveAccess();
    ASSERT_TRUE(outerPassed) << "outerGate->PassThrough(kGateTimeoutInMilliseconds)";
    ASSERT_TRUE(innerPassed) << "innerGate->PassThrough(kGateTimeoutInMilliseconds)";
    ASSERT_TRUE(*innerQueueCaptureCount == 1);
    ASSERT_TRUE(*outerQueueCaptureCount == 2);
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestPerformanceCapture, ::testing::ValuesIn(kCheckFrameworks), FrameworkCaseName{});

} // namespace KR::Test
