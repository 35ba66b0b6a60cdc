#include "library/Creators.h"

#include "opencl/OpenCLCreator.h"

namespace KR {

std::map<DeviceFramework, FrameworkCreator> BuildCreatorTable([[maybe_unused]] bool inTryCUDA, bool inTryOpenCL,
                                                              [[maybe_unused]] bool inTryDirectX)
{
    // One row per backend of this build.
    std::map<DeviceFramework, FrameworkCreator> table{
        {kDeviceFramework_OpenCL, {"OpenCL", kDeviceFramework_OpenCL, CreateOpenCLDevices, inTryOpenCL}},
    };
    return table;
}

qelcore::UTF8StringStream& InitializationLog()
{
    static qelcore::UTF8StringStream sLog;
    return sLog;
}

} // namespace KR
