#include <Korrin/SharedMemory.h>

namespace KR {
namespace {

boost::shared_ptr<void> AllocateShared(MemoryManagerPtr const& inManager, u64 inSize, u32 inFlags)
{
    auto deleter = MakeMemoryReleaseDeleter(&MemoryManager::Release, inManager, boost::placeholders::_1, EventPtr());
    return boost::shared_ptr<void>(inManager->Allocate(inSize, nullptr, inFlags), deleter);
}

} // namespace

boost::shared_ptr<void> AllocateSharedDeviceMemory(DevicePtr const& inDevice, u64 inSize, u32 inFlags)
{
    return AllocateShared(inDevice->mDeviceMemoryManager, inSize, inFlags);
}

boost::shared_ptr<void> AllocateSharedHostMemory(DevicePtr const& inDevice, u64 inSize, u32 inFlags)
{
    return AllocateShared(inDevice->mHostMemoryManager, inSize, inFlags);
}

void OpenGate(qelcore::threads::OpenOnceGate& ioGate)
{
    boost::shared_ptr<qelcore::threads::Gate> const gate = std::move(ioGate.mGate);
    if (gate)
        gate->Open();
}

} // namespace KR
