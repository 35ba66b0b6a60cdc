#pragma once
// A device's exclusive access, reservation and executor.
//
// The exclusive access is a count and an owner under mExclusiveMutex; waiters sleep on
// mExclusiveCondition and enter in the order they began to wait (mWaiting holds their tickets). The constructing thread
// holds the access (count 1) and the reservation (exclusively) until the device's initialisation releases them.

#include <Korrin/Types.h>

#include <qelcore/Threads.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <deque>

namespace KR {

class DeviceThreadHandler {
public:
    DeviceThreadHandler();
    ~DeviceThreadHandler();
    DeviceThreadHandler(DeviceThreadHandler const&) = delete;
    DeviceThreadHandler& operator=(DeviceThreadHandler const&) = delete;

    void AcquireExclusive();
    // False, without the access, once the handler is closing.
    bool AcquireExclusiveUnlessClosing();
    void ReleaseExclusive();
    bool CurrentThreadHasExclusive();
    // While closing, tasks that acquire through AcquireExclusiveUnlessClosing give up.
    void SetClosing(bool inClosing);

    void AcquireReservation(bool inExclusive);
    void ReleaseReservation(bool inExclusive);

    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> GetExecutor(u32 inIndexInFramework);
    void SetExecutor(boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> const& inExecutor);
    // Stops the executor, when there is one, under the executor mutex; the pointer stays.
    void StopExecutor();

private:
    bool Acquire(bool inUnlessClosing);

    boost::mutex mExclusiveMutex;
    boost::shared_mutex mReservation;
    boost::condition_variable mExclusiveCondition;
    u32 mExclusiveCount = 1;
    u32 mExclusiveOwner;
    u64 mNextTicket = 0;
    std::deque<u64> mWaiting;
    bool mClosing = false;
    boost::mutex mExecutorMutex;
    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> mExecutor;
};

} // namespace KR
