#include "core/memory/RecordedDeviceMemory.h"

#include <Korrin/MemoryManager.h>

namespace KR {

ScopedRecordedDeviceMemory::ScopedRecordedDeviceMemory(DevicePtr inDevice, u64 inSize, u32 inFlags)
    : mDevice(std::move(inDevice))
{
    if (MemoryManagerPtr const manager = mDevice->mDeviceMemoryManager)
        mDeviceMemory = manager->Allocate(inSize, nullptr, inFlags);
}

ScopedRecordedDeviceMemory::~ScopedRecordedDeviceMemory()
{
    if (!mDeviceMemory)
        return;
    // The device may have been shut down meanwhile, and its pool with it.
    if (MemoryManagerPtr const manager = mDevice->mDeviceMemoryManager)
        manager->Release(mDeviceMemory, mReleaseEvent);
}

} // namespace KR
