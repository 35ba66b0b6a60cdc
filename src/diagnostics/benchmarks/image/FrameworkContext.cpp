/*
 * Brackets a benchmark pass, initialising the library before the device is looked up and held, and
 * terminating it last.
 */
#include "diagnostics/benchmarks/image/FrameworkContext.h"

#include "diagnostics/benchmarks/BenchmarkDevice.h"

#include <Korrin/Korrin.h>

namespace KR::bench {

FrameworkContext::FrameworkContext(FrameworkParam const& inParameter) : framework(inParameter.framework)
{
    InitializeForBenchmarks();
    try {
        device = GetPrimaryDevice(framework);
        HoldBenchmarkDevice(device);
    } catch (...) {
        // The destructor does not run after a throwing constructor, so the initialisation is
        // undone here.
        device.reset();
        Terminate();
        throw;
    }
}

FrameworkContext::~FrameworkContext()
{
    ReleaseBenchmarkDevice(device);
    Terminate();
}

} // namespace KR::bench
