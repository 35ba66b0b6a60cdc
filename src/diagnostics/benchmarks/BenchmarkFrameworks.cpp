/*
 * Supplies the device frameworks a benchmark can run over, as a plain list and as suite parameters
 * made from it, and names a parameter after its framework.
 */
#include "diagnostics/benchmarks/BenchmarkSuite.h"

#include <Korrin/Benchmarks.h>

namespace KR::bench {

std::vector<DeviceFramework> const& GetDeviceFrameworks()
{
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static std::vector<DeviceFramework> const sFrameworks = {kDeviceFramework_CUDA, kDeviceFramework_OpenCL,
                                                             kDeviceFramework_DirectX};
    return sFrameworks;
}

std::vector<FrameworkParam> const& GetDeviceFrameworkParams()
{
    static std::vector<FrameworkParam> const sParams =
        tachy::MakeParameters(FrameworkParam{}, &FrameworkParam::framework, GetDeviceFrameworks(), false);
    return sParams;
}

// Assigns framework alone; anything else the object carries keeps its own value.
FrameworkParam& FrameworkParam::operator=(FrameworkParam const& inOther)
{
    framework = inOther.framework;
    return *this;
}

FrameworkParam& FrameworkParam::operator=(FrameworkParam&& inOther)
{
    framework = inOther.framework;
    return *this;
}

std::string FrameworkParam::ToString() const { return GetDeviceFrameworkName(framework); }

} // namespace KR::bench
