#pragma once
// Whether a device may be given work. A device that was never initialised, has been terminated or was
// left by a failed initialisation has no queue, and a host may still hold its DevicePtr: every entry point
// that reaches for the queue, the pools or the handlers of a device asks this first, and then finds each
// pool or handler that it needs there or refuses.

#include <Korrin/Device.h>

namespace KR {

inline bool IsUsable(DevicePtr const& inDevice)
{
    return inDevice && inDevice->mInitialized && !inDevice->Terminated() && inDevice->mDefaultCommandQueue;
}

} // namespace KR
