#pragma once
// Listing the OpenCL platforms and devices of the machine through the library's binding of the runtime.

#include <Korrin/Export.h>
#include <Korrin/OpenCL/OpenCLTypes.h>

#include <vector>

namespace KR {

// Appends the runtime's platforms to ioPlatforms, keeping what it holds, so that repeated calls append.
// Returns the runtime's code: the count query's when it fails (nothing is added), success when there
// are no platforms, otherwise that of fetching the handles. A fault inside the runtime's calls leaves
// ioPlatforms as it was and returns CL_INVALID_OPERATION.
KR_EXPORT cl_int GetPlatformIDs(std::vector<cl_platform_id>& ioPlatforms);

// The same for the devices of inPlatform whose type is in inTypes (a mask of CL_DEVICE_TYPE_* bits).
KR_EXPORT cl_int GetDeviceIDs(cl_platform_id inPlatform, cl_device_type inTypes, std::vector<cl_device_id>& ioDevices);

} // namespace KR
