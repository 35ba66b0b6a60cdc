// Every test program keeps its preferences, caches and data under the build folder, never in the
// user's home: the host's folders follow these variables. Set before any test runs.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The CPU runtime's working folder of this process, removed when the process ends.
class RuntimeFolder {
public:
    RuntimeFolder() : mPath(std::string(KORRIN_TEST_HOME) + "/pocl/" + std::to_string(::getpid()))
    {
        std::filesystem::create_directories(mPath);
    }
    ~RuntimeFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }

    std::string const& Path() const { return mPath; }

private:
    std::string mPath;
};

bool SetTestHome()
{
    std::string const home = KORRIN_TEST_HOME;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    // Test processes that build the same program side by side in one working folder of the CPU runtime
    // make its compiler fail; each process gets a folder of its own. The runtime's kernel cache stays on:
    // without it, two equal programs of one process share a build folder that the first one released
    // removes, and the runtime aborts when the other then needs its compiled work-group function.
    static RuntimeFolder const sRuntimeFolder;
    ::setenv("POCL_CACHE_DIR", sRuntimeFolder.Path().c_str(), 1);
    return true;
}

[[maybe_unused]] bool const sTestHomeSet = SetTestHome();

} // namespace
