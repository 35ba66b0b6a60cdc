#include "image/frame/KernelCache.h"

#include "core/device/UsableDevice.h"
#include "core/modules/KernelLookup.h"

namespace KR {

void* KernelCache::Find(DevicePtr const& inDevice)
{
    // A terminated device's slot may be a new device's already: its entry is left to that device.
    if (!IsUsable(inDevice))
        return nullptr;
    u32 const slot = DeviceSlotIndex(*inDevice);
    if (slot >= mEntries.size())
        return nullptr;
    KernelCacheEntry& entry = mEntries[slot];
    if (entry.mGeneration != inDevice->mContextGeneration) {
        entry.mGeneration = inDevice->mContextGeneration;
        entry.mKernel = GetKernelFromModule(inDevice, mModule, mKernel);
    }
    return entry.mKernel;
}

} // namespace KR
