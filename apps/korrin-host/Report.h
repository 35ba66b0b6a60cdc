#pragma once
// korrin-host report: runs the host's initializers, initialises the library and prints the host's
// system-compatibility report, which carries the library's initialization log as a section.

#include "HostOptions.h"

#include <CLI/CLI.hpp>

namespace Host {

// Adds the subcommand; the run's exit code goes to ioResult: 0 when the report holds the library's
// section, 1 when it does not (the report module was not loaded or did not take it).
void AddReportCommand(CLI::App& ioApp, Options const& inOptions, int& ioResult);

} // namespace Host
