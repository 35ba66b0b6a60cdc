#pragma once
// A device's exclusive access, reservation and executor.
//
// The exclusive access is a count and an owner under mExclusiveMutex; waiters sleep on
// mExclusiveCondition and enter in the order they began to wait (mWaiting holds their tickets). The constructing thread
// holds the access (count 1) and the reservation (exclusively) until the device's initialisation releases them.
//
// The reservation is a reader-writer lock kept under the same mutex: shared holds, one exclusive hold, and a
// waiting exclusive holder keeps new shared holds out. Once the handler is terminated, the thread that holds
// the access keeps it, and every other wait for the access or the reservation returns without it: the
// device is gone and no one will ever release them.

#include <Korrin/Types.h>

#include <qelcore/Threads.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <deque>

namespace KR {

class DeviceThreadHandler {
public:
    DeviceThreadHandler();
    ~DeviceThreadHandler();
    DeviceThreadHandler(DeviceThreadHandler const&) = delete;
    DeviceThreadHandler& operator=(DeviceThreadHandler const&) = delete;

    // False, without the access, once the handler is terminated and the calling thread does not hold it.
    bool AcquireExclusive();
    // False, without the access, once the handler is closing.
    bool AcquireExclusiveUnlessClosing();
    // A release by a thread that does not hold the access lowers the owner's count, but not once the handler
    // is terminated: the thread was refused the access, so has nothing to give back.
    void ReleaseExclusive();
    bool CurrentThreadHasExclusive();
    // While closing, tasks that acquire through AcquireExclusiveUnlessClosing give up.
    void SetClosing(bool inClosing);

    // Without the hold once the handler is terminated; a release does nothing then.
    void AcquireReservation(bool inExclusive);
    void ReleaseReservation(bool inExclusive);
    // Wakes every waiter, which returns without the access or the reservation, and refuses them from now on.
    void Terminate();

    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> GetExecutor(u32 inIndexInFramework);
    void SetExecutor(boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> const& inExecutor);
    // Stops the executor, when there is one, under the executor mutex; the pointer stays.
    void StopExecutor();

private:
    bool Acquire(bool inUnlessClosing);

    boost::mutex mExclusiveMutex;
    boost::condition_variable mExclusiveCondition;
    u32 mExclusiveCount = 1;
    u32 mExclusiveOwner;
    u64 mNextTicket = 0;
    std::deque<u64> mWaiting;
    bool mClosing = false;
    bool mTerminated = false;
    // The reservation, under mExclusiveMutex.
    struct Reservation {
        boost::condition_variable mCondition;
        u32 mShared = 0;           // shared holds
        bool mExclusive = true;    // the exclusive hold, the constructing thread's at first
        u32 mExclusiveWaiters = 0; // threads waiting for the exclusive hold
    } mReservation;
    boost::mutex mExecutorMutex;
    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> mExecutor;
};

} // namespace KR
