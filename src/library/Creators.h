#pragma once
// The framework creators that Initialize calls, in framework order. A creator appends the devices it
// accepts to the device vector, each with the global index of the position it takes, and may write
// lines to the initialization log.

#include <Korrin/Device.h>

#include <qelcore/String.h>

#include <map>
#include <string>
#include <vector>

namespace KR {

using DeviceCreator = void (*)(std::vector<DevicePtr>&, qelcore::UTF8StringStream&);

struct FrameworkCreator {
    std::string mName;
    DeviceFramework mFramework;
    DeviceCreator mCreate;
    bool mTry;
};

// Whether Direct3D 12 is offered: "KR.DirectX" is on (default off).
bool DirectXEnabled();

// CUDA, OpenCL and, while DirectXEnabled, Direct3D 12: the backends this build has.
std::map<DeviceFramework, FrameworkCreator> BuildCreatorTable(bool inTryCUDA, bool inTryOpenCL, bool inTryDirectX);

} // namespace KR
