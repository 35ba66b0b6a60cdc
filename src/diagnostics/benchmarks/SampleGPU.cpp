#include "diagnostics/benchmarks/SampleGPU.h"

#include "diagnostics/benchmarks/BenchmarkDevice.h"

#include <Korrin/CommandQueue.h>

#include <boost/make_shared.hpp>

#include <utility>

namespace KR {
namespace {

constexpr unsigned long long kTimingBatch = 4;

double IdentityMetric(double inMilliseconds) { return inMilliseconds; }

} // namespace

struct SampleGPUBase::Timings {
    qelcore::threads::Gate mGate{true}; // closed from the first captured Start until the last time arrived
    std::vector<double> mSamples;       // written by the delivering thread until the gate opens
    std::function<double(double)> mTransform = IdentityMetric;
};

SampleGPUBase::SampleGPUBase(i32 inMeasured, i32 inWarmup)
    : mMeasured(inMeasured), mWarmup(inWarmup), mTimings(std::make_shared<Timings>()),
      mAggregator(boost::make_shared<PerformanceAggregator>(
          [timings = mTimings](PerformanceAggregator::Batch const& inBatch) {
              for (PerformanceAggregator::Entry const& entry : inBatch)
                  timings->mSamples.push_back(timings->mTransform(static_cast<double>(entry.second)));
          },
          kTimingBatch, [timings = mTimings] { timings->mGate.Open(); })),
      mRemaining(inMeasured + inWarmup)
{
}

SampleGPUBase::~SampleGPUBase()
{
    // Without a Finish, the aggregator's last delivery may happen here; it needs the transform and the gate.
    mAggregator.reset();
}

bool SampleGPUBase::Next() { return mRemaining-- > 0; }

std::function<void()> SampleGPUBase::Start()
{
    CommandQueuePtr const queue = mDevice ? mDevice->mDefaultCommandQueue : CommandQueuePtr();
    if (mRemaining < mMeasured && queue && mAggregator) {
        if (!mGateClosed) {
            mTimings->mGate.Close();
            mGateClosed = true;
        }
        // A queue that refuses the aggregator simply delivers nothing.
        queue->AddPerformanceAggregator(mAggregator);
        mCapturing = true;
    }
    return [this] { StopCapture(); };
}

void SampleGPUBase::SetMetric(std::function<double(double)> inTransform, std::string inUnit)
{
    if (!inUnit.empty())
        mUnit = std::move(inUnit);
    mTimings->mTransform = std::move(inTransform);
}

std::vector<double> SampleGPUBase::Finish(std::string& outUnit)
{
    StopCapture();
    // The queue's pending timings hold the aggregator too; the last of them to finish flushes it.
    mAggregator.reset();
    if (mDevice) {
        DrainDefaultQueue(mDevice);
        ScopedAccessRelease const release(mDevice);
        mTimings->mGate.PassThrough();
        mGateClosed = false;
    }
    if (&outUnit != &mUnit)
        outUnit = mUnit;
    mRemaining = mMeasured + mWarmup;
    return std::exchange(mTimings->mSamples, {});
}

void SampleGPUBase::StopCapture()
{
    if (!mCapturing)
        return;
    if (CommandQueuePtr const queue = mDevice->mDefaultCommandQueue)
        queue->RemovePerformanceAggregator(mAggregator);
    mCapturing = false;
}

} // namespace KR
