#include "diagnostics/benchmarks/SampleGPU.h"

#include "diagnostics/benchmarks/BenchmarkDevice.h"

#include <Korrin/CommandQueue.h>

#include <boost/make_shared.hpp>

#include <utility>

namespace KR {
namespace {

constexpr unsigned long long kTimingBatch = 4;

} // namespace

SampleGPUBase::SampleGPUBase(i32 inMeasured, i32 inWarmup)
    : mMeasured(inMeasured), mWarmup(inWarmup),
      mAggregator(boost::make_shared<PerformanceAggregator>(
          [this](PerformanceAggregator::Batch const& inBatch) { AppendSamples(inBatch); }, kTimingBatch,
          [this] { OpenSampleGate(); })),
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
            mGate.Close();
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
    mTransform = std::move(inTransform);
}

std::vector<double> SampleGPUBase::Finish(std::string& outUnit)
{
    StopCapture();
    // The queue's pending timings hold the aggregator too; the last of them to finish flushes it.
    mAggregator.reset();
    if (mDevice) {
        DrainDefaultQueue(mDevice);
        ScopedAccessRelease const release(mDevice);
        mGate.PassThrough();
        mGateClosed = false;
    }
    if (&outUnit != &mUnit)
        outUnit = mUnit;
    mRemaining = mMeasured + mWarmup;
    return std::exchange(mSamples, {});
}

void SampleGPUBase::StopCapture()
{
    if (!mCapturing)
        return;
    if (CommandQueuePtr const queue = mDevice->mDefaultCommandQueue)
        queue->RemovePerformanceAggregator(mAggregator);
    mCapturing = false;
}

void SampleGPUBase::AppendSamples(PerformanceAggregator::Batch const& inBatch)
{
    for (PerformanceAggregator::Entry const& entry : inBatch)
        mSamples.push_back(mTransform(static_cast<double>(entry.second)));
}

void SampleGPUBase::OpenSampleGate() { mGate.Open(); }

} // namespace KR
