#pragma once
// Helpers for tests of the pools: a pool filled with released blocks, and its statistics.

#include "support/FakeDevice.h"
#include "support/HeapPoolManager.h"

#include <boost/make_shared.hpp>

#include <vector>

namespace KR::Testing {

constexpr u64 kNoLimit = u64{1} << 40;

struct BlockShape {
    u64 mSize;
    bool mBusy = false; // released behind an event that has not completed
    u32 mFlags = 0;
};

struct PoolStatistics {
    u64 mHeld = 0;
    u64 mPooled = 0;
    u64 mCreated = 0;
};

inline PoolStatistics StatisticsOf(MemoryManager& inManager)
{
    PoolStatistics statistics;
    u64 soft = 0, hard = 0;
    inManager.GetStatistics(&statistics.mHeld, &statistics.mPooled, &statistics.mCreated, &soft, &hard);
    return statistics;
}

// Creates the blocks all at once, releases them and takes them into the pool; their addresses in order.
inline std::vector<void*> FillPool(MemoryManager& ioManager, std::vector<BlockShape> const& inBlocks,
                                   EventPtr const& inBusyEvent = boost::make_shared<FakeEvent>(false))
{
    std::vector<void*> addresses;
    for (BlockShape const& block : inBlocks)
        addresses.push_back(ioManager.Allocate(block.mSize, nullptr, block.mFlags));
    for (std::size_t index = 0; index < inBlocks.size(); ++index)
        ioManager.Release(addresses[index], inBlocks[index].mBusy ? inBusyEvent : EventPtr());
    ioManager.GetBytesInUse();
    return addresses;
}

} // namespace KR::Testing
