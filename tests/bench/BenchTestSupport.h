#pragma once
// What the benchmark tests share: a reporter that records what it is told, a benchmark device on host
// memory whose queue times its launches, and contexts run as a suite runs them.

#include "diagnostics/benchmarks/BenchmarkSuite.h"
#include "diagnostics/benchmarks/ProfileContext.h"
#include "support/FakeDevice.h"

#include <tachy/Tachy.h>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KR::Testing {

// One BeginTest, completion or Report, in order: "begin NAME", "done NAME", "report NAME ok|failed
// SAMPLES UNIT".
class RecordingReporter final : public tachy::IReporter {
public:
    void Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit) override;
    std::function<void()> BeginTest(std::string const& inName) override;
    std::vector<std::string> GetTestNames() override { return {mName}; }
    std::string GetTestName() override { return mName; }

    std::vector<std::string> mEvents;
    std::vector<std::vector<double>> mSamples; // of each Report
    std::vector<bool> mFailed;                 // of each Report

private:
    std::string mName;
};

// Benchmark names of a suite tree, "PASS/BENCHMARK", in visiting order.
std::vector<std::string> VisitedNames(tachy::ISuite& ioSuite);

// A queue whose launches each run for mKernelMilliseconds and whose timings are delivered on a thread of
// its own mDeliveryDelayMilliseconds after the launch returned, as a GPU queue delivers them.
class TimingQueue : public FakeQueue {
public:
    ~TimingQueue() override;
    i32 LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                     EventPtr* outEvent) override;
    i32 AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override;
    void RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override;

    std::size_t AggregatorCount();

    int mKernelMilliseconds = 40;
    int mDeliveryDelayMilliseconds = 30;

private:
    std::vector<boost::shared_ptr<PerformanceAggregator>> mAggregators; // guarded by mMutex
    std::vector<std::thread> mDeliveries;
};

// A device of the given framework on host memory, initialised: fake pools and buffers, a TimingQueue,
// and a module manager that finds every kernel (or none with inWithKernels false). Its index within
// the framework is 3 by default, so that its kernel-cache slot is not a real device's.
boost::shared_ptr<FakeDevice> MakeBenchmarkDevice(DeviceFramework inFramework, bool inWithKernels = true,
                                                  u32 inIndex = 3);

// A profile context on the device, its image shrunk to 64 x 4 pixels.
std::unique_ptr<ProfileContext> MakeSmallProfileContext(DevicePtr const& inDevice);

// Runs the body as a suite runs it, with a fresh sampler, and reports to ioReporter.
template <class Sampler, class Body>
void RunBody(Body inBody, ProfileContext& ioContext, RecordingReporter& ioReporter)
{
    std::function<void(Sampler&, tachy::NoParameter const&, ProfileContext&)> const body =
        [inBody](Sampler& ioSampler, tachy::NoParameter const&, ProfileContext& ioRunContext) {
            inBody(ioSampler, ioRunContext);
        };
    tachy::SampledRunner<Sampler, tachy::NoParameter, ProfileContext>{body, {}}(ioReporter, ioContext);
}

} // namespace KR::Testing
