#include "image/frame/KernelCache.h"

#include "core/modules/KernelLookup.h"

namespace KR {

void* KernelCache::Find(DevicePtr const& inDevice)
{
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
