#pragma once
// The DirectX row of Initialize's creator table.

#include <Korrin/Device.h>

#include <qelcore/String.h>

#include <vector>

namespace KR {

// Appends a device per hardware adapter that takes a Direct3D 12 device at feature level 12.0; without
// one the log says "No DirectX devices Found".
void CreateDirectXDevices(std::vector<DevicePtr>& ioDevices, qelcore::UTF8StringStream& ioLog);

} // namespace KR
