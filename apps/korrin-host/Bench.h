#pragma once
// korrin-host bench [PATTERN]: runs the benchmarks that the library registered with the host's
// micro-benchmark library when it was loaded, each named "Suite/Benchmark" (the suite's pass, such as
// Korrin.BasicSuite_OpenCL, then the benchmark). PATTERN is a wildcard over the whole name ('*' any run
// of characters, '?' one character); without it every benchmark runs. Each result is shown with its
// unit as it finishes; a run that gives no samples without failing is shown as skipped. --list names the
// benchmarks without running any.

#include "HostOptions.h"

#include <CLI/CLI.hpp>

namespace Host {

// Adds the subcommand; the run's exit code goes to ioResult: 0 when every benchmark that ran passed, 1 when
// one failed or the pattern matched none.
void AddBenchCommand(CLI::App& ioApp, Options const& inOptions, int& ioResult);

} // namespace Host
