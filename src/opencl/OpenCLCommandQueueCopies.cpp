#include "opencl/OpenCLCommandQueue.h"

#include "config/Trace.h"
#include "opencl/OpenCLEvent.h"

namespace KR {
namespace {

u64 MemSize(cl_mem inBuffer, cl_int* outError)
{
    size_t bytes = 0;
    *outError = CL().clGetMemObjectInfo(inBuffer, CL_MEM_SIZE, sizeof(bytes), &bytes, nullptr);
    return bytes;
}

cl_int SizeTest(cl_mem inSource, cl_mem inDestination, u64 inBytes)
{
    cl_int error = CL_SUCCESS;
    u64 const sourceBytes = MemSize(inSource, &error);
    if (error != CL_SUCCESS)
        return error;
    u64 const destinationBytes = MemSize(inDestination, &error);
    if (error != CL_SUCCESS)
        return error;
    return inBytes > sourceBytes || inBytes > destinationBytes ? CL_INVALID_VALUE : CL_SUCCESS;
}

cl_mem ToMem(void const* inHandle) { return static_cast<cl_mem>(const_cast<void*>(inHandle)); }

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
    CL().clFinish(mWorking);
    return CompletedEvent(mWorking);
}

EventPtr OpenCLCommandQueue::WrapPlatformEvent(void* inNativeEvent)
{
    return TakeEvent(static_cast<cl_event>(inNativeEvent), mWorking);
}

void OpenCLCommandQueue::WaitForEvent(EventPtr const& inEvent)
{
    KR_ASSERT(inEvent, "WaitForEvent needs an event");
    if (!inEvent || inEvent->IsComplete())
        return;
    Event* event = inEvent.get();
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
    if (queue == mWorking)
        return;
    // clEnqueueWaitForEvents is a last resort: some runtimes end the process in it.
    if (CL().clEnqueueBarrierWithWaitList)
        CL().clEnqueueBarrierWithWaitList(mWorking, 1, &nativeEvent, nullptr);
    else
        CL().clEnqueueWaitForEvents(mWorking, 1, &nativeEvent);
}

void OpenCLCommandQueue::Flush() { CL().clFlush(mWorking); }

i32 OpenCLCommandQueue::CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                         bool)
{
    cl_mem const source = ToMem(inSource);
    cl_mem const destination = static_cast<cl_mem>(outDestination);
    cl_event event = nullptr;
    cl_int result = SizeTest(source, destination, inBytes);
    if (result == CL_SUCCESS)
        result = CL().clEnqueueCopyBuffer(mWorking, source, destination, 0, 0, inBytes, 0, nullptr,
                                          outEvent ? &event : nullptr);
    if (result != CL_SUCCESS) {
        KR_TRACE("OpenCLCommandQueue", 6,
                 "CopyHostToDevice - clEnqueueCopyBuffer failed with result = " << result << TraceEndl);
        return MapOpenCLResult(result);
    }
    if (outEvent)
        *outEvent = TakeEvent(event, mWorking);
    return kResult_Success;
}

i32 OpenCLCommandQueue::CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                         bool inKeepInOrder)
{
    cl_mem const source = ToMem(inSource);
    cl_mem const destination = static_cast<cl_mem>(outDestination);
    cl_event marker = nullptr;
    // The download queue runs beside the working queue, after everything enqueued there so far.
    bool const download = !inKeepInOrder && outEvent && CL().clEnqueueMarker(mWorking, &marker) == CL_SUCCESS;
    cl_command_queue const queue = download ? mDownload : mWorking;
    cl_event event = nullptr;
    cl_int const result = CL().clEnqueueCopyBuffer(queue, source, destination, 0, 0, inBytes, download ? 1 : 0,
                                                   download ? &marker : nullptr, outEvent ? &event : nullptr);
    if (download) {
        CL().clReleaseEvent(marker);
        CL().clFlush(mWorking);
    }
    if (result != CL_SUCCESS) {
        KR_TRACE("OpenCLCommandQueue", 6,
                 "CopyDeviceToHost - clEnqueueCopyBuffer failed with result = " << result << TraceEndl);
        return MapOpenCLResult(result);
    }
    if (outEvent)
        *outEvent = TakeEvent(event, queue);
    return kResult_Success;
}

} // namespace KR
