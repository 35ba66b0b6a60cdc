#include <Korrin/MemoryManager.h>
#include <Korrin/SharedMemory.h>

#include "core/device/UsableDevice.h"

namespace KR {

ScopedRecordedHostMemory::ScopedRecordedHostMemory(DevicePtr inDevice, u64 inSize, u32 inFlags)
    : mDevice(std::move(inDevice)), mSize(inSize)
{
    // A device that is not usable has no pool: then there is no block.
    if (IsUsable(mDevice) && mDevice->mHostMemoryManager) {
        mManager = mDevice->mHostMemoryManager;
        mHostMemory = mManager->Allocate(inSize, nullptr, inFlags);
    }
}

ScopedRecordedHostMemory::~ScopedRecordedHostMemory()
{
    // The device may have been terminated meanwhile: then there is no queue to record or unmap on, and
    // the block goes back to the pool that this object kept, which frees it once nothing else holds it.
    if (mRecordPending && IsUsable(mDevice))
        mReleaseEvent = mDevice->mDefaultCommandQueue->RecordEvent();
    mRecordPending = false;
    if (mHostMemory) {
        Unmap();
        mManager->Release(mHostMemory, mReleaseEvent);
    }
}

i32 ScopedRecordedHostMemory::Map()
{
    if (!mHostMemory)
        return kResult_OutOfMemory;
    if (mMappedPointer)
        return kResult_Success;
    boost::shared_ptr<DeviceBufferManager> const buffers = BufferManager();
    if (!buffers)
        return kResult_Failure;
    EventPtr event;
    mMappedPointer = buffers->MapData(mHostMemory, mSize, &event, true);
    mRecordPending = true;
    // CUDA maps to nothing by design, its block being the host address; elsewhere the block is a handle.
    mMapFailed = !mMappedPointer && mDevice->mFramework != kDeviceFramework_CUDA;
    return mMapFailed ? kResult_Failure : kResult_Success;
}

i32 ScopedRecordedHostMemory::Unmap()
{
    if (!mMappedPointer)
        return kResult_Success;
    boost::shared_ptr<DeviceBufferManager> const buffers = BufferManager();
    if (!buffers)
        return kResult_Failure;
    EventPtr event;
    i32 const result = buffers->UnmapData(mHostMemory, mMappedPointer, &event, true);
    if (result < 0)
        return result;
    mMappedPointer = nullptr;
    return kResult_Success;
}

void ScopedRecordedHostMemory::Record(EventPtr const& inEvent)
{
    if (inEvent) {
        mReleaseEvent = inEvent;
    } else {
        mReleaseEvent = IsUsable(mDevice) ? mDevice->mDefaultCommandQueue->RecordEvent() : nullptr;
    }
    mRecordPending = false;
}

boost::shared_ptr<DeviceBufferManager> ScopedRecordedHostMemory::BufferManager() const
{
    // The buffer manager outlives the device's termination, but maps and unmaps on its queue.
    return IsUsable(mDevice) ? mDevice->mBufferManager : nullptr;
}

void* ScopedRecordedHostMemory::GetCPUAddress() const
{
    if (mMappedPointer)
        return mMappedPointer;
    return mMapFailed ? nullptr : mHostMemory;
}

} // namespace KR
