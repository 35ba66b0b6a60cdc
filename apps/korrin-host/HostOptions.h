#pragma once
// The options every command of the host takes, and the library's lifetime as the application runs it.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace Host {

struct Options {
    std::vector<std::string> mSettings; // KEY=VALUE entries of the debug database
    std::vector<std::string> mTraces;   // CATEGORY=LEVEL
    std::vector<std::string> mSoftware; // software drivers to use in place of the installed runtimes
};

void AddOptions(CLI::App& ioApp, Options& outOptions);

// Applies the options and runs the host's initializers, as the application does before the library starts.
void ApplyOptions(Options const& inOptions);

// Applies the options and initialises the library; terminates it at the end.
class ScopedLibrary {
public:
    explicit ScopedLibrary(Options const& inOptions);
    ~ScopedLibrary();
    ScopedLibrary(ScopedLibrary const&) = delete;
    ScopedLibrary& operator=(ScopedLibrary const&) = delete;
};

} // namespace Host
