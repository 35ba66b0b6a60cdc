#pragma once
// Which pooled block holds an address: the pools know every block they created, so the operations can
// tell whether an image lies inside the block it was given.

#include <Korrin/MemoryManager.h>
#include <Korrin/Types.h>

#include <optional>

namespace KR {

// A created block: its native allocation and the bytes that were asked for it.
struct BlockRange {
    void const* mBase = nullptr;
    u64 mBytes = 0;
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

} // namespace KR
