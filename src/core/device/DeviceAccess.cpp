#include <Korrin/Device.h>

#include "core/device/DeviceThreadHandler.h"

namespace KR {
namespace {

// False, without the access, when the device is terminated and the calling thread did not shut it down.
bool Enter(Device& ioDevice)
{
    if (!ioDevice.mThreadHandler->AcquireExclusive())
        return false;
    ioDevice.MakeContextCurrent();
    return true;
}

} // namespace

void Device::AcquireExclusiveAccess() { Enter(*this); }

bool Device::AcquireExclusiveAccessUnlessClosing()
{
    if (!mThreadHandler->AcquireExclusiveUnlessClosing())
        return false;
    MakeContextCurrent();
    return true;
}

void Device::ReleaseExclusiveAccess() { mThreadHandler->ReleaseExclusive(); }

bool Device::CurrentThreadHasExclusiveAccess() { return mThreadHandler->CurrentThreadHasExclusive(); }

void Device::AcquireReservation(bool inExclusive) { mThreadHandler->AcquireReservation(inExclusive); }

void Device::ReleaseReservation(bool inExclusive) { mThreadHandler->ReleaseReservation(inExclusive); }

boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> Device::GetExecutor()
{
    return mThreadHandler->GetExecutor(mFrameworkIndex);
}

void Device::SetExecutor(boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> const& inExecutor)
{
    mThreadHandler->SetExecutor(inExecutor);
}

ScopedExclusiveDeviceAccess::ScopedExclusiveDeviceAccess(DevicePtr inDevice) : mDevice(std::move(inDevice))
{
    // Refused by a terminated device: the scope then holds nothing to give back, and the operations inside
    // refuse the device as terminated.
    if (mDevice && !Enter(*mDevice))
        mDevice.reset();
}

ScopedExclusiveDeviceAccess::~ScopedExclusiveDeviceAccess()
{
    if (mDevice)
        mDevice->ReleaseExclusiveAccess();
    mDevice.reset();
}

} // namespace KR
