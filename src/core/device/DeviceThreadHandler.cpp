#include "device/DeviceThreadHandler.h"

#include "config/Trace.h"

#include <boost/thread/locks.hpp>

#include <cstdio>

namespace KR {

using qelcore::threads::GetCurrentThreadID;

DeviceThreadHandler::DeviceThreadHandler() : mExclusiveOwner(GetCurrentThreadID()) { mReservation.lock(); }

DeviceThreadHandler::~DeviceThreadHandler() = default;

void DeviceThreadHandler::AcquireExclusive()
{
    u32 const thread = GetCurrentThreadID();
    boost::unique_lock lock(mExclusiveMutex);
    ++mExclusiveWaiters;
    mExclusiveCondition.wait(lock, [&] { return mExclusiveCount == 0 || mExclusiveOwner == thread; });
    --mExclusiveWaiters;
    ++mExclusiveCount;
    mExclusiveOwner = thread;
}

bool DeviceThreadHandler::AcquireExclusiveUnlessClosing()
{
    u32 const thread = GetCurrentThreadID();
    boost::unique_lock lock(mExclusiveMutex);
    ++mExclusiveWaiters;
    mExclusiveCondition.wait(lock, [&] { return mClosing || mExclusiveCount == 0 || mExclusiveOwner == thread; });
    --mExclusiveWaiters;
    if (mClosing)
        return false;
    ++mExclusiveCount;
    mExclusiveOwner = thread;
    return true;
}

void DeviceThreadHandler::ReleaseExclusive()
{
    boost::unique_lock lock(mExclusiveMutex);
    KR_ASSERT(mExclusiveCount != 0, "ReleaseExclusiveAccess without AcquireExclusiveAccess\r\n");
    if (mExclusiveCount == 0)
        return;
    if (--mExclusiveCount == 0) {
        mExclusiveOwner = 0;
        if (mExclusiveWaiters != 0)
            mExclusiveCondition.notify_one();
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

void DeviceThreadHandler::AcquireReservation(bool inExclusive)
{
    if (inExclusive)
        mReservation.lock();
    else
        mReservation.lock_shared();
}

void DeviceThreadHandler::ReleaseReservation(bool inExclusive)
{
    if (inExclusive)
        mReservation.unlock();
    else
        mReservation.unlock_shared();
}

boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> DeviceThreadHandler::GetExecutor(u32 inIndexInFramework)
{
    boost::unique_lock lock(mExecutorMutex);
    if (!mExecutor) {
        char name[32];
        std::snprintf(name, sizeof name, "GPU Executor %02u", inIndexInFramework + 1);
        mExecutor = qelcore::threads::CreateAsyncThreadedExecutor(name, 1, 5, {}, {}, boost::thread_attributes());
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
