#pragma once
// Memory-pool policies on the process heap, for tests that need real memory managers: one with the
// device rule and one with the host rule. Each counts its allocations, logs the sizes it frees, and
// refuses while mRefuse is set. Neither blocks in WaitBeforeReuse; both count the waits. Blocks still
// handed out when the pool goes are freed then, so that tests need not return every block.

#include <Korrin/Device.h>

#include "core/memory/BasePoolManager.h"
#include "core/memory/TemplateMemoryManager.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <set>
#include <vector>

namespace KR::Testing {

struct HeapPoolCounters {
    HeapPoolCounters() = default;
    HeapPoolCounters(HeapPoolCounters const&) = delete;
    HeapPoolCounters& operator=(HeapPoolCounters const&) = delete;
    ~HeapPoolCounters();

    bool mRefuse = false;
    int mRequests = 0; // AllocateBlock calls, refused ones included
    int mAllocations = 0;
    int mWaits = 0;
    std::vector<u64> mFreedSizes; // in the order of the frees
    std::set<void*> mLive;        // allocated and not freed
};

class HeapDevicePoolManager : public BaseDevicePoolManager, public HeapPoolCounters {
public:
    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

protected:
    ~HeapDevicePoolManager() = default;
};

class HeapHostPoolManager : public BasePoolManager, public HeapPoolCounters {
public:
    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    bool IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled) override;
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

protected:
    ~HeapHostPoolManager() = default;
};

using HeapDeviceMemoryManager = TemplateMemoryManager<HeapDevicePoolManager>;
using HeapHostMemoryManager = TemplateMemoryManager<HeapHostPoolManager>;

boost::shared_ptr<HeapDeviceMemoryManager> MakeHeapDeviceMemoryManager(u64 inSoftLimit, u64 inHardLimit,
                                                                       boost::weak_ptr<Device> inDevice = {});
boost::shared_ptr<HeapHostMemoryManager> MakeHeapHostMemoryManager(u64 inSoftLimit, u64 inHardLimit,
                                                                   boost::weak_ptr<Device> inDevice = {});

} // namespace KR::Testing
