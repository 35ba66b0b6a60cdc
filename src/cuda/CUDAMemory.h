#pragma once
// The CUDA policies of the device's two memory managers.
//
// A device block's data is its CUdeviceptr for a linear key and its CUarray for an image key; a host block
// is page-locked memory of the key's byte size, whatever the key describes. Every block lives in the
// context that was current when it was made, and dies with it: when a device is initialised again with a
// new context, DiscardBlocksOfEarlierContext makes the surviving pools forget the old blocks, so that none
// is handed out again or freed in the new context.

#include <Korrin/CommandQueue.h>

#include "core/memory/BasePoolManager.h"
#include "core/memory/DynamicPool.h"
#include "cuda/CUDADriverApi.h"

#include <qelmediatypes/PixelFormat.h>

#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace KR {

// The array format and channel count of a pooled image of inFormat; false for a format no array holds.
bool GetCUDAPoolArrayFormat(qelmediatypes::PixelFormat inFormat, CUarray_format& outFormat, unsigned& outChannels);

// What both policies share: the addresses still held by users of a destroyed context, which a new
// allocation must not take while they may yet be released.
class CUDAContextBlocks {
public:
    void Discard(void* inData) { mDiscarded.insert(inData); }

protected:
    CUDAContextBlocks() = default;
    ~CUDAContextBlocks() = default;

    // Held by a destroyed context's users; a release of one is dropped, as of a block the pool never made.
    std::set<void*> mDiscarded;
    // Allocations of the current context whose address is such a discarded one: never handed out, freed
    // with the pool.
    std::vector<std::pair<void*, AllocationKey>> mSetAside;
};

class CUDADeviceMemoryPoolManager : public BaseDevicePoolManager, public CUDAContextBlocks {
public:
    // The queue that orders the reuse of a busy block after its release event; held weakly.
    void SetCommandQueue(boost::weak_ptr<CommandQueue> inQueue) { mCommandQueue = std::move(inQueue); }

    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    // The queue waits on the GPU; the calling thread waits only when the queue is gone.
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

protected:
    CUDADeviceMemoryPoolManager() = default;
    ~CUDADeviceMemoryPoolManager();

private:
    void* AllocateNative(AllocationKey const& inKey);

    boost::weak_ptr<CommandQueue> mCommandQueue;
};

class CUDAHostMemoryPoolManager : public BasePoolManager, public CUDAContextBlocks {
public:
    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    bool IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled) override
    {
        return IsHostCompatible(inWanted, inPooled);
    }
    // Blocks the calling thread until the block's release event has completed.
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

protected:
    CUDAHostMemoryPoolManager() = default;
    ~CUDAHostMemoryPoolManager();
};

// Forgets every block the pool holds: pooled ones are not freed (their memory went with the old context),
// and the addresses still in use stay discarded. Runs under the device's exclusive access.
template <class Policy>
void DiscardBlocksOfEarlierContext(DynamicPool<Policy>& ioPool)
{
    ioPool.ProcessPendingReleases();
    for (auto const& [data, block] : ioPool.mCreatedBlocks) {
        u64 const bytes = block.mKey.GetByteSize();
        ioPool.mBytesHeld -= std::min(bytes, ioPool.mBytesHeld);
        if (!block.mPooled) {
            ioPool.mBytesInUse -= std::min(bytes, ioPool.mBytesInUse);
            ioPool.Discard(data);
        }
    }
    ioPool.mCreatedBlocks.clear();
    ioPool.mFreeBlocks.clear();
}

} // namespace KR
