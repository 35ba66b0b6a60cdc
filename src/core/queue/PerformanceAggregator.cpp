/*
 * Collects kernel timings in a batch and hands the batch to a callback when it is full, on a flush
 * and on destruction. The scoped capture ties one such aggregator to a device's default queue: its
 * constructor registers the aggregator and its destructor unregisters it. Adding and flushing take
 * the same mutex, so they may come from different threads.
 */
#include <Korrin/PerformanceAggregator.h>

#include <Korrin/CommandQueue.h>

#include "core/config/Trace.h"

#include <boost/make_shared.hpp>

namespace KR {

PerformanceAggregator::PerformanceAggregator(DataReadyCallback inDataReady, unsigned long long inCapacity,
                                             FlushedCallback inFlushed)
    : mDataReady(std::move(inDataReady)), mFlushed(std::move(inFlushed))
{
    // The capacity doubles as the delivery threshold: with 100 reserved, the 100th entry triggers
    // the callback. The container may reserve more than was asked for, which delays delivery
    // accordingly.
    if (inCapacity > mBatch.capacity())
        mBatch.reserve(inCapacity);
}

PerformanceAggregator::~PerformanceAggregator()
{
    // Delivers a partly filled batch first, so that mFlushed is the last callback to run.
    FlushData();
    if (mFlushed)
        mFlushed();
}

void PerformanceAggregator::AddEntry(Entry const& inEntry)
{
    std::lock_guard lock(mMutex);
    mBatch.push_back(inEntry);
    if (mBatch.size() != mBatch.capacity())
        return;
    // Runs under the lock: other threads adding entries wait until it returns. The batch is
    // cleared right after, so a callback that needs the entries later must copy them.
    if (mDataReady)
        mDataReady(mBatch);
    mBatch.clear(); // keeps the capacity
}

void PerformanceAggregator::FlushData()
{
    std::lock_guard lock(mMutex);
    if (mDataReady && !mBatch.empty())
        mDataReady(mBatch);
    mBatch.clear();
}

namespace {

boost::shared_ptr<CommandQueue> DefaultQueue(DevicePtr const& inDevice)
{
    return inDevice ? inDevice->mDefaultCommandQueue : boost::shared_ptr<CommandQueue>();
}

} // namespace

ScopedQueuePerformanceCapture::ScopedQueuePerformanceCapture(DevicePtr const& inDevice,
                                                             PerformanceAggregator::DataReadyCallback inDataReady,
                                                             unsigned long long inCapacity,
                                                             PerformanceAggregator::FlushedCallback inFlushed)
    : mDevice(inDevice)
{
    // Without a device no aggregator exists, so neither callback is ever called.
    if (!mDevice)
        return;
    mAggregator = boost::make_shared<PerformanceAggregator>(std::move(inDataReady), inCapacity, std::move(inFlushed));
    // The result is not checked: a queue that times nothing simply never delivers.
    if (auto const queue = DefaultQueue(mDevice))
        queue->AddPerformanceAggregator(mAggregator);
}

ScopedQueuePerformanceCapture::ScopedQueuePerformanceCapture(ScopedQueuePerformanceCapture const& inOther) = default;

ScopedQueuePerformanceCapture::~ScopedQueuePerformanceCapture()
{
    // A device shut down before the capture ends has no queue left to unregister from.
    if (auto const queue = DefaultQueue(mDevice))
        queue->RemovePerformanceAggregator(mAggregator);
}

void ScopedQueuePerformanceCapture::DummyDataReadyCallbackImplementation(PerformanceAggregator::Batch const& inBatch)
{
    for (PerformanceAggregator::Entry const& entry : inBatch)
        KR_TRACE("KR.PerformanceAggregator", 7,
                 "SampleDataReadyCallback: " << *entry.first << " took " << entry.second << " ms " << TraceEndl);
}

} // namespace KR
