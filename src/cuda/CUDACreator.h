#pragma once
// The CUDA row of Initialize's creator table.

#include <Korrin/Device.h>

#include <qelcore/String.h>

#include <vector>

namespace KR {

// Loads the driver (the current interface first, then the first one) and appends its accepted devices to
// ioDevices, writing the enumeration to ioLog. Without a driver the log says "No CUDA devices Found".
void CreateCUDADevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog);

} // namespace KR
