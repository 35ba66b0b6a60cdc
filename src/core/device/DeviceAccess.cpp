#include <Korrin/Device.h>

#include "core/device/DeviceThreadHandler.h"

namespace KR {

void Device::AcquireExclusiveAccess()
{
    mThreadHandler->AcquireExclusive();
    MakeContextCurrent();
}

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
    if (mDevice)
        mDevice->AcquireExclusiveAccess();
}

ScopedExclusiveDeviceAccess::~ScopedExclusiveDeviceAccess()
{
    if (mDevice)
        mDevice->ReleaseExclusiveAccess();
    mDevice.reset();
}

} // namespace KR
