#pragma once
// The one door from the operations into the CUDA backend: the device address of a module's global
// (a constant record or a coefficient table that the host fills before a launch).

#include <Korrin/Device.h>

namespace KR {

// The device address of the global inGlobalName of the module inModuleName on the CUDA device inDevice
// (the module is loaded when it is not yet), with its size in bytes in *outBytes when that is not null;
// 0 on any other framework and when the module or the global is missing.
unsigned long long FindCUDAModuleGlobal(DevicePtr const& inDevice, char const* inModuleName, char const* inGlobalName,
                                        unsigned long long* outBytes = nullptr);

} // namespace KR
