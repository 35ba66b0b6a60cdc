/*
 * Launches kernels on a working queue, hands out events for that work and reports kernel times to
 * registered aggregators. Create makes three runtime queues and passes them to the object, which
 * releases them when it is destroyed. Launches, markers, waits and flushes go to the working
 * queue. Events on their way to a caller pass through TakeEvent, which wraps and flushes. Timing
 * runs beside this: a launch takes a snapshot of the aggregators, and a runtime callback reports
 * to that snapshot once the kernel is complete.
 */
#include "opencl/OpenCLCommandQueue.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "opencl/OpenCLComputeCommand.h"
#include "opencl/OpenCLEvent.h"

#include <Korrin/PerformanceAggregator.h>

#include <boost/make_shared.hpp>

#include <memory>

namespace KR {
namespace {

// What a timing callback needs: the aggregators registered when the launch was enqueued (kept alive and
// unchanged by this reference) and the name it reports, which outlives the kernel object.
struct TimingRecord {
    boost::shared_ptr<OpenCLCommandQueue::AggregatorList const> mSnapshot;
    std::string const* mName;
};

// Runs on a thread of the OpenCL runtime; owns the record and one reference to the event.
void CL_CALLBACK OpenCLKernelTimingCallback(cl_event inEvent, cl_int, void* inRecord)
{
    // Takes back the ownership that RegisterTiming gave up, so the record is freed on return.
    std::unique_ptr<TimingRecord> const record(static_cast<TimingRecord*>(inRecord));
    cl_ulong start = 0;
    cl_ulong end = 0;
    CL().clGetEventProfilingInfo(inEvent, CL_PROFILING_COMMAND_START, sizeof(start), &start, nullptr);
    CL().clGetEventProfilingInfo(inEvent, CL_PROFILING_COMMAND_END, sizeof(end), &end, nullptr);
    // Profiling times are in nanoseconds: a difference of 2500000 gives 2.5 ms. Both values start
    // at 0, so a launch whose two queries fail is reported as 0 ms.
    float const milliseconds = static_cast<float>(static_cast<u64>(end - start)) / 1000000.0f;
    for (auto const& aggregator : *record->mSnapshot)
        aggregator->AddEntry({record->mName, milliseconds});
    CL().clReleaseEvent(inEvent);
}

// Hands the callback its own reference to the event (taking over the launch's when nobody else holds it).
void RegisterTiming(cl_event inEvent, bool inShared,
                    boost::shared_ptr<OpenCLCommandQueue::AggregatorList const> inSnapshot,
                    KernelObject const& inKernel)
{
    // The caller's event object already owns the launch's reference, so the callback needs a
    // second one.
    if (inShared)
        CL().clRetainEvent(inEvent);
    auto record = std::make_unique<TimingRecord>(TimingRecord{std::move(inSnapshot), TimedKernelName(inKernel.mName)});
    cl_int const result = CL().clSetEventCallback(inEvent, CL_COMPLETE, OpenCLKernelTimingCallback, record.get());
    // The callback may already have run and freed the record here. That does no harm, since
    // release() gives up the pointer without touching what it points to.
    if (result == CL_SUCCESS)
        record.release();
    else
        CL().clReleaseEvent(inEvent);
}

void ReleaseQueues(cl_command_queue const* inQueues, int inCount)
{
    for (int index = 0; index < inCount; ++index)
        if (inQueues[index])
            CL().clReleaseCommandQueue(inQueues[index]);
}

// An event that has already completed, for a marker the runtime would not enqueue after the queue finished.
EventPtr CompletedEvent(cl_command_queue inQueue)
{
    cl_context context = nullptr;
    CL().clGetCommandQueueInfo(inQueue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
    cl_event event = CL().clCreateUserEvent(context, nullptr);
    if (event)
        CL().clSetUserEventStatus(event, CL_COMPLETE);
    return MakeOpenCLEvent(event);
}

} // namespace

boost::shared_ptr<OpenCLCommandQueue> OpenCLCommandQueue::Create(cl_device_id inDevice, cl_context inContext,
                                                                 bool inProfile)
{
    // Profiling is on by default. Turning the setting off still leaves it on for a caller that
    // asks for it.
    bool const profile = ReadConfigBool("KR.EnableOpenCLQueueProfiling", true) || inProfile;
    cl_command_queue_properties const properties = profile ? CL_QUEUE_PROFILING_ENABLE : 0;
    cl_command_queue queues[3] = {};
    for (int index = 0; index < 3; ++index) {
        cl_int error = CL_SUCCESS;
        queues[index] = CL().clCreateCommandQueue(inContext, inDevice, properties, &error);
        if (error != CL_SUCCESS) {
            // Includes the slot that just failed, which holds null and is skipped. If the second
            // queue fails, the first is released and the third was never made.
            ReleaseQueues(queues, index + 1);
            return {};
        }
    }
    return boost::make_shared<OpenCLCommandQueue>(queues[0], queues[1], queues[2]);
}

OpenCLCommandQueue::OpenCLCommandQueue(cl_command_queue inIdle, cl_command_queue inDownload, cl_command_queue inWorking)
    : mIdle(inIdle), mDownload(inDownload), mWorking(inWorking), mForceSync(ReadConfigBool("KR.ForceSync", false))
{
}

OpenCLCommandQueue::~OpenCLCommandQueue()
{
    cl_command_queue const queues[3] = {mIdle, mDownload, mWorking};
    ReleaseQueues(queues, 3);
}

// The flush submits the command behind the event. Otherwise a host polling it, or another queue
// waiting for it, could wait for work that was never sent to the device.
EventPtr OpenCLCommandQueue::TakeEvent(cl_event inEvent, cl_command_queue inFlushQueue)
{
    EventPtr event = MakeOpenCLEvent(inEvent);
    CL().clFlush(inFlushQueue);
    return event;
}

EventPtr OpenCLCommandQueue::RecordEvent()
{
    cl_event marker = nullptr;
    if (CL().clEnqueueMarker(mWorking, &marker) == CL_SUCCESS)
        return TakeEvent(marker, mWorking);
    // With the queue drained, all earlier work is done, so an event that is already complete says
    // the same as the marker would have.
    CL().clFinish(mWorking);
    return CompletedEvent(mWorking);
}

EventPtr OpenCLCommandQueue::WrapPlatformEvent(void* inNativeEvent)
{
    // No reference is added here: the native event is handed over just like one this class
    // enqueued itself.
    return TakeEvent(static_cast<cl_event>(inNativeEvent), mWorking);
}

void OpenCLCommandQueue::WaitForEvent(EventPtr const& inEvent)
{
    KR_ASSERT(inEvent, "WaitForEvent needs an event");
    if (!inEvent || inEvent->IsComplete())
        return;
    Event* event = inEvent.get();
    // A future stands for another event, and the native handle is taken from that inner one. If
    // there is no inner event the cast below yields null, and the host waits on the future itself.
    if (auto* const future = dynamic_cast<FutureEvent*>(event))
        event = future->mInner.get();
    if (!dynamic_cast<OpenCLEvent*>(event)) {
        // No cl_event to wait for on the GPU: the host waits instead, which orders later work just as well.
        KR_ASSERT(false, "WaitForEvent of an event of another framework");
        inEvent->Wait();
        return;
    }
    auto nativeEvent = static_cast<cl_event>(event->GetPlatformHandle());
    cl_command_queue queue = nullptr;
    CL().clGetEventInfo(nativeEvent, CL_EVENT_COMMAND_QUEUE, sizeof(queue), &queue, nullptr);
    // The queues are created in order, so work on the same queue already runs after this event. A
    // user event has no queue, gives null here and goes on to the barrier.
    if (queue == mWorking)
        return;
    // clEnqueueWaitForEvents is a last resort: some runtimes end the process in it.
    if (CL().clEnqueueBarrierWithWaitList)
        CL().clEnqueueBarrierWithWaitList(mWorking, 1, &nativeEvent, nullptr);
    else
        CL().clEnqueueWaitForEvents(mWorking, 1, &nativeEvent);
}

void OpenCLCommandQueue::Flush() { CL().clFlush(mWorking); }

ComputeCommandPtr OpenCLCommandQueue::GetComputeCommand(void* inKernel, u64)
{
    return boost::make_shared<OpenCLComputeCommand>(static_cast<KernelObject*>(inKernel));
}

i32 OpenCLCommandQueue::LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                                     EventPtr* outEvent)
{
    auto* const kernel = static_cast<KernelObject*>(inKernel);
    // OpenCL wants work items, not groups: 10 groups of 64 give 640. The product is formed in 64
    // bits so that large launches do not overflow an i32.
    size_t const global[2] = {static_cast<size_t>(i64{inGroupsX} * i64{inLocalX}),
                              static_cast<size_t>(i64{inGroupsY} * i64{inLocalY})};
    size_t const local[2] = {static_cast<size_t>(inLocalX), static_cast<size_t>(inLocalY)};
    // A 1 by 1 group counts as no preference, and a null local size lets the runtime pick one.
    bool const runtimeChoosesLocal = inLocalX == 1 && inLocalY == 1;
    // Taken once before the launch, so that the request for an event and the timing below go by
    // the same list even if an aggregator is added meanwhile.
    boost::shared_ptr<AggregatorList const> const snapshot = mAggregators.Snapshot();
    bool const wantEvent = outEvent != nullptr || !snapshot->empty();
    cl_event event = nullptr;
    cl_int result =
        CL().clEnqueueNDRangeKernel(mWorking, static_cast<cl_kernel>(kernel->mKernel), 2, nullptr, global,
                                    runtimeChoosesLocal ? nullptr : local, 0, nullptr, wantEvent ? &event : nullptr);
    // Nothing was enqueued, so outEvent is left as it was and no timing is registered.
    if (result != CL_SUCCESS) {
        KR_TRACE("OpenCLCommandQueue", 6,
                 "LaunchKernel - clEnqueueNDRangeKernel failed with result = " << result << TraceEndl);
        return MapOpenCLResult(result);
    }
    // Comes before RegisterTiming, which then adds a reference of its own while this one keeps the
    // event alive.
    if (outEvent)
        *outEvent = TakeEvent(event, mWorking);
    // The kernel is enqueued either way: a callback the runtime refuses only loses its time.
    if (!snapshot->empty())
        RegisterTiming(event, outEvent != nullptr, snapshot, *kernel);
    // Makes each launch synchronous; an error from the wait becomes the result of the launch.
    if (mForceSync)
        result = CL().clFinish(mWorking);
    return MapOpenCLResult(result);
}

i32 OpenCLCommandQueue::AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    mAggregators.Add(inAggregator);
    return kResult_Success;
}

void OpenCLCommandQueue::RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    // Launches already enqueued hold their own snapshot, so a removed aggregator can still receive
    // their times.
    mAggregators.Remove(inAggregator);
}

} // namespace KR
