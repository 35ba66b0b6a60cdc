#pragma once
// The device micro-benchmarks are registered at load twice: in "Korrin.BasicSuite" of the host's root
// suite, which runs them on the primary device of each framework, and in an unnamed suite of its own that
// GetBenchmarkDataForDevice runs on one device.

#include "diagnostics/benchmarks/BenchmarkSuite.h"
#include "diagnostics/benchmarks/ProfileContext.h"

namespace KR {

// The unnamed per-device suite; it is in no suite tree.
tachy::SuitePtr<ProfileContext> GetDeviceBenchmarkSuite();

} // namespace KR
