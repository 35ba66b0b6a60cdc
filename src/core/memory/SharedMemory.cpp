#include <Korrin/SharedMemory.h>

#include "core/device/UsableDevice.h"

namespace KR {
namespace {

auto ReleaseDeleter(MemoryManagerPtr const& inManager)
{
    return MakeMemoryReleaseDeleter(&MemoryManager::Release, inManager, boost::placeholders::_1, EventPtr());
}

// The manager of a usable device, or null: a device that is empty, was never initialised or has been
// terminated has no pools to allocate from.
MemoryManagerPtr ManagerOf(DevicePtr const& inDevice, MemoryManagerPtr Device::*inManager)
{
    return IsUsable(inDevice) ? (*inDevice).*inManager : nullptr;
}

boost::shared_ptr<void> AllocateShared(MemoryManagerPtr const& inManager, u64 inSize, u32 inFlags)
{
    if (!inManager)
        return {};
    return boost::shared_ptr<void>(inManager->Allocate(inSize, nullptr, inFlags), ReleaseDeleter(inManager));
}

} // namespace

boost::shared_ptr<void> AllocateSharedDeviceMemory(DevicePtr const& inDevice, u64 inSize, u32 inFlags)
{
    return AllocateShared(ManagerOf(inDevice, &Device::mDeviceMemoryManager), inSize, inFlags);
}

boost::shared_ptr<void> AllocateSharedHostMemory(DevicePtr const& inDevice, u64 inSize, u32 inFlags)
{
    return AllocateShared(ManagerOf(inDevice, &Device::mHostMemoryManager), inSize, inFlags);
}

boost::shared_ptr<void> AllocateSharedDeviceImage(DevicePtr const& inDevice, int inWidth, int inHeight,
                                                  qelmediatypes::PixelFormat inFormat)
{
    MemoryManagerPtr const manager = ManagerOf(inDevice, &Device::mDeviceMemoryManager);
    if (!manager)
        return {};
    return boost::shared_ptr<void>(manager->AllocateImage2D(inWidth, inHeight, inFormat, nullptr, 0),
                                   ReleaseDeleter(manager));
}

void OpenGate(qelcore::threads::OpenOnceGate& ioGate)
{
    boost::shared_ptr<qelcore::threads::Gate> const gate = std::move(ioGate.mGate);
    if (gate)
        gate->Open();
}

} // namespace KR
