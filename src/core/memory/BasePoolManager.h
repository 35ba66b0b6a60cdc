#pragma once
// The policy interface of the memory pools: one native allocation per created block, its release, the
// rule by which a pooled block may serve a request, and the wait before a busy block is reused.
//
// The pools hold their policy as a base class and never delete through it, so the interface has no
// virtual destructor.

#include <Korrin/MemoryManager.h>

namespace KR {

// Device rule: equal flags, and either a linear request or an image of exactly the same geometry and
// format. The pool only offers blocks at or above the request in key order, so a linear request sees
// linear blocks of at least its size.
inline bool IsDeviceCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled)
{
    if (inWanted.mFlags != inPooled.mFlags)
        return false;
    return inWanted.IsLinear() ||
           (inWanted.mWidth == inPooled.mWidth && inWanted.mHeight == inPooled.mHeight &&
            inWanted.mDepth == inPooled.mDepth && inWanted.mPixelFormat == inPooled.mPixelFormat);
}

// Host rule: equal flags. Any host block of enough bytes serves any host request.
inline bool IsHostCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled)
{
    return inWanted.mFlags == inPooled.mFlags;
}

class BasePoolManager {
public:
    // One native allocation for the key. Success: outBlock.mData is set, its event empty, and the
    // block's bytes are written through outBytes. Failure: outBlock.mData stays null.
    virtual PooledBlock& AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes) = 0;
    // Releases the native allocation; failures are ignored.
    virtual void FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey) = 0;
    // Whether a pooled block of key inPooled may serve a request for inWanted.
    virtual bool IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled) = 0;
    // Called before a block whose release event has not completed is handed out.
    virtual void WaitBeforeReuse(PooledBlock const& inBlock) = 0;

protected:
    BasePoolManager() = default;
    ~BasePoolManager() = default;
    BasePoolManager(BasePoolManager const&) = default;
    BasePoolManager& operator=(BasePoolManager const&) = default;
};

// The base of every device-memory policy; it applies the device rule.
class BaseDevicePoolManager : public BasePoolManager {
public:
    bool IsCompatible(AllocationKey const& inWanted, AllocationKey const& inPooled) override
    {
        return IsDeviceCompatible(inWanted, inPooled);
    }

protected:
    BaseDevicePoolManager() = default;
    ~BaseDevicePoolManager() = default;
    BaseDevicePoolManager(BaseDevicePoolManager const&) = default;
    BaseDevicePoolManager& operator=(BaseDevicePoolManager const&) = default;
};

} // namespace KR
