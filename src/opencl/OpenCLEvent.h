#pragma once
// The completion event of queued OpenCL work.

#include <Korrin/CommandQueue.h>

#include "opencl/OpenCLApi.h"

#include <qelcore/Allocator.h>

#include <atomic>

namespace KR {

// Owns one reference to its cl_event. Completion is asked of the runtime until it is seen once.
class OpenCLEvent : public qelcore::allocator::Allocated<OpenCLEvent>, public Event {
public:
    explicit OpenCLEvent(cl_event inEvent) : mEvent(inEvent) {}
    ~OpenCLEvent() override;
    OpenCLEvent(OpenCLEvent const&) = delete;
    OpenCLEvent& operator=(OpenCLEvent const&) = delete;

    // An event whose status is an error code never counts as complete.
    bool IsComplete() override;
    // Milliseconds from the end of this event's command to the end of inLater's, which is waited for; 0
    // without profiling. inLater must be an OpenCLEvent (otherwise: assertion, 0).
    float GetElapsedTime(EventPtr const& inLater) override;
    void Wait() override;
    void* GetPlatformHandle() override { return mEvent; }

private:
    std::atomic<bool> mCompleted{false};
    cl_event mEvent;
};

// Wraps an event that the caller owns a reference to; throws std::bad_alloc when it cannot.
EventPtr MakeOpenCLEvent(cl_event inEvent);

} // namespace KR
