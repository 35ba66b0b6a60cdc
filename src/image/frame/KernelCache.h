#pragma once
// The kernel an operation launches, looked up once per device and context generation.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <array>

namespace KR {

// One slot of a kernel cache. mGeneration is 0 in a slot never filled; mKernel may be null, which
// remembers a failed lookup until the device is initialised again.
struct KernelCacheEntry {
    u64 mGeneration = 0;
    void* mKernel = nullptr;
};

// A kernel of one module, a slot for each device (KR::DeviceSlotIndex). Generations come from one
// counter for the whole process, so a slot never matches a device object other than the one that
// filled it. The caller holds the device's exclusive access, which serialises the calls of one slot.
class KernelCache {
public:
    // inModule is a module name or the source path of the operation, which the module manager reduces
    // to the module's name.
    constexpr KernelCache(char const* inModule, char const* inKernel) : mModule(inModule), mKernel(inKernel) {}

    // The kernel for the device, or null when the module or the kernel is missing, or when the device
    // has no slot.
    void* Find(DevicePtr const& inDevice);
    char const* Name() const { return mKernel; }

private:
    char const* mModule;
    char const* mKernel;
    std::array<KernelCacheEntry, kDeviceSlotCount> mEntries{};
};

} // namespace KR
