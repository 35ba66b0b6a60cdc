#pragma once
// The one door from the operations into the CUDA backend: the device address of a module's global
// (a constant record or a coefficient table that the host fills before a launch), and the allocation that
// holds a device address, which the operation frame and the queue's copies check memory against.

#include <Korrin/Device.h>

namespace KR {

// The device address of the global inGlobalName of the module inModuleName on the CUDA device inDevice
// (the module is loaded when it is not yet), with its size in bytes in *outBytes when that is not null;
// 0 on any other framework and when the module or the global is missing.
unsigned long long FindCUDAModuleGlobal(DevicePtr const& inDevice, char const* inModuleName, char const* inGlobalName,
                                        unsigned long long* outBytes = nullptr);

struct CUDAAllocation {
    enum Kind {
        kFound,   // device memory: mBase and mBytes are its allocation
        kOther,   // device memory of another context
        kHost,    // page-locked or registered host memory, of a size the driver does not give
        kNone,    // no memory the device may address
        kUnknown, // another framework, or a driver that cannot tell
    };
    Kind mKind = kUnknown;
    unsigned long long mBase = 0;
    unsigned long long mBytes = 0;
};

// Asks the driver of the CUDA device inDevice about inAddress. The caller holds the device's exclusive
// access, so its context is current.
CUDAAllocation FindCUDAAllocation(DevicePtr const& inDevice, void const* inAddress);
// The same against the context inContext; only host memory is told apart in the context current on the
// calling thread.
CUDAAllocation FindCUDAAllocation(void* inContext, void const* inAddress);

} // namespace KR
