#include "Objects.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>

using namespace WindowsStandIn;

namespace {

struct Event {
    bool mManualReset = false;
    bool mSet = false; // guarded by Events::mMutex
};

// The events of the process. A waiter holds its event, so closing the handle does not end the wait.
struct Events {
    std::mutex mMutex; // guards every member and every event's state
    std::condition_variable mChanged;
    std::map<HANDLE, std::shared_ptr<Event>> mEvents;
};

// Never destroyed: a driver's thread may set an event while the process exits.
Events& GetEvents()
{
    static Events* sEvents = new Events;
    return *sEvents;
}

// At process exit, every event whose handle is still open is named on stderr.
struct LeakReport {
    ~LeakReport()
    {
        Events& events = GetEvents();
        std::lock_guard<std::mutex> lock(events.mMutex);
        for (auto const& [handle, event] : events.mEvents)
            std::fprintf(stderr, "[windows] leak: event %s still alive at exit\n", HandleText(handle).c_str());
    }
};

LeakReport sLeakReport;

// The live event of the handle, or null after the thread's last error is set. Under the lock.
std::shared_ptr<Event> Find(Events& inEvents, char const* inFunction, HANDLE inHandle)
{
    auto const found = inEvents.mEvents.find(inHandle);
    if (found != inEvents.mEvents.end())
        return found->second;
    ReportMisuse(inFunction, "the handle " + HandleText(inHandle) + " is no live event", ERROR_INVALID_HANDLE);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

} // namespace

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                           LPCWSTR lpName)
{
    if (lpEventAttributes || lpName)
        return Fail<HANDLE>(nullptr, __func__, ERROR_INVALID_PARAMETER,
                            "only unnamed events with the default security are supported");
    HANDLE handle = nullptr;
    {
        Objects& objects = GetObjects();
        std::lock_guard<std::mutex> lock(objects.mMutex);
        handle = objects.NewHandle<HANDLE>();
    }
    auto event = std::make_shared<Event>();
    event->mManualReset = bManualReset != FALSE;
    event->mSet = bInitialState != FALSE;
    Events& events = GetEvents();
    std::lock_guard<std::mutex> lock(events.mMutex);
    events.mEvents[handle] = std::move(event);
    return handle;
}

BOOL WINAPI SetEvent(HANDLE hEvent)
{
    Events& events = GetEvents();
    {
        std::lock_guard<std::mutex> lock(events.mMutex);
        std::shared_ptr<Event> const event = Find(events, __func__, hEvent);
        if (!event)
            return FALSE;
        event->mSet = true;
    }
    events.mChanged.notify_all();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE hEvent)
{
    Events& events = GetEvents();
    std::lock_guard<std::mutex> lock(events.mMutex);
    std::shared_ptr<Event> const event = Find(events, __func__, hEvent);
    if (!event)
        return FALSE;
    event->mSet = false;
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    Events& events = GetEvents();
    std::unique_lock<std::mutex> lock(events.mMutex);
    std::shared_ptr<Event> const event = Find(events, __func__, hHandle);
    if (!event)
        return WAIT_FAILED;
    auto const isSet = [&] { return event->mSet; };
    if (dwMilliseconds == INFINITE)
        events.mChanged.wait(lock, isSet);
    else if (!events.mChanged.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), isSet))
        return WAIT_TIMEOUT;
    if (!event->mManualReset)
        event->mSet = false;
    return WAIT_OBJECT_0;
}

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    Events& events = GetEvents();
    std::lock_guard<std::mutex> lock(events.mMutex);
    if (!Find(events, __func__, hObject))
        return FALSE;
    events.mEvents.erase(hObject);
    return TRUE;
}
