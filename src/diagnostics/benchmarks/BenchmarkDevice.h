#pragma once
// The device of a benchmark: the parameter of the device suites, and how a context takes the device
// and gives it back.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

#include <boost/weak_ptr.hpp>

#include <string>

namespace KR {

// Framework None: the given device; CUDA, OpenCL or DirectX: that framework's primary device.
struct DeviceParameter {
    boost::weak_ptr<Device> mDevice;
    DeviceFramework mFramework = kDeviceFramework_None;
};

// The framework's name, empty for None: a suite pass over the given device adds nothing to its name.
std::string GetParameterName(DeviceParameter const& inParameter);

// Empty when the given device has expired, or the framework has no primary device.
DevicePtr ResolveDeviceParameter(DeviceParameter const& inParameter);

// Throws inResult when it is a failure: a benchmark body fails by throwing the result code.
void ThrowOnFailure(i32 inResult);

// Records an event on the default queue and waits for it: the work queued so far is done on return.
void DrainDefaultQueue(DevicePtr const& inDevice);

// Initialises the library once more, with every framework tried and the kernels discovered.
void InitializeForBenchmarks();
// Takes the device's exclusive access and drains its queue; nothing for an empty ioDevice. When a step
// throws, the access is given back and ioDevice dropped before the error goes on.
void HoldBenchmarkDevice(DevicePtr& ioDevice);
// Gives the access back and drops ioDevice; nothing for an empty one.
void ReleaseBenchmarkDevice(DevicePtr& ioDevice);

// For the whole life of a context: the library initialised once more, the device's exclusive access
// taken and its queue drained. When a step throws, what was done is undone (ioDevice dropped before the
// library is terminated again) and the error goes on.
void OpenBenchmarkDevice(DevicePtr& ioDevice);
// Gives the access back, drops ioDevice and terminates the library once. The caller has dropped
// everything else it held of the device, so that the last Terminate finds the device free.
void CloseBenchmarkDevice(DevicePtr& ioDevice);

// Gives up one level of the thread's exclusive access for its lifetime, if the thread holds any: kernel
// times may be delivered by a task that needs the device.
class ScopedAccessRelease {
public:
    explicit ScopedAccessRelease(DevicePtr inDevice);
    ~ScopedAccessRelease();
    ScopedAccessRelease(ScopedAccessRelease const&) = delete;
    ScopedAccessRelease& operator=(ScopedAccessRelease const&) = delete;

private:
    DevicePtr mDevice;
    bool mReleased;
};

} // namespace KR
