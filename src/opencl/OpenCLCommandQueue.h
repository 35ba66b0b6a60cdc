#pragma once
// The default command queue of an OpenCL device. Launches and copies go to the working queue, which
// GetPlatformHandle returns; device-to-host copies that hand out an event and need not stay in order go to
// a separate download queue, after a marker of the working queue. A third queue is made with the others and
// never given work.
//
// Timing: while performance aggregators are registered, every launch registers a completion callback that
// reports the kernel's name and its profiled duration to each aggregator that was registered when the
// launch was enqueued. The callback runs on a thread of the OpenCL runtime and holds its own reference to
// those aggregators, so neither the queue nor a removed aggregator needs to outlive it; the KernelObject
// must (its name is read there).
//
// Flags: "KR.EnableOpenCLQueueProfiling" (default true) enables event profiling on all three queues, as does
// the profile argument of Create; "KR.ForceSync" (default false) finishes the queue after every launch.

#include <Korrin/CommandQueue.h>
#include <Korrin/Types.h>

#include "core/queue/AggregatorRegistry.h"
#include "opencl/OpenCLApi.h"
#include "opencl/OpenCLResults.h"

#include <boost/shared_ptr.hpp>

namespace KR {

class OpenCLCommandQueue : public CommandQueue {
public:
    using AggregatorList = AggregatorRegistry::List;

    // Empty when any of the three queues cannot be created (those already made are released).
    static boost::shared_ptr<OpenCLCommandQueue> Create(cl_device_id inDevice, cl_context inContext, bool inProfile);

    OpenCLCommandQueue(cl_command_queue inIdle, cl_command_queue inDownload, cl_command_queue inWorking);
    ~OpenCLCommandQueue() override;
    OpenCLCommandQueue(OpenCLCommandQueue const&) = delete;
    OpenCLCommandQueue& operator=(OpenCLCommandQueue const&) = delete;

    void* GetPlatformHandle() override { return mWorking; }
    EventPtr RecordEvent() override;
    // Takes over the caller's reference to the cl_event.
    EventPtr WrapPlatformEvent(void* inNativeEvent) override;
    // Enqueues nothing for a completed event or one of the working queue itself. An event of another backend
    // (no cl_event behind it) is refused with an assertion.
    void WaitForEvent(EventPtr const& inEvent) override;
    ComputeCommandPtr GetComputeCommand(void* inKernel, u64 inScalarBytes) override;
    // inKernel is a KernelObject*. A local size of 1 x 1 leaves the local size to the runtime.
    i32 LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                     EventPtr* outEvent) override;
    void Flush() override;
    // Buffer to buffer (cl_mem to cl_mem) from offset 0; more bytes than either buffer holds is refused.
    i32 CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inFlag) override;
    i32 CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inKeepInOrder) override;
    // Copies inWidth x inHeight x inDepth pixels into the image, reading the buffer from inOffset bytes with
    // rows of inPitch bytes (0: tightly packed rows of the image) and slices of inPitch x inHeight bytes.
    i32 CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch, qelmediatypes::PixelFormat inFormat,
                            void* outTexture, int inWidth, int inHeight, int inDepth) override;
    i32 AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override;
    void RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override;

private:
    EventPtr TakeEvent(cl_event inEvent, cl_command_queue inFlushQueue);

    cl_command_queue mIdle;
    cl_command_queue mDownload;
    cl_command_queue mWorking;
    AggregatorRegistry mAggregators;
    bool mForceSync;
};

} // namespace KR
