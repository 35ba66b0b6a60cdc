#pragma once
// Scratch memory from a device's pools, and small helpers shared by the operations, the camera-RAW
// paths, the backends, the benchmarks and the checks.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/Types.h>

#include <qelcore/Threads.h>

#include <boost/bind/bind.hpp>
#include <boost/shared_ptr.hpp>

namespace KR {

using MemoryReleaseFunction = void (MemoryManager::*)(void*, EventPtr const&);

// A function object that calls inRelease on inManager with the pointer it is given and inEvent. It
// keeps the manager alive as long as it lives.
inline auto MakeMemoryReleaseDeleter(MemoryReleaseFunction inRelease, MemoryManagerPtr const& inManager,
                                     boost::arg<1> inPlaceholder, EventPtr const& inEvent)
{
    return boost::bind(inRelease, inManager, inPlaceholder, inEvent);
}

// A block of the device's device pool whose last release gives it back to the pool at once, with no
// event: the caller keeps the pointer alive while queued work uses the block. Flags are part of the
// pool's key, so blocks are only reused for the same flags. A refused allocation gives a pointer that
// tests empty, as does a device that is empty, not initialised or terminated.
KR_EXPORT boost::shared_ptr<void> AllocateSharedDeviceMemory(DevicePtr const& inDevice, u64 inSize, u32 inFlags);
// The same from the device's host (staging) pool.
KR_EXPORT boost::shared_ptr<void> AllocateSharedHostMemory(DevicePtr const& inDevice, u64 inSize, u32 inFlags);
// A two-dimensional image of the device's device pool, released as AllocateSharedDeviceMemory's blocks
// are. A refused allocation gives a pointer that tests empty.
KR_EXPORT boost::shared_ptr<void> AllocateSharedDeviceImage(DevicePtr const& inDevice, int inWidth, int inHeight,
                                                            qelmediatypes::PixelFormat inFormat);

// Opens the one-shot gate once; a second call does nothing.
KR_EXPORT void OpenGate(qelcore::threads::OpenOnceGate& ioGate);

// A scoped block of the device's host (staging) pool for uploads and read-backs. It goes back to the
// pool behind an event, so that the pool hands it out again only after the device work that used it.
//
//   ScopedRecordedHostMemory staging(device, bytes, 0);
//   if (staging.Map() < 0) return ...;                  // no block, or no CPU mapping
//   std::memcpy(staging.GetCPUAddress(), data, bytes);
//   if (staging.Unmap() < 0) return ...;
//   queue.CopyHostToDevice(staging.mHostMemory, target, bytes, &event, true);
//   staging.Record(event);
//
// For a read-back, the device-to-host copy goes into the block first (the CPU address before mapping
// is the block itself), then Map and read. Destroying a block mapped since the last Record records an
// event on the default queue first, unmaps, and releases the block with the event. A block kept past
// its device's termination can no longer be mapped, unmapped or recorded on; destroying it gives it back
// to its pool, which frees it, mapped or not, once nothing else holds the pool.
//
// On Direct3D 12 a block taken with flags 0 is upload memory, which the device cannot write: a copy into
// it goes through a readback block and waits for itself. Flags 4 give readback memory, which copies
// write directly but which cannot be uploaded from.
class KR_EXPORT ScopedRecordedHostMemory {
public:
    ScopedRecordedHostMemory(DevicePtr inDevice, u64 inSize, u32 inFlags);
    ~ScopedRecordedHostMemory();
    ScopedRecordedHostMemory(ScopedRecordedHostMemory const&) = delete;
    ScopedRecordedHostMemory& operator=(ScopedRecordedHostMemory const&) = delete;

    // Maps the block for the CPU; nothing when already mapped. kResult_OutOfMemory without a block;
    // kResult_Failure when the map gave no address on a framework whose blocks are not host
    // addresses (every framework but CUDA): the CPU address is then null until a Map succeeds.
    i32 Map();
    // Ends the mapping; a failure keeps it and is returned.
    i32 Unmap();
    // The block goes back with inEvent, or with an event recorded now on the default queue when
    // inEvent is empty.
    void Record(EventPtr const& inEvent);
    // The mapping when mapped; otherwise the block itself, or null when there is none or a map failed
    // where the block is a handle.
    void* GetCPUAddress() const;

    DevicePtr mDevice;
    EventPtr mReleaseEvent;      // handed to the pool with the block
    void* mHostMemory = nullptr; // null when the allocation failed
    u64 mSize = 0;
    bool mRecordPending = false; // mapped since the last Record
    void* mMappedPointer = nullptr;

private:
    boost::shared_ptr<DeviceBufferManager> BufferManager() const;

    MemoryManagerPtr mManager; // the pool of mHostMemory, kept as long as the block is
    bool mMapFailed = false;
};

} // namespace KR
