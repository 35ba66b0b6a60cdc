/*
 * Takes a device for benchmarking and gives it back in the reverse order. Opening initialises the
 * library, takes exclusive access and waits for the default queue; closing releases the access,
 * drops the pointer and terminates. An empty pointer marks a device that is not held, which makes
 * a second release or close do nothing.
 */
#include "diagnostics/benchmarks/BenchmarkDevice.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/Korrin.h>

namespace KR {

std::string GetParameterName(DeviceParameter const& inParameter)
{
    return GetDeviceFrameworkName(inParameter.mFramework);
}

DevicePtr ResolveDeviceParameter(DeviceParameter const& inParameter)
{
    if (inParameter.mFramework == kDeviceFramework_None)
        return inParameter.mDevice.lock();
    return GetPrimaryDevice(inParameter.mFramework);
}

void ThrowOnFailure(i32 inResult)
{
    // Only negative codes are failures. The thrown object is the i32 itself, so a handler has to
    // catch that type.
    if (inResult < 0)
        throw inResult;
}

void DrainDefaultQueue(DevicePtr const& inDevice)
{
    CommandQueuePtr const queue = inDevice->mDefaultCommandQueue;
    if (EventPtr const event = queue ? queue->RecordEvent() : EventPtr())
        event->Wait();
}

void InitializeForBenchmarks() { Initialize(true, true, true, true, true, kKernelLoadAction_Discover); }

void HoldBenchmarkDevice(DevicePtr& ioDevice)
{
    if (!ioDevice)
        return;
    ioDevice->AcquireExclusiveAccess();
    try {
        DrainDefaultQueue(ioDevice);
    } catch (...) {
        ReleaseBenchmarkDevice(ioDevice);
        throw;
    }
}

void ReleaseBenchmarkDevice(DevicePtr& ioDevice)
{
    if (!ioDevice)
        return;
    ioDevice->ReleaseExclusiveAccess();
    ioDevice.reset();
}

void OpenBenchmarkDevice(DevicePtr& ioDevice)
{
    InitializeForBenchmarks();
    try {
        HoldBenchmarkDevice(ioDevice);
    } catch (...) {
        ioDevice.reset();
        Terminate();
        throw;
    }
}

void CloseBenchmarkDevice(DevicePtr& ioDevice)
{
    // A failed hold in OpenBenchmarkDevice has already emptied ioDevice and called Terminate, so a
    // later close must not terminate again.
    if (!ioDevice)
        return;
    ReleaseBenchmarkDevice(ioDevice);
    Terminate();
}

// mDevice is declared before mReleased and so is initialised first; the query goes through the
// member because the argument has been moved from.
ScopedAccessRelease::ScopedAccessRelease(DevicePtr inDevice)
    : mDevice(std::move(inDevice)), mReleased(mDevice->CurrentThreadHasExclusiveAccess())
{
    if (mReleased)
        mDevice->ReleaseExclusiveAccess();
}

ScopedAccessRelease::~ScopedAccessRelease()
{
    if (mReleased)
        mDevice->AcquireExclusiveAccess();
}

} // namespace KR
