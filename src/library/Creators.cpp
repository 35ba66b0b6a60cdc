#include "library/Creators.h"

#include "config/Config.h"

namespace KR {

std::map<DeviceFramework, FrameworkCreator> BuildCreatorTable([[maybe_unused]] bool inTryCUDA,
                                                              [[maybe_unused]] bool inTryOpenCL,
                                                              [[maybe_unused]] bool inTryDirectX)
{
    // One row per backend of this build, e.g. {kDeviceFramework_OpenCL, {"OpenCL", ..., CreateOpenCLDevices, inTryOpenCL}}.
    std::map<DeviceFramework, FrameworkCreator> table;
    return table;
}

qelcore::UTF8StringStream& InitializationLog()
{
    static qelcore::UTF8StringStream sLog;
    return sLog;
}

} // namespace KR
