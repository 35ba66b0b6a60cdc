#pragma once
// korrin-host check: runs the checks that the library registered with the host's check runner when it
// was loaded. GoogleTest's own options select and repeat them (--gtest_filter=..., --gtest_list_tests,
// --gtest_also_run_disabled_tests). A framework without a device skips its cases, so a run where nothing
// ran would pass: --require FRAMEWORK fails the run when that framework has no device.

#include "HostOptions.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace Host {

struct CheckOptions {
    std::vector<std::string> mRequired; // framework names
};

// Adds the subcommand; the run's exit code goes to ioResult: 0 when every check passed or skipped, 1 on a
// failure or a required framework without a device.
void AddCheckCommand(CLI::App& ioApp, Options const& inOptions, CheckOptions& outCheckOptions, int& ioResult);

} // namespace Host
