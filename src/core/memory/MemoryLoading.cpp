#include <Korrin/AssetCache.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryLoading.h>
#include <Korrin/MemoryManager.h>

#include "core/config/Trace.h"
#include "core/memory/BlockLookup.h"

#include <algorithm>
#include <cstring>

namespace KR {
namespace {

// Gives a host block back to its pool with the event of the last copy made from it.
struct MemoryManagerEventingSharedDeleter {
    MemoryManagerPtr mManager;
    EventPtr mReleaseEvent;

    void operator()(void* inData) const
    {
        if (inData)
            mManager->Release(inData, mReleaseEvent);
    }
};

// Only CUDA's map returns null by design, its host blocks being host addresses already; elsewhere a
// block is a handle, and a null map means that it cannot be written.
void* CPUAddress(Device const& inDevice, void* inBlock, void* inMapped)
{
    if (inMapped)
        return inMapped;
    return inDevice.mFramework == kDeviceFramework_CUDA ? inBlock : nullptr;
}

// A block of the device's host pool whose deleter releases it with the event last set on it.
boost::shared_ptr<void> AllocateEventingHostMemory(DevicePtr const& inDevice, unsigned long long inSize)
{
    MemoryManagerPtr const manager = inDevice->mHostMemoryManager;
    if (!manager)
        return {};
    void* const data = manager->Allocate(inSize, nullptr, 0);
    return boost::shared_ptr<void>(data, MemoryManagerEventingSharedDeleter{manager, {}});
}

// The cached buffer of inGuid when it has inSize bytes, else a new one from inAllocator (outAllocated).
boost::shared_ptr<void> FindOrAllocateCachedMemory(DevicePtr const& inDevice, AssetCache& ioCache,
                                                   MemoryAllocator const& inAllocator, unsigned long long inSize,
                                                   bool& outAllocated, qelcore::utility::Guid const& inGuid)
{
    outAllocated = false;
    if (!inGuid.IsNull()) {
        u64 foundSize = 0;
        boost::shared_ptr<void> found = ioCache.Find(inGuid, foundSize);
        if (found && foundSize == inSize)
            return found;
    }
    boost::shared_ptr<void> buffer = inAllocator(inDevice, inSize);
    outAllocated = buffer != nullptr;
    return buffer;
}

// A device that was never initialised, has been shut down or was left by a failed re-initialisation has
// no pools, buffer manager or queue; nothing is loaded on it.
bool HasHostSide(DevicePtr const& inDevice)
{
    return inDevice && inDevice->mHostMemoryManager && inDevice->mBufferManager;
}

i32 Refuse(char const* inArgument, char const* inReason)
{
    KR_TRACE("Korrin", 0, "LoadDeviceMemory: refused the " << inArgument << ", " << inReason << TraceEndl);
    return kResult_Failure;
}

// Why the device buffer cannot take inBytes, or null: the pooled block that holds it must hold them all.
// On OpenCL, where the runtime cannot be asked about a buffer that no pool made, such a buffer is refused;
// elsewhere the queue checks it, and refuses memory of another device.
char const* RefusalOf(Device const& inDevice, void const* inBuffer, u64 inBytes)
{
    PoolPlacement const pooled = FindPooledBlock(inDevice, inBuffer);
    if (!pooled.mBlock)
        return pooled.mPoolsTell && inDevice.mFramework == kDeviceFramework_OpenCL ? "which is no buffer of the device"
                                                                                   : nullptr;
    return pooled.mBlock->Holds(inBuffer, inBytes) ? nullptr : "which does not hold the bytes to load";
}

// Sets the event with which a buffer of AllocateEventingHostMemory will be released; others are left alone.
void SetMemoryReleaseEvent(boost::shared_ptr<void> const& inBuffer, EventPtr const& inEvent)
{
    if (auto* deleter = boost::get_deleter<MemoryManagerEventingSharedDeleter>(inBuffer))
        deleter->mReleaseEvent = inEvent;
}

} // namespace

int LoadHostMemory(DevicePtr const& inDevice, MemoryFiller inFill, boost::shared_ptr<void>& outBuffer,
                   unsigned long long inSize, qelcore::utility::Guid const& inGuid)
{
    if (!HasHostSide(inDevice)) {
        outBuffer.reset();
        return kResult_Failure;
    }
    bool allocated = false;
    outBuffer = FindOrAllocateCachedMemory(inDevice, GetHostAssetCache(inDevice), AllocateEventingHostMemory, inSize,
                                           allocated, inGuid);
    if (!outBuffer)
        return kResult_OutOfMemory;
    if (!allocated)
        return kResult_Success;

    EventPtr event;
    DeviceBufferManager& buffers = *inDevice->mBufferManager;
    void* const mapped = buffers.MapData(outBuffer.get(), inSize, &event, true);
    void* const target = CPUAddress(*inDevice, outBuffer.get(), mapped);
    if (!target) {
        outBuffer.reset();
        return kResult_Failure;
    }
    inFill(target, inSize);
    int const result = buffers.UnmapData(outBuffer.get(), mapped, &event, true);
    if (result < 0)
        return result;
    if (!inGuid.IsNull())
        GetHostAssetCache(inDevice).Insert(inGuid, outBuffer, inSize, qelcore::utility::Guid{});
    return result;
}

int LoadDeviceMemory(DevicePtr const& inDevice, MemoryFiller inFill, boost::shared_ptr<void>& ioBuffer,
                     unsigned long long inSize, qelcore::utility::Guid const& inGuid, MemoryAllocator inAllocator)
{
    CommandQueuePtr const queue = HasHostSide(inDevice) ? inDevice->mDefaultCommandQueue : nullptr;
    if (!queue) {
        ioBuffer.reset();
        return kResult_Failure;
    }
    bool const insert = !ioBuffer && !inGuid.IsNull();
    bool copy = true;
    if (!ioBuffer)
        ioBuffer =
            FindOrAllocateCachedMemory(inDevice, GetDeviceAssetCache(inDevice), inAllocator, inSize, copy, inGuid);
    int result = ioBuffer ? kResult_Success : kResult_OutOfMemory;
    if (char const* const refusal = ioBuffer && copy ? RefusalOf(*inDevice, ioBuffer.get(), inSize) : nullptr)
        result = Refuse("buffer", refusal);
    if (result >= 0 && copy) {
        // With a GUID the staging buffer is cached too, so that a later load whose device buffer was
        // evicted copies from it without filling again.
        boost::shared_ptr<void> staging;
        result = LoadHostMemory(inDevice, std::move(inFill), staging, inSize, inGuid);
        EventPtr event;
        if (result >= 0)
            result = queue->CopyHostToDevice(staging.get(), ioBuffer.get(), inSize, &event, true);
        if (result >= 0) {
            SetMemoryReleaseEvent(staging, event);
            if (insert)
                GetDeviceAssetCache(inDevice).Insert(inGuid, ioBuffer, inSize, qelcore::utility::Guid{});
        }
    }
    if (result < 0)
        ioBuffer.reset();
    return result;
}

int LoadDeviceMemory(DevicePtr const& inDevice, boost::shared_ptr<void>& ioBuffer, void const* inSource,
                     unsigned long long inSize, qelcore::utility::Guid const& inGuid, MemoryAllocator inAllocator)
{
    if (!inSource && inSize != 0) {
        ioBuffer.reset();
        return Refuse("source", "which is null");
    }
    auto const fill = [inSource, inSize](void* outTarget, unsigned long long inBytes) {
        if (u64 const bytes = std::min(inBytes, inSize); bytes != 0)
            std::memcpy(outTarget, inSource, bytes);
    };
    return LoadDeviceMemory(inDevice, fill, ioBuffer, inSize, inGuid, std::move(inAllocator));
}

} // namespace KR
