#pragma once
// Kernel timings: a PerformanceAggregator collects (kernel name, milliseconds) entries from the queues
// that time their launches (CUDA and OpenCL) and hands them to a callback in batches;
// ScopedQueuePerformanceCapture registers one on a device's default queue for its lifetime.
//
//   KR::ScopedQueuePerformanceCapture capture(device, [](auto const& inBatch) { ... }, 64, [] { ... });
//   ... launches ...
//   // leaving the scope delivers the last partial batch, then calls the flushed callback
//
// The Direct3D 12 queue times nothing: an aggregator registered there receives no entries, and its
// callbacks run only when it is destroyed.

#include <Korrin/Device.h>
#include <Korrin/Export.h>

#include <qelcore/Allocator.h>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace KR {

class KR_EXPORT PerformanceAggregator {
public:
    // The address of the kernel's name (a copy that the library keeps for the life of the process, so that
    // it outlives the kernel handle) and the launch's duration in milliseconds.
    using Entry = std::pair<std::string const*, float>;
    using Batch = std::vector<Entry, qelcore::allocator::STLAllocator<Entry>>;
    // Called with each full batch, and with the last partial batch at destruction; may be empty.
    using DataReadyCallback = std::function<void(Batch const&)>;
    // Called once at destruction, after the last delivery; may be empty.
    using FlushedCallback = std::function<void()>;

    // A batch holds inCapacity entries; with 0, every entry is delivered alone.
    PerformanceAggregator(DataReadyCallback inDataReady, unsigned long long inCapacity, FlushedCallback inFlushed);
    ~PerformanceAggregator();
    PerformanceAggregator(PerformanceAggregator const&) = delete;
    PerformanceAggregator& operator=(PerformanceAggregator const&) = delete;

    // May be called from any thread. The data-ready callback runs inside, under the aggregator's
    // (non-recursive) mutex, so it must not add entries to the same aggregator.
    void AddEntry(Entry const& inEntry);

private:
    void FlushData();

    Batch mBatch;
    DataReadyCallback mDataReady;
    FlushedCallback mFlushed;
    std::mutex mMutex; // guards mBatch and serialises the deliveries
};

// Captures the timings of a device's default queue while it lives. A copy shares the aggregator; the
// first copy destroyed ends the capture for all of them. With an empty device pointer it does nothing,
// and on a device without a queue (not initialised, or shut down) it registers nothing.
class KR_EXPORT ScopedQueuePerformanceCapture {
public:
    ScopedQueuePerformanceCapture(DevicePtr const& inDevice, PerformanceAggregator::DataReadyCallback inDataReady,
                                  unsigned long long inCapacity, PerformanceAggregator::FlushedCallback inFlushed);
    // Copies both pointers and registers nothing.
    ScopedQueuePerformanceCapture(ScopedQueuePerformanceCapture const& inOther);
    ScopedQueuePerformanceCapture& operator=(ScopedQueuePerformanceCapture const&) = delete;
    ~ScopedQueuePerformanceCapture();

    // A ready-made data-ready callback that traces each entry under "KR.PerformanceAggregator", level 7.
    static void DummyDataReadyCallbackImplementation(PerformanceAggregator::Batch const& inBatch);

private:
    boost::shared_ptr<PerformanceAggregator> mAggregator;
    DevicePtr mDevice;
};

} // namespace KR
