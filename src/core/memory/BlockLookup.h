#pragma once
// Which pooled block holds an address: the pools know every block they created, so the operations can
// tell whether an image lies inside the block it was given.

#include <Korrin/Device.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/Types.h>

#include <cstdint>
#include <optional>

namespace KR {

// A created block: its native allocation and the bytes that were asked for it.
struct BlockRange {
    void const* mBase = nullptr;
    u64 mBytes = 0;

    // Whether inBytes from inData, an address inside the block or at its start, all lie inside it.
    bool Holds(void const* inData, u64 inBytes) const
    {
        u64 const into = reinterpret_cast<std::uintptr_t>(inData) - reinterpret_cast<std::uintptr_t>(mBase);
        return into <= mBytes && inBytes <= mBytes - into;
    }
};

// How a framework names memory. kAddress: a pointer is a device address, and any address inside a block
// belongs to it. kHandle: a pointer is an object, and only the object itself names its block.
enum class BlockNaming { kAddress, kHandle };

class BlockLookup {
public:
    // The created block that holds inData, in use or pooled; empty when the pool made none. The caller
    // holds the device's exclusive access.
    virtual std::optional<BlockRange> FindBlock(void const* inData, BlockNaming inNaming) = 0;

protected:
    BlockLookup() = default;
    ~BlockLookup() = default;
    BlockLookup(BlockLookup const&) = default;
    BlockLookup& operator=(BlockLookup const&) = default;
};

// The lookup of a memory manager that pools its blocks; null for any other manager.
inline BlockLookup* BlockLookupOf(MemoryManager* inManager) { return dynamic_cast<BlockLookup*>(inManager); }

// Where the device's pools place inData.
struct PoolPlacement {
    std::optional<BlockRange> mBlock; // the block of the device or host pool that holds inData
    bool mPoolsTell = false;          // false when neither manager pools its blocks: nothing can be told
};

// Asks the device's device pool, then its host pool, as the framework names memory. The caller holds the
// device's exclusive access.
inline PoolPlacement FindPooledBlock(Device const& inDevice, void const* inData)
{
    BlockNaming const naming =
        inDevice.mFramework == kDeviceFramework_CUDA ? BlockNaming::kAddress : BlockNaming::kHandle;
    PoolPlacement found;
    for (MemoryManager* manager : {inDevice.mDeviceMemoryManager.get(), inDevice.mHostMemoryManager.get()}) {
        BlockLookup* const lookup = BlockLookupOf(manager);
        if (!lookup)
            continue;
        found.mPoolsTell = true;
        if ((found.mBlock = lookup->FindBlock(inData, naming)))
            break;
    }
    return found;
}

} // namespace KR
