#include "core/device/DeviceThreadHandler.h"

#include "core/config/Trace.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace KR {

using qelcore::threads::GetCurrentThreadID;

DeviceThreadHandler::DeviceThreadHandler() : mExclusiveOwner(GetCurrentThreadID()) {}

DeviceThreadHandler::~DeviceThreadHandler() = default;

bool DeviceThreadHandler::AcquireExclusive() { return Acquire(false); }

bool DeviceThreadHandler::AcquireExclusiveUnlessClosing() { return Acquire(true); }

// The owner enters again at once. Others take a ticket and enter in ticket order: a thread that releases
// and acquires again in a loop goes behind those already waiting, the executor's tasks among them.
bool DeviceThreadHandler::Acquire(bool inUnlessClosing)
{
    u32 const thread = GetCurrentThreadID();
    boost::unique_lock lock(mExclusiveMutex);
    if (mExclusiveCount != 0 && mExclusiveOwner == thread) {
        ++mExclusiveCount;
        return true;
    }
    auto const givesUp = [&] { return mTerminated || (inUnlessClosing && mClosing); };
    if (mTerminated)
        return false;
    u64 const ticket = mNextTicket++;
    mWaiting.push_back(ticket);
    mExclusiveCondition.wait(lock, [&] { return givesUp() || (mExclusiveCount == 0 && mWaiting.front() == ticket); });
    mWaiting.erase(std::find(mWaiting.begin(), mWaiting.end(), ticket));
    if (givesUp()) {
        // Gave up: the next in line may be free to enter.
        mExclusiveCondition.notify_all();
        return false;
    }
    mExclusiveCount = 1;
    mExclusiveOwner = thread;
    return true;
}

void DeviceThreadHandler::ReleaseExclusive()
{
    boost::unique_lock lock(mExclusiveMutex);
    if (mTerminated && (mExclusiveCount == 0 || mExclusiveOwner != GetCurrentThreadID()))
        return;
    KR_ASSERT(mExclusiveCount != 0, "ReleaseExclusiveAccess without AcquireExclusiveAccess\r\n");
    if (mExclusiveCount == 0)
        return;
    if (--mExclusiveCount == 0) {
        mExclusiveOwner = 0;
        // Only the first in line may enter, and a condition cannot wake that one alone.
        if (!mWaiting.empty())
            mExclusiveCondition.notify_all();
    }
}

bool DeviceThreadHandler::CurrentThreadHasExclusive()
{
    boost::unique_lock lock(mExclusiveMutex);
    return mExclusiveCount != 0 && mExclusiveOwner == GetCurrentThreadID();
}

void DeviceThreadHandler::SetClosing(bool inClosing)
{
    boost::unique_lock lock(mExclusiveMutex);
    mClosing = inClosing;
    // Every waiter re-checks: those that give up when closing must all see it.
    mExclusiveCondition.notify_all();
}

// A waiting exclusive hold keeps new shared holds out, so that host threads that take the reservation
// shared one after another cannot keep a shutdown waiting.
void DeviceThreadHandler::AcquireReservation(bool inExclusive)
{
    boost::unique_lock lock(mExclusiveMutex);
    if (inExclusive) {
        ++mReservation.mExclusiveWaiters;
        mReservation.mCondition.wait(
            lock, [&] { return mTerminated || (!mReservation.mExclusive && mReservation.mShared == 0); });
        --mReservation.mExclusiveWaiters;
        if (!mTerminated)
            mReservation.mExclusive = true;
    } else {
        mReservation.mCondition.wait(
            lock, [&] { return mTerminated || (!mReservation.mExclusive && mReservation.mExclusiveWaiters == 0); });
        if (!mTerminated)
            ++mReservation.mShared;
    }
}

void DeviceThreadHandler::ReleaseReservation(bool inExclusive)
{
    boost::unique_lock lock(mExclusiveMutex);
    if (mTerminated)
        return;
    if (inExclusive) {
        KR_ASSERT(mReservation.mExclusive, "ReleaseReservation without AcquireReservation\r\n");
        if (!mReservation.mExclusive)
            return;
        mReservation.mExclusive = false;
    } else {
        KR_ASSERT(mReservation.mShared != 0, "ReleaseReservation without AcquireReservation\r\n");
        if (mReservation.mShared == 0 || --mReservation.mShared != 0)
            return;
    }
    mReservation.mCondition.notify_all();
}

void DeviceThreadHandler::Terminate()
{
    boost::unique_lock lock(mExclusiveMutex);
    mTerminated = true;
    mExclusiveCondition.notify_all();
    mReservation.mCondition.notify_all();
}

boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> DeviceThreadHandler::GetExecutor(u32 inIndexInFramework)
{
    boost::unique_lock lock(mExecutorMutex);
    if (!mExecutor) {
        char name[32];
        std::snprintf(name, sizeof name, "GPU Executor %02u", inIndexInFramework + 1);
        // A thread the system cannot start leaves the device without one; the next call tries again.
        try {
            mExecutor = qelcore::threads::CreateAsyncThreadedExecutor(name, 1, 5, {}, {}, boost::thread_attributes());
        } catch (std::exception const& inException) {
            KR_TRACE("Korrin", 0, name << ": the executor was not made, " << inException.what() << TraceEndl);
        }
    }
    return mExecutor;
}

void DeviceThreadHandler::SetExecutor(boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> const& inExecutor)
{
    boost::unique_lock lock(mExecutorMutex);
    mExecutor = inExecutor;
}

void DeviceThreadHandler::StopExecutor()
{
    boost::unique_lock lock(mExecutorMutex);
    if (mExecutor)
        mExecutor->Stop();
}

} // namespace KR
