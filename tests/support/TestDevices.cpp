/*
 * Picks a test's device by framework: the primary one, or the initialised one of rank 1 when the
 * environment asks for it.
 */
#include "support/TestDevices.h"

#include <Korrin/Korrin.h>

#include <cstdlib>

namespace KR::Testing {

bool OnSecondDevice()
{
    static bool const sOnSecondDevice = std::getenv("KORRIN_TESTS_ON_SECOND_DEVICE") != nullptr;
    return sOnSecondDevice;
}

DevicePtr InitialisedDevice(DeviceFramework inFramework, unsigned inRank)
{
    // inRank-- comes last in the condition, so only matching devices count down; rank 1 passes
    // over the first match.
    for (unsigned i = 0; i < GetDeviceCount(); ++i)
        if (DevicePtr const device = GetDevice(i);
            device && device->mFramework == inFramework && device->mInitialized && inRank-- == 0)
            return device;
    return {};
}

DevicePtr DeviceUnderTest(DeviceFramework inFramework)
{
    return OnSecondDevice() ? InitialisedDevice(inFramework, 1) : GetPrimaryDevice(inFramework);
}

} // namespace KR::Testing
