#pragma once
// Experiments compare kernel variants on one device. They run in a suite of their own, which is in no
// suite tree: GetExperimentDataForDevice runs it on the device it is given.

#include "diagnostics/benchmarks/BenchmarkDevice.h"
#include "diagnostics/benchmarks/BenchmarkSuite.h"

#include <Korrin/Device.h>

#include <tachy/Tachy.h>

namespace KR {

// Holds the device, with the library initialised once more and the device's exclusive access, for one
// pass of the suite. Throws tachy::ContextSkipException when the parameter names no device.
class ExperimentContext : public tachy::IContext<DeviceParameter> {
public:
    explicit ExperimentContext(DeviceParameter const& inParameter);
    ~ExperimentContext() override;
    ExperimentContext(ExperimentContext const&) = delete;
    ExperimentContext& operator=(ExperimentContext const&) = delete;

    DevicePtr mDevice;
};

tachy::SuitePtr<ExperimentContext> GetExperimentSuite();

} // namespace KR
