#pragma once
// korrin-host script METHOD [ARG]: initialises the library, defines the script classes that libraries
// registered, as the host's script engine does at its start, makes the script object "Korrin" and calls
// one of its methods through its definition, then prints the result. ARG is the method's argument, a
// number as a script passes it.

#include "HostOptions.h"

#include <CLI/CLI.hpp>

namespace Host {

// Adds the subcommand; the run's exit code goes to ioResult: 0 when the method answered, 1 when there
// is no such method or the call failed.
void AddScriptCommand(CLI::App& ioApp, Options const& inOptions, int& ioResult);

} // namespace Host
