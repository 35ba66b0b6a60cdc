#pragma once
// The default command queue of a CUDA device. Launches, host-to-device copies, recorded events and waits
// go to the main stream, which GetPlatformHandle returns; device-to-host copies that hand out an event and
// need not stay in order go to a download stream, after an event of the main stream. A warm-up stream
// carries the two small copies that Create makes before any work. In profiling mode all three are the null
// stream.
//
// Timing: while performance aggregators are registered, each launch is bracketed by two events and a
// stream callback posts a report of the kernel's name and its device time to the CPU-bound executor, for
// every aggregator that was registered when the launch was made. A report holds its events and its
// snapshot of the aggregators; the queue waits for every report still in flight before it goes, so none
// outlives the events' pool or the context it makes current.
//
// Flags: "KR.ForceSync" (default false) synchronises the main stream after every launch.

#include <Korrin/CommandQueue.h>

#include "core/queue/AggregatorRegistry.h"
#include "cuda/CUDADriverApi.h"
#include "cuda/CUDAEvent.h"

#include <boost/shared_ptr.hpp>

#include <condition_variable>
#include <mutex>

namespace KR {

class CUDACommandQueue : public CommandQueue {
public:
    using AggregatorList = AggregatorRegistry::List;

    // inContext, the device's, must be current; with inProfile every stream is the null stream.
    static boost::shared_ptr<CUDACommandQueue> Create(bool inProfile, CUcontext inContext);

    CUDACommandQueue(CUstream inWarmUp, CUstream inDownload, CUstream inMain, CUcontext inContext);
    ~CUDACommandQueue() override;
    CUDACommandQueue(CUDACommandQueue const&) = delete;
    CUDACommandQueue& operator=(CUDACommandQueue const&) = delete;

    void* GetPlatformHandle() override { return mMain; }
    EventPtr RecordEvent() override;
    EventPtr WrapPlatformEvent(void*) override { return {}; }
    void WaitForEvent(EventPtr const& inEvent) override;
    ComputeCommandPtr GetComputeCommand(void* inKernel, u64 inScalarBytes) override;
    // inKernel is a KernelObject whose mKernel is the CUfunction, its parameters set by the compute command.
    i32 LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                     EventPtr* outEvent) override;
    void Flush() override {}
    // outDestination is a CUdeviceptr.
    i32 CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inFlag) override;
    // inSource is a CUdeviceptr.
    i32 CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inKeepInOrder) override;
    // Copies from device memory at inBuffer + inOffset, rows of inPitch bytes, into the CUarray outTexture;
    // synchronous.
    i32 CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch, qelmediatypes::PixelFormat inFormat,
                            void* outTexture, int inWidth, int inHeight, int inDepth) override;
    i32 AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override;
    void RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override;

    // Returns once every timing report of a launch made so far has run; the caller has synchronised the
    // main stream.
    void WaitForTimingReports();

    CUDAEventPool& GetEventPool() { return mEventPool; }

    // Timing reports posted and not yet run.
    struct PendingReports {
        std::mutex mMutex; // guards mCount
        std::condition_variable mDone;
        int mCount = 0;
    };

private:
    void AddTiming(KernelObject const& inKernel, boost::shared_ptr<AggregatorList const> inSnapshot, EventPtr inStart,
                   EventPtr inEnd);

    CUDAEventPool mEventPool;
    CUstream mWarmUp;
    CUstream mDownload;
    CUstream mMain;
    CUcontext mContext; // of the streams: the copies refuse device memory of any other
    AggregatorRegistry mAggregators;
    bool mForceSync;
    boost::shared_ptr<PendingReports> mPendingReports;
};

} // namespace KR
