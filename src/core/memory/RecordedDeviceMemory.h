#pragma once
// A scoped block of the device's device pool. It goes back to the pool behind its release event, so that
// queued work that uses it finishes first; with no event it goes back at once.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/Types.h>

namespace KR {

class ScopedRecordedDeviceMemory {
public:
    ScopedRecordedDeviceMemory(DevicePtr inDevice, u64 inSize, u32 inFlags);
    ~ScopedRecordedDeviceMemory();
    ScopedRecordedDeviceMemory(ScopedRecordedDeviceMemory const&) = delete;
    ScopedRecordedDeviceMemory& operator=(ScopedRecordedDeviceMemory const&) = delete;

    // The block, null when the pool refused it.
    void* Data() const { return mDeviceMemory; }
    // The block goes back with inEvent.
    void Record(EventPtr const& inEvent) { mReleaseEvent = inEvent; }

    DevicePtr mDevice;
    EventPtr mReleaseEvent;
    void* mDeviceMemory = nullptr;
};

} // namespace KR
