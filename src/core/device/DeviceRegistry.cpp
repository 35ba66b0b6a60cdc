/*
 * Looks devices up in one process-wide vector, by global index or by framework. The primary index
 * from the configuration is a position among the initialised devices of the framework, not a
 * global index.
 */
#include "core/device/DeviceRegistry.h"

#include <Korrin/Korrin.h>

#include "core/config/Config.h"
#include "core/config/Trace.h"

#include <mutex>

namespace KR {

std::vector<DevicePtr>& DeviceVector()
{
    static std::vector<DevicePtr> sDevices;
    return sDevices;
}

qelcore::threads::RecursiveMutex& DeviceRegistryMutex()
{
    static auto* const sMutex = new qelcore::threads::RecursiveMutex("DeviceRegistry");
    return *sMutex;
}

DevicePtr GetDevice(unsigned int inGlobalIndex)
{
    auto const& devices = DeviceVector();
    return inGlobalIndex < devices.size() ? devices[inGlobalIndex] : DevicePtr();
}

unsigned int GetDeviceCount() { return static_cast<unsigned int>(DeviceVector().size()); }

DevicePtr GetPrimaryDevice(DeviceFramework inFramework)
{
    static std::once_flag sReadOnce;
    static int sPrimaryIndex = 0;
    // Read once per process, so a later change of the setting has no effect.
    std::call_once(sReadOnce, [] { sPrimaryIndex = ReadConfigInt("KR.PrimaryDeviceIndex", 0, 0); });

    DevicePtr fallback;
    int counted = 0;
    for (DevicePtr const& device : DeviceVector()) {
        if (device->mFramework != inFramework || !device->mInitialized)
            continue;
        if (counted == sPrimaryIndex)
            return device;
        // Remembers the first match in case the index is too high: with two matches and index 5,
        // counted ends at 2 and the first is returned.
        if (counted++ == 0)
            fallback = device;
    }
    // With no match and index 0 both sides are 0, so null is returned without a trace.
    if (counted != sPrimaryIndex)
        KR_TRACE("Korrin", 5, "primaryDeviceIndexForFramework out of bounds, lower KR.PrimaryDeviceIndex" << TraceEndl);
    return fallback;
}

} // namespace KR
