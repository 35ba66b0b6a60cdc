#pragma once
// The GPU-time sampler: N measured iterations after M warm-up iterations, each kernel that runs on the
// device's default queue during a measured iteration one sample, its time in milliseconds passed through
// the metric. The times arrive on the queue's timing thread; Finish waits for the last of them.
//
//   sampler.SetDevice(device);
//   while (sampler.Next()) {
//       auto const stop = sampler.Start(); // captures the queue's timings from here
//       ... launches ...
//       stop();
//   }
//
// A sampler serves one run: Finish gives its aggregator up. A sampler without a device, or on a queue
// that times nothing (Direct3D 12), gives no samples.

#include <Korrin/Device.h>
#include <Korrin/PerformanceAggregator.h>
#include <Korrin/Types.h>

#include <qelcore/Threads.h>

#include <tachy/Tachy.h>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KR {

// What every instance shares; the instances only fix the counts.
class SampleGPUBase : public tachy::ISampler {
public:
    void SetDevice(DevicePtr const& inDevice) { mDevice = inDevice; }

    bool Next() override;
    std::function<void()> Start() override;
    void SetMetric(std::function<double(double)> inTransform, std::string inUnit) override;
    // Ends a capture still attached (the body threw inside an iteration), drains the queue and waits for
    // every time of the run, with the calling thread's exclusive access given up for the wait.
    std::vector<double> Finish(std::string& outUnit) override;

protected:
    SampleGPUBase(i32 inMeasured, i32 inWarmup);
    ~SampleGPUBase();
    SampleGPUBase(SampleGPUBase const&) = delete;
    SampleGPUBase& operator=(SampleGPUBase const&) = delete;

private:
    // What the aggregator's callbacks use, owned with them: timing work still queued when the sampler
    // goes (a Finish that threw) delivers into this, never into the sampler.
    struct Timings;

    void StopCapture();

    i32 const mMeasured;
    i32 const mWarmup;
    std::shared_ptr<Timings> const mTimings;
    boost::shared_ptr<PerformanceAggregator> mAggregator;
    DevicePtr mDevice;
    i32 mRemaining;
    bool mCapturing = false;
    bool mGateClosed = false;
    std::string mUnit = "(mSec)";
};

template <int N, int M>
class SampleGPU final : public SampleGPUBase {
    static_assert(N > 0 && M >= 0, "a sampler measures at least once");

public:
    SampleGPU() : SampleGPUBase(N, M) {}
};

} // namespace KR
