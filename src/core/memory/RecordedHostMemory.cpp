#include <Korrin/MemoryManager.h>
#include <Korrin/SharedMemory.h>

namespace KR {

ScopedRecordedHostMemory::ScopedRecordedHostMemory(DevicePtr inDevice, u64 inSize, u32 inFlags)
    : mDevice(std::move(inDevice)), mSize(inSize)
{
    // A device that has been shut down has no pool: then there is no block.
    if (MemoryManagerPtr const manager = mDevice ? mDevice->mHostMemoryManager : nullptr)
        mHostMemory = manager->Allocate(inSize, nullptr, inFlags);
}

ScopedRecordedHostMemory::~ScopedRecordedHostMemory()
{
    // The device may have been shut down meanwhile: then there is no queue to record on.
    CommandQueuePtr const queue = mDevice ? mDevice->mDefaultCommandQueue : nullptr;
    if (mRecordPending && queue)
        mReleaseEvent = queue->RecordEvent();
    mRecordPending = false;
    if (mHostMemory) {
        Unmap();
        if (MemoryManagerPtr const manager = mDevice->mHostMemoryManager)
            manager->Release(mHostMemory, mReleaseEvent);
    }
}

i32 ScopedRecordedHostMemory::Map()
{
    if (!mHostMemory)
        return kResult_OutOfMemory;
    if (mMappedPointer)
        return kResult_Success;
    boost::shared_ptr<DeviceBufferManager> const buffers = mDevice->mBufferManager;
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
    boost::shared_ptr<DeviceBufferManager> const buffers = mDevice->mBufferManager;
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
        CommandQueuePtr const queue = mDevice ? mDevice->mDefaultCommandQueue : nullptr;
        mReleaseEvent = queue ? queue->RecordEvent() : nullptr;
    }
    mRecordPending = false;
}

void* ScopedRecordedHostMemory::GetCPUAddress() const
{
    if (mMappedPointer)
        return mMappedPointer;
    return mMapFailed ? nullptr : mHostMemory;
}

} // namespace KR
