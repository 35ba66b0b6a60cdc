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
    // The CPU runtime's kernel cache is shared by every test process (tests/CMakeLists.txt says why). It
    // stays on: without it, two equal programs of one process share a build folder that the first one
    // released removes, and the runtime aborts when the other then needs its compiled work-group function.
    ::setenv("POCL_CACHE_DIR", KORRIN_TEST_RUNTIME_CACHE, 1);
    // The Vulkan driver's shader cache is shared the same way.
    ::setenv("MESA_SHADER_CACHE_DIR", KORRIN_TEST_SHADER_CACHE, 1);
    return true;
}

[[maybe_unused]] bool const sTestHomeSet = SetTestHome();

} // namespace
