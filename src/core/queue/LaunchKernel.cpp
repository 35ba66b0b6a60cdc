/*
 * Picks a launch's local size from the device's framework first and its vendor second, so an AMD
 * device under Metal gets 1 x 1 x 1, not 64 x 1 x 1.
 */
#include "core/queue/LaunchKernel.h"

namespace KR {

std::array<u32, 3> GetDefaultLocalSize(DevicePtr const& inDevice)
{
    if (inDevice->mFramework == kDeviceFramework_Metal || inDevice->mFramework == kDeviceFramework_DirectX)
        return {1, 1, 1};
    // A CPU device of an unknown OpenCL platform, accepted only with "KR.SupportCPUDevices".
    if (inDevice->mFramework == kDeviceFramework_OpenCL && inDevice->mType == kDeviceType_CPU &&
        inDevice->mVendor == kDeviceVendor_Unknown)
        return {64, 1, 1};
    // From here on the vendor alone decides, whatever the framework.
    switch (inDevice->mVendor) {
    case kDeviceVendor_AMD:
        return {64, 1, 1};
    case kDeviceVendor_NVIDIA:
    case kDeviceVendor_Adreno:
    case kDeviceVendor_Mali:
        return {16, 16, 1};
    default:
        return {1, 1, 1};
    }
}

} // namespace KR
