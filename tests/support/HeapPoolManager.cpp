/*
 * Backs the device and host pool policies with malloc and free through two shared helpers. Each
 * policy passes itself as the counters, so every block enters mLive when allocated and leaves it
 * when freed, and the counters' destructor frees what remains.
 */
#include "support/HeapPoolManager.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdlib>

namespace KR::Testing {
namespace {

PooledBlock& AllocateOnHeap(HeapPoolCounters& ioCounters, PooledBlock& outBlock, AllocationKey const& inKey,
                            u64* outBytes)
{
    // Reset first, so that a refused or failed request returns a block without the data of an
    // earlier use. In both cases outBytes stays unwritten.
    outBlock = PooledBlock{};
    ++ioCounters.mRequests;
    if (ioCounters.mRefuse)
        return outBlock;
    u64 const bytes = inKey.GetByteSize();
    // At least one byte is requested, because malloc(0) may return null and pass for a failure;
    // outBytes still gets the key's own size, 0 included.
    outBlock.mData = std::malloc(std::max<u64>(bytes, 1));
    if (!outBlock.mData)
        return outBlock;
    ++ioCounters.mAllocations;
    ioCounters.mLive.insert(outBlock.mData);
    *outBytes = bytes;
    return outBlock;
}

void FreeOnHeap(HeapPoolCounters& ioCounters, PooledBlock const& inBlock, AllocationKey const& inKey)
{
    // The block must leave mLive, or the destructor would free it a second time.
    ioCounters.mLive.erase(inBlock.mData);
    std::free(inBlock.mData);
    ioCounters.mFreedSizes.push_back(inKey.GetByteSize());
}

} // namespace

HeapPoolCounters::~HeapPoolCounters()
{
    for (void* block : mLive)
        std::free(block);
}

PooledBlock& HeapDevicePoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes)
{
    return AllocateOnHeap(*this, outBlock, inKey, outBytes);
}

void HeapDevicePoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey)
{
    FreeOnHeap(*this, inBlock, inKey);
}

void HeapDevicePoolManager::WaitBeforeReuse(PooledBlock const&) { ++mWaits; }

PooledBlock& HeapHostPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes)
{
    return AllocateOnHeap(*this, outBlock, inKey, outBytes);
}

void HeapHostPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey)
{
    FreeOnHeap(*this, inBlock, inKey);
}

bool HeapHostPoolManager::IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled)
{
    // Applies the host rule for reusing a pooled block; the device policy inherits its rule from
    // its base class.
    return IsHostCompatible(inWanted, inPooled);
}

void HeapHostPoolManager::WaitBeforeReuse(PooledBlock const&) { ++mWaits; }

boost::shared_ptr<HeapDeviceMemoryManager> MakeHeapDeviceMemoryManager(u64 inSoftLimit, u64 inHardLimit,
                                                                       boost::weak_ptr<Device> inDevice)
{
    return boost::make_shared<HeapDeviceMemoryManager>("device", inSoftLimit, inHardLimit, std::move(inDevice));
}

boost::shared_ptr<HeapHostMemoryManager> MakeHeapHostMemoryManager(u64 inSoftLimit, u64 inHardLimit,
                                                                   boost::weak_ptr<Device> inDevice)
{
    return boost::make_shared<HeapHostMemoryManager>("host", inSoftLimit, inHardLimit, std::move(inDevice));
}

} // namespace KR::Testing
