/*
 * Opens the device for a context's lifetime; the shared suite is a function-local static, made on
 * first call, so static initialisers in other files can register with it.
 */
#include "diagnostics/experiments/ExperimentContext.h"

namespace KR {

ExperimentContext::ExperimentContext(DeviceParameter const& inParameter) : mDevice(ResolveDeviceParameter(inParameter))
{
    if (!mDevice)
        throw tachy::ContextSkipException();
    OpenBenchmarkDevice(mDevice);
}

ExperimentContext::~ExperimentContext() { CloseBenchmarkDevice(mDevice); }

tachy::SuitePtr<ExperimentContext> GetExperimentSuite()
{
    static tachy::SuitePtr<ExperimentContext> const sSuite = std::make_shared<tachy::Suite<ExperimentContext>>("");
    return sSuite;
}

} // namespace KR
