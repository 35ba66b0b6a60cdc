#pragma once
// Finding a kernel by module and kernel name.

#include <Korrin/Device.h>

namespace KR {

// The kernel handle of inKernelName in the module found for inModuleName (a module name or the caller's
// source path), or null when either is missing. CUDA and OpenCL make a new handle at every call, which
// the caller keeps; it stays usable while the device's context generation is unchanged.
void* GetKernelFromModule(DevicePtr const& inDevice, char const* inModuleName, char const* inKernelName);

} // namespace KR
