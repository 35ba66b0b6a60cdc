/*
 * Pairs each framework with its creator function and a flag that says whether to try it; DirectX
 * needs both the caller's wish and the configuration setting.
 */
#include "library/Creators.h"

#include "core/config/Config.h"
#include "cuda/CUDACreator.h"
#include "directx/DirectXCreator.h"
#include "opencl/OpenCLCreator.h"

namespace KR {

bool DirectXEnabled() { return ReadConfigBool("KR.DirectX", false); }

std::map<DeviceFramework, FrameworkCreator> BuildCreatorTable(bool inTryCUDA, bool inTryOpenCL, bool inTryDirectX)
{
    // One row per backend of this build.
    bool const tryDirectX = inTryDirectX && DirectXEnabled();
    // The map sorts by enumerator, so iteration follows framework order whatever the order of
    // these rows.
    std::map<DeviceFramework, FrameworkCreator> table{
        {kDeviceFramework_CUDA, {"CUDA", kDeviceFramework_CUDA, CreateCUDADevices, inTryCUDA}},
        {kDeviceFramework_OpenCL, {"OpenCL", kDeviceFramework_OpenCL, CreateOpenCLDevices, inTryOpenCL}},
        {kDeviceFramework_DirectX, {"DirectX", kDeviceFramework_DirectX, CreateDirectXDevices, tryDirectX}},
    };
    return table;
}

} // namespace KR
