#pragma once
// The pooling engine behind every memory manager. It remembers every block it created, takes released
// blocks back into a free pool, hands them out again for requests they fit, gives memory back in a
// fixed victim order when it crosses its limits or is asked to, and defers every release so that any
// thread may release a block without touching the tables.
//
// Limits: above the soft limit a busy pooled block is reused after the policy's wait instead of
// creating a new block, and trimming starts; trimming and the allocation path free down to the hard
// limit, above which a reused block may waste less; no block is created beyond the absolute limit.
//
// Locking: mMutex guards only mPendingReleases, the callback and reporter maps and their counters, and
// is never held across a call to the policy or to a callback. Everything else is changed without a
// lock by Allocate, Trim, Purge, ProcessPendingReleases and the statistics; callers serialise those on
// one pool (the device's exclusive access).

#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryManager.h>

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "core/memory/BasePoolManager.h"

#include <qelcore/Allocator.h>
#include <qelcore/Threads.h>

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace KR {

template <class PoolManager, class Compare = std::less<AllocationKey>>
class DynamicPool : public PoolManager, private boost::noncopyable {
public:
    // A created block and whether it lies in the free pool. A block not pooled is in use or pending,
    // and only such a block is taken back by ProcessPendingReleases, so a second release is dropped.
    struct CreatedBlock {
        AllocationKey mKey;
        bool mPooled = false;
    };

    template <class T>
    using Recycled = qelcore::allocator::STLAllocator<T>;
    using FreeBlocks =
        std::multimap<AllocationKey, PooledBlock, Compare, Recycled<std::pair<AllocationKey const, PooledBlock>>>;
    using FreeIterator = typename FreeBlocks::iterator;
    using CreatedBlocks =
        std::map<void*, CreatedBlock, std::less<void*>, Recycled<std::pair<void* const, CreatedBlock>>>;
    using PurgeCallback = boost::function<u64(u64)>;
    using UsageReporter = boost::function<u64()>;
    using PurgeCallbacks = std::map<int, PurgeCallback, std::less<int>, Recycled<std::pair<int const, PurgeCallback>>>;
    using UsageReporters = std::map<int, UsageReporter, std::less<int>, Recycled<std::pair<int const, UsageReporter>>>;
    using PendingReleases = std::vector<PooledBlock, Recycled<PooledBlock>>;

    PooledBlock& Allocate(PooledBlock& outBlock, AllocationKey const& inKey, u64* outSize);
    // A pooled block that fits, else a new one. ioBytes: the request in, the handed-out size out.
    PooledBlock& TryAllocate(PooledBlock& outBlock, AllocationKey const& inKey, u64& ioBytes);
    // A new block from the policy, within the absolute limit. ioBytes: the request in, the created size out.
    PooledBlock& AllocateNew(PooledBlock& outBlock, AllocationKey const& inKey, u64& ioBytes);
    // Purge callbacks first, then pooled blocks, until inBytes are freed; kAllBytes frees everything.
    u64 Purge(u64 inBytes);
    void Trim() { TrimFor(0); }
    void ProcessPendingReleases();
    // Traces the size of every created block under "CreatedData".
    void TraceCreatedData();
    // Safe from any thread: the block joins the pending releases.
    void ReleaseBlock(void* inData, EventPtr inReleaseEvent);

    int AddPurgeCallback(PurgeCallback inCallback);
    void RemovePurgeCallback(int inId, bool inPurgeFirst);
    int AddUsageReporter(UsageReporter inReporter);
    void RemoveUsageReporter(int inId);
    u64 GetReportedUsage();

    // The pool's state is open to the checks of its accounting; only mPartnerPurge is for users to set.
    u64 mBytesHeld = 0;  // created and not freed, in use or pooled
    u64 mBytesInUse = 0; // handed out and not yet taken back
    u64 mHardLimit = 0;
    u64 mSoftLimit = 0;
    u64 mAbsoluteLimit = kAllBytes;
    FreeBlocks mFreeBlocks;
    CreatedBlocks mCreatedBlocks;
    u64 mTrimCursor = 0;     // bytes around which victims are chosen
    u64 mLargestRequest = 0; // largest size handed out since the memory manager's last Trim
    int mPurgeCallbackCounter = 0;
    PurgeCallbacks mPurgeCallbacks;
    int mUsageReporterCounter = 0;
    UsageReporters mUsageReporters;
    qelcore::threads::RecursiveMutex mMutex;
    // Asked, as a last resort, to free bytes held elsewhere; returns the bytes freed.
    std::function<u64(u64)> mPartnerPurge = [](u64) { return u64{0}; };
    PendingReleases mPendingReleases;
    bool mDisableMemoryPooling; // read for the record; pooling does not depend on it

protected:
    DynamicPool() : mDisableMemoryPooling(ReadConfigBool("KR.DisableMemoryPooling", true)) {}
    ~DynamicPool() { Purge(kAllBytes); }

private:
    u64 HeldWith(u64 inBytes) const { return inBytes > kAllBytes - mBytesHeld ? kAllBytes : mBytesHeld + inBytes; }
    FreeIterator FindCandidate(AllocationKey const& inKey, u64 inBytes);
    bool FitsRequest(FreeIterator inCandidate, u64 inBytes) const;
    void TrimFor(u64 inBytes);
    FreeIterator ChooseVictim(bool inAllowSmallest);
    u64 FreeVictim(FreeIterator inVictim);
};

} // namespace KR

#include "core/memory/DynamicPoolAllocation.h"
#include "core/memory/DynamicPoolCallbacks.h"
