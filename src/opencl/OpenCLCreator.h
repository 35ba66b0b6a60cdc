#pragma once
// The OpenCL row of Initialize's creator table.

#include <Korrin/Device.h>

#include <qelcore/String.h>

#include <vector>

namespace KR {

// Appends the accepted OpenCL devices, in rank order, to ioDevices, and writes the enumeration to ioLog.
// Without an OpenCL runtime the log says "No OpenCL Devices found" and nothing is appended.
void CreateOpenCLDevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog);

} // namespace KR
