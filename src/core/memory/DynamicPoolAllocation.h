#pragma once
// DynamicPool: allocation, reuse, victims and the pending releases. Included by DynamicPool.h only.

namespace KR {

template <class P, class C>
PooledBlock& DynamicPool<P, C>::Allocate(PooledBlock& outBlock, AllocationKey const& inKey, u64* outSize)
{
    ProcessPendingReleases();
    u64 bytes = inKey.GetByteSize();
    TryAllocate(outBlock, inKey, bytes);
    while (!outBlock.mData && Purge(bytes) != 0)
        AllocateNew(outBlock, inKey, bytes);
    while (!outBlock.mData && mPartnerPurge(bytes) != 0)
        AllocateNew(outBlock, inKey, bytes);
    if (!outBlock.mData)
        return outBlock;
    mLargestRequest = std::max(mLargestRequest, bytes);
    mBytesInUse += bytes;
    if (outSize)
        *outSize = bytes;
    return outBlock;
}

template <class P, class C>
PooledBlock& DynamicPool<P, C>::TryAllocate(PooledBlock& outBlock, AllocationKey const& inKey, u64& ioBytes)
{
    outBlock = PooledBlock{};
    FreeIterator candidate = FindCandidate(inKey, ioBytes);
    if (candidate != mFreeBlocks.end() && FitsRequest(candidate, ioBytes)) {
        ioBytes = candidate->first.GetByteSize();
        outBlock = candidate->second;
        mCreatedBlocks[outBlock.mData].mPooled = false;
        mFreeBlocks.erase(candidate);
        Trim();
        return outBlock;
    }
    TrimFor(ioBytes);
    return AllocateNew(outBlock, inKey, ioBytes);
}

// The first idle compatible block at or above the request. When every block passed is compatible and
// busy, the first of them after the policy's wait, but only above the soft limit.
template <class P, class C>
auto DynamicPool<P, C>::FindCandidate(AllocationKey const& inKey, u64 inBytes) -> FreeIterator
{
    FreeIterator firstBusy = mFreeBlocks.end();
    for (FreeIterator block = mFreeBlocks.lower_bound(inKey); block != mFreeBlocks.end(); ++block) {
        if (!this->IsCompatible(inKey, block->first))
            return mFreeBlocks.end();
        // The host rule compares flags only, and image keys sort before linear ones: never hand out less.
        if (block->first.GetByteSize() < inBytes)
            continue;
        EventPtr const& event = block->second.mReleaseEvent;
        if (!event || event->IsComplete())
            return block;
        if (firstBusy == mFreeBlocks.end())
            firstBusy = block;
    }
    if (firstBusy == mFreeBlocks.end() || HeldWith(inBytes) <= mSoftLimit)
        return mFreeBlocks.end();
    this->WaitBeforeReuse(firstBusy->second);
    return firstBusy;
}

// A reused block may be at most 3 times the request, 1.5 times above the hard limit.
template <class P, class C>
bool DynamicPool<P, C>::FitsRequest(FreeIterator inCandidate, u64 inBytes) const
{
    double const factor = mBytesHeld > mHardLimit ? 1.5 : 3.0;
    return static_cast<double>(inCandidate->first.GetByteSize()) <= static_cast<double>(inBytes) * factor;
}

template <class P, class C>
PooledBlock& DynamicPool<P, C>::AllocateNew(PooledBlock& outBlock, AllocationKey const& inKey, u64& ioBytes)
{
    // A sum past 64 bits exceeds every limit, the default of all bytes too.
    if (ioBytes > kAllBytes - mBytesHeld || mBytesHeld + ioBytes > mAbsoluteLimit)
        return outBlock;
    u64 created = ioBytes; // a refusing policy need not leave it alone
    this->AllocateBlock(outBlock, inKey, &created);
    if (!outBlock.mData)
        return outBlock;
    mCreatedBlocks[outBlock.mData] = CreatedBlock{inKey, false};
    mBytesHeld += created;
    ioBytes = created;
    return outBlock;
}

// Frees victims while mBytesHeld + inBytes lies above the soft limit, down to the hard limit; between
// the two limits at most one. The smallest block may go only at or above the hard limit.
template <class P, class C>
void DynamicPool<P, C>::TrimFor(u64 inBytes)
{
    if (HeldWith(inBytes) <= mSoftLimit || mFreeBlocks.empty())
        return;
    do {
        FreeIterator const victim = ChooseVictim(HeldWith(inBytes) >= mHardLimit);
        if (victim == mFreeBlocks.end())
            return;
        FreeVictim(victim);
    } while (HeldWith(inBytes) > mHardLimit && !mFreeBlocks.empty());
}

// The block after the first one above the cursor; else, when allowed, the smallest block.
template <class P, class C>
auto DynamicPool<P, C>::ChooseVictim(bool inAllowSmallest) -> FreeIterator
{
    AllocationKey const cursor{mTrimCursor, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, 0};
    FreeIterator const above = mFreeBlocks.upper_bound(cursor);
    if (above != mFreeBlocks.end() && std::next(above) != mFreeBlocks.end())
        return std::next(above);
    return inAllowSmallest ? mFreeBlocks.begin() : mFreeBlocks.end();
}

template <class P, class C>
u64 DynamicPool<P, C>::FreeVictim(FreeIterator inVictim)
{
    AllocationKey const key = inVictim->first;
    u64 const size = key.GetByteSize();
    this->FreeBlock(inVictim->second, key);
    mCreatedBlocks.erase(inVictim->second.mData);
    mBytesHeld -= std::min(size, mBytesHeld);
    mFreeBlocks.erase(inVictim);
    return size;
}

template <class P, class C>
u64 DynamicPool<P, C>::Purge(u64 inBytes)
{
    u64 freed = 0;
    u64 remaining = inBytes;
    int last = std::numeric_limits<int>::min();
    while (remaining != 0) {
        PurgeCallback callback;
        {
            qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::Purge");
            auto const next = mPurgeCallbacks.upper_bound(last);
            if (next == mPurgeCallbacks.end())
                break;
            last = next->first;
            callback = next->second;
        }
        u64 const result = callback(remaining);
        freed += result;
        remaining -= std::min(remaining, result);
    }
    ProcessPendingReleases();
    while (freed < inBytes && !mFreeBlocks.empty())
        freed += FreeVictim(ChooseVictim(true));
    return freed;
}

template <class P, class C>
void DynamicPool<P, C>::ProcessPendingReleases()
{
    PendingReleases pending;
    {
        qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::ProcessPendingReleases");
        pending.swap(mPendingReleases);
    }
    for (PooledBlock& entry : pending) {
        auto const created = mCreatedBlocks.find(entry.mData);
        // Null, foreign, freed, or released twice.
        if (created == mCreatedBlocks.end() || created->second.mPooled)
            continue;
        created->second.mPooled = true;
        mBytesInUse -= std::min(created->second.mKey.GetByteSize(), mBytesInUse);
        mFreeBlocks.emplace(created->second.mKey, std::move(entry));
    }
}

template <class P, class C>
void DynamicPool<P, C>::ReleaseBlock(void* inData, EventPtr inReleaseEvent)
{
    if (auto* future = dynamic_cast<FutureEvent*>(inReleaseEvent.get()))
        inReleaseEvent = future->mInner;
    if (!inData && !inReleaseEvent)
        return;
    qelcore::threads::RecursiveMutex::ScopedLock lock(mMutex, "DynamicPool::ReleaseBlock");
    mPendingReleases.push_back(PooledBlock{inData, std::move(inReleaseEvent)});
}

template <class P, class C>
void DynamicPool<P, C>::TraceCreatedData()
{
    for (auto const& [address, created] : mCreatedBlocks)
        KR_TRACE("CreatedData", 0, created.mKey.GetByteSize() << TraceEndl);
}

} // namespace KR
