/*
 * Wraps a cl_event so that callers can poll it, block on it or time it against a later one.
 * IsComplete and Wait share an atomic flag that, once set, spares further calls to the runtime.
 * GetElapsedTime waits for the later event itself before reading both end times.
 */
#include "opencl/OpenCLEvent.h"

#include "core/config/Trace.h"

namespace KR {

OpenCLEvent::~OpenCLEvent()
{
    if (mEvent)
        CL().clReleaseEvent(mEvent);
}

bool OpenCLEvent::IsComplete()
{
    if (mCompleted.load(std::memory_order_acquire))
        return true;
    // Starts as a status other than complete, and the result code is checked as well, so a failed
    // query reads as not finished.
    cl_int status = CL_QUEUED;
    cl_int const result =
        CL().clGetEventInfo(mEvent, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
    if (result != CL_SUCCESS || status != CL_COMPLETE)
        return false;
    mCompleted.store(true, std::memory_order_release);
    return true;
}

void OpenCLEvent::Wait()
{
    if (IsComplete())
        return;
    CL().clWaitForEvents(1, &mEvent);
    mCompleted.store(true, std::memory_order_release);
}

float OpenCLEvent::GetElapsedTime(EventPtr const& inLater)
{
    auto* const later = dynamic_cast<OpenCLEvent*>(inLater.get());
    KR_ASSERT(later != nullptr, "GetElapsedTime needs a later OpenCL event");
    if (!later)
        return 0.0f;
    later->Wait();
    cl_ulong thisEnd = 0;
    cl_ulong laterEnd = 0;
    CL().clGetEventProfilingInfo(mEvent, CL_PROFILING_COMMAND_END, sizeof(thisEnd), &thisEnd, nullptr);
    CL().clGetEventProfilingInfo(later->mEvent, CL_PROFILING_COMMAND_END, sizeof(laterEnd), &laterEnd, nullptr);
    // The profiling counters are in nanoseconds: a difference of 2500000 becomes 2.5 milliseconds.
    return static_cast<float>(static_cast<u64>(laterEnd - thisEnd)) * 0.000001f;
}

EventPtr MakeOpenCLEvent(cl_event inEvent) { return EventPtr(new OpenCLEvent(inEvent)); }

} // namespace KR
