#pragma once
// The Direct3D 12 policies of the device's two memory managers.
//
// A device block is a committed buffer on the default heap for a linear key and a committed 2D texture
// for an image key (its depth does not reach Direct3D 12); a host block is a buffer on the upload heap, or
// on the readback heap when its flags hold DirectXResourceWrapper::kReadbackHeapFlag. Blocks are handed out
// as wrapper handles (DirectXResourceWrapper.h), not addresses. A refused creation leaves the block's size
// as the pool asked, so that the pool purges that much and tries again.

#include <Korrin/Device.h>

#include "core/memory/BasePoolManager.h"

#include <boost/weak_ptr.hpp>

namespace KR {

class DirectXDeviceMemoryPoolManager : public BaseDevicePoolManager {
public:
    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    // The queue's waits are no-ops, so the calling thread waits for the release event.
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

    boost::weak_ptr<Device> mDevice;

protected:
    DirectXDeviceMemoryPoolManager() = default;
    ~DirectXDeviceMemoryPoolManager() = default;
};

class DirectXHostMemoryPoolManager : public BasePoolManager {
public:
    // Only linear keys make blocks: an image key has no byte size of its own here.
    PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) override;
    void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) override;
    bool IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled) override
    {
        return IsHostCompatible(inWanted, inPooled);
    }
    void WaitBeforeReuse(PooledBlock const& inBlock) override;

    boost::weak_ptr<Device> mDevice;

protected:
    DirectXHostMemoryPoolManager() = default;
    ~DirectXHostMemoryPoolManager() = default;
};

} // namespace KR
