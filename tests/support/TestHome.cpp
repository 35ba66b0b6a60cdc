// Every test program keeps its preferences, caches and data under the build folder, never in the
// user's home: the host's folders follow these variables. Set before any test runs.

#include <cstdlib>
#include <string>

namespace {

bool SetTestHome()
{
    std::string const home = KORRIN_TEST_HOME;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    // Test processes that start side by side on an empty kernel cache of the CPU runtime have made its
    // compiler fail an internal assertion; the tests exercise Korrin's binary cache, not the runtime's.
    ::setenv("POCL_KERNEL_CACHE", "0", 1);
    return true;
}

[[maybe_unused]] bool const sTestHomeSet = SetTestHome();

} // namespace
