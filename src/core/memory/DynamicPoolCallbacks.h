#pragma once
// DynamicPool: purge callbacks and usage reporters. Included by DynamicPool.h only.
//
// Callbacks run outside mMutex and may re-enter the pool, even add or remove callbacks: every walk
// finds the next id anew at each step.

namespace KR {

template <class P, class C>
int DynamicPool<P, C>::AddPurgeCallback(PurgeCallback inCallback)
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::AddPurgeCallback");
    int const id = ++mPurgeCallbackCounter;
    mPurgeCallbacks[id] = std::move(inCallback);
    return id;
}

template <class P, class C>
void DynamicPool<P, C>::RemovePurgeCallback(int inId, bool inPurgeFirst)
{
    PurgeCallback callback;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::RemovePurgeCallback");
        auto const found = mPurgeCallbacks.find(inId);
        if (found == mPurgeCallbacks.end())
            return;
        callback = found->second;
    }
    if (inPurgeFirst)
        callback(kAllBytes);
    qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::RemovePurgeCallback");
    mPurgeCallbacks.erase(inId);
}

template <class P, class C>
int DynamicPool<P, C>::AddUsageReporter(UsageReporter inReporter)
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::AddUsageReporter");
    int const id = ++mUsageReporterCounter;
    mUsageReporters[id] = std::move(inReporter);
    return id;
}

template <class P, class C>
void DynamicPool<P, C>::RemoveUsageReporter(int inId)
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::RemoveUsageReporter");
    mUsageReporters.erase(inId);
}

template <class P, class C>
u64 DynamicPool<P, C>::GetReportedUsage()
{
    u64 usage = 0;
    int last = std::numeric_limits<int>::min();
    for (;;) {
        UsageReporter reporter;
        {
            qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::GetReportedUsage");
            auto const next = mUsageReporters.upper_bound(last);
            if (next == mUsageReporters.end())
                return usage;
            last = next->first;
            reporter = next->second;
        }
        usage += reporter();
    }
}

} // namespace KR
