#include <Korrin/Device.h>

namespace KR {

bool MeetsDeviceCount(DevicePtr const& inDevice)
{
    return inDevice && inDevice->mFrameworkIndex < kMaxDevicesPerFramework;
}

bool MeetsMinimumComputeCapability(DevicePtr const& inDevice)
{
    return inDevice && inDevice->MeetsMinimumComputeCapability();
}

bool MeetsMinimumComputeUnitRequirements(DevicePtr const& inDevice)
{
    return inDevice &&
           (inDevice->mVendor != kDeviceVendor_Intel || inDevice->mComputeUnits >= kMinimumIntelComputeUnits);
}

bool MeetsMinimumDriverRequirements(DevicePtr const& inDevice)
{
    return inDevice && inDevice->MeetsMinimumDriverRequirements();
}

bool MeetsMinimumMemoryRequirements(DevicePtr const& inDevice)
{
    return inDevice && inDevice->mTotalMemory >= kMinimumDeviceMemory;
}

bool MeetsAllRequirements(DevicePtr const& inDevice, bool inCheckDriver)
{
    return (!inCheckDriver || MeetsMinimumDriverRequirements(inDevice)) && MeetsMinimumComputeCapability(inDevice) &&
           MeetsMinimumMemoryRequirements(inDevice) && MeetsMinimumComputeUnitRequirements(inDevice) &&
           MeetsDeviceCount(inDevice);
}

} // namespace KR
