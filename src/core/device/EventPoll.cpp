#include <Korrin/EventPoll.h>

#include "core/config/Trace.h"
#include "core/device/ResumeEventPoll.h"

#include <qelcore/Allocator.h>

#include <atomic>
#include <list>
#include <memory>
#include <vector>

namespace KR {
namespace {

constexpr std::uint32_t kPollDelay = 5; // milliseconds

struct PendingPoll {
    EventPtr mEvent;
    boost::function<void()> mCallback;
};

struct EventPollRecord {
    std::shared_ptr<qelcore::threads::QueueOnlyOnce> mOnceQueue;
    std::list<PendingPoll, qelcore::allocator::STLAllocator<PendingPoll>> mPending;
    qelcore::threads::RecursiveMutex mMutex;
    std::atomic<bool> mBusy{false};
    u64 mTerminatedGeneration = 0; // the context generation of the device whose polling ended last
};

// Null for a device without a slot: such a device is never initialised, so it has nothing to poll.
EventPollRecord* RecordOf(Device const& inDevice)
{
    static EventPollRecord sRecords[kDeviceSlotCount];
    u32 const slot = DeviceSlotIndex(inDevice);
    return slot < kDeviceSlotCount ? &sRecords[slot] : nullptr;
}

void ServiceEventPollTask(DevicePtr const& inDevice)
{
    // During shutdown the access is held by the terminating thread, which then drops what is pending.
    if (!inDevice || !inDevice->AcquireExclusiveAccessUnlessClosing())
        return;
    struct Release {
        Device& mDevice;
        ~Release() { mDevice.ReleaseExclusiveAccess(); }
    } release{*inDevice};
    ServiceEventPoll(inDevice);
}

void Trigger(EventPollRecord& ioRecord)
{
    std::shared_ptr<qelcore::threads::QueueOnlyOnce> onceQueue;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(ioRecord.mMutex, "ServiceEventPoll");
        onceQueue = ioRecord.mOnceQueue;
    }
    if (onceQueue)
        onceQueue->Trigger();
}

} // namespace

void AddEventPoll(DevicePtr const& inDevice, EventPtr const& inEvent, boost::function<void()> const& inCallback)
{
    if (!inDevice || !inEvent || !inCallback)
        return;
    KR_ASSERT(!inDevice->Terminated(), "Adding event after device has been Terminated for framework "
                                           << GetDeviceFrameworkName(inDevice->mFramework) << "\r\n");
    if (inDevice->Terminated())
        return;
    EventPollRecord* const record = RecordOf(*inDevice);
    KR_ASSERT(record, "Event polling for a device without a slot\r\n");
    if (!record)
        return;
    bool late = false;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(record->mMutex, "AddEventPoll");
        // A shutdown ends the polling before it marks the device terminated. A registration in between
        // would never run, on the stopped executor, and its once-queue would keep the slot from the device
        // of the next initialisation.
        late = record->mTerminatedGeneration != 0 && record->mTerminatedGeneration == inDevice->mContextGeneration;
        if (!late) {
            record->mPending.push_back({inEvent, inCallback});
            // Without an executor (its thread could not be started) the entry waits for the next
            // registration, which tries again, or for a service by the host.
            if (!record->mOnceQueue)
                if (auto const executor = inDevice->GetExecutor())
                    record->mOnceQueue = qelcore::threads::QueueOnlyOnce::Create(
                        [inDevice] { ServiceEventPollTask(inDevice); }, executor, kPollDelay, 0);
        }
    }
    KR_ASSERT_AS("!inDevice->Terminated()", !late,
                 "Adding event after device has been Terminated for framework "
                     << GetDeviceFrameworkName(inDevice->mFramework) << "\r\n");
    if (!late)
        Trigger(*record);
}

void ServiceEventPoll(DevicePtr const& inDevice)
{
    // A terminated device's polls went with it, and its slot may serve a device of a later initialisation.
    EventPollRecord* const record = inDevice && !inDevice->Terminated() ? RecordOf(*inDevice) : nullptr;
    if (!record || record->mBusy.exchange(true))
        return;
    struct ClearBusy {
        std::atomic<bool>& mBusy;
        ~ClearBusy() { mBusy = false; }
    } clearBusy{record->mBusy};

    std::vector<boost::function<void()>> ready;
    bool morePending = false;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(record->mMutex, "ServiceEventPoll");
        for (auto entry = record->mPending.begin(); entry != record->mPending.end();) {
            if (entry->mEvent->IsComplete()) {
                ready.push_back(std::move(entry->mCallback));
                entry = record->mPending.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (auto& callback : ready)
        callback();
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(record->mMutex, "ServiceEventPoll");
        morePending = !record->mPending.empty();
    }
    if (morePending)
        Trigger(*record);
}

void ResumeEventPoll(Device const& inDevice)
{
    EventPollRecord* const record = RecordOf(inDevice);
    if (!record)
        return;
    bool pending = false;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(record->mMutex, "ServiceEventPoll");
        pending = !record->mPending.empty();
    }
    if (pending)
        Trigger(*record);
}

void TerminateEventPoll(DevicePtr const& inDevice)
{
    EventPollRecord* const record = inDevice ? RecordOf(*inDevice) : nullptr;
    if (!record)
        return;
    decltype(record->mPending) dropped;
    std::shared_ptr<qelcore::threads::QueueOnlyOnce> onceQueue;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(record->mMutex, "ServiceEventPoll");
        dropped.swap(record->mPending);
        onceQueue.swap(record->mOnceQueue);
        record->mTerminatedGeneration = inDevice->mContextGeneration;
    }
    // The callbacks and the once-queue's task may hold the device; they go outside the lock.
}

} // namespace KR
