#pragma once
// The context of the image-operation suites: one pass over a framework, with the library initialised
// once more and the framework's primary device held for the whole pass. A framework without a device
// still makes a context; its bodies then return at once and the run reports no samples.

#include "diagnostics/benchmarks/BenchmarkSuite.h"

#include <Korrin/Benchmarks.h>
#include <Korrin/Device.h>

#include <tachy/Tachy.h>

#include <string>

namespace KR::bench {

// The framework's name: a pass is named after its suite and this.
inline std::string GetParameterName(FrameworkParam const& inParameter) { return inParameter.ToString(); }

class FrameworkContext : public tachy::IContext<FrameworkParam> {
public:
    // When the device's access or drain throws, the device is dropped and the library terminated again
    // before the error goes on.
    explicit FrameworkContext(FrameworkParam const& inParameter);
    // The device is given back and dropped before the library is terminated.
    ~FrameworkContext() override;
    FrameworkContext(FrameworkContext const&) = delete;
    FrameworkContext& operator=(FrameworkContext const&) = delete;

    DevicePtr device; // empty when the framework has no initialised device
    DeviceFramework framework;
};

using FrameworkSuitePtr = tachy::SuitePtr<FrameworkContext>;

} // namespace KR::bench
