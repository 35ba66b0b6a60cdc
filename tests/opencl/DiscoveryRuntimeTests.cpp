// The creator on machines without a usable OpenCL runtime, each in a process of its own: one where the
// runtime library cannot be loaded, one where it loads but lists no platform.

#include "opencl/DeviceTestSupport.h"
#include "opencl/OpenCLCreator.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace KR::Testing {
namespace {

// Every file that the dynamic loader may take for the runtime library, as a real path.
std::set<std::filesystem::path> RuntimeLibraryFiles()
{
    std::vector<std::string> folders{
        "/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"};
    if (char const* const extra = std::getenv("LD_LIBRARY_PATH")) {
        std::istringstream list(extra);
        for (std::string folder; std::getline(list, folder, ':');)
            folders.push_back(folder);
    }
    std::set<std::filesystem::path> files;
    for (std::string const& folder : folders) {
        std::error_code error;
        std::filesystem::path const file = std::filesystem::canonical(folder + "/libOpenCL.so.1", error);
        if (!error)
            files.insert(file);
    }
    return files;
}

// Runs the creator and prints its log; 0 when the log is inExpected and no device was made.
int CreateAndCompare(char const* inExpected)
{
    ScopedFlags const flags(DefaultTestFlags());
    std::vector<DevicePtr> devices;
    qelcore::UTF8StringStream log;
    CreateOpenCLDevices(devices, log);
    std::fprintf(stderr, "devices: %zu, log: %s", devices.size(), log.str().c_str());
    return devices.empty() && log.str() == inExpected ? 0 : 1;
}

// In a mount namespace of this process only, every runtime library file is replaced by an empty one.
int CreateWithoutRuntime()
{
    std::set<std::filesystem::path> const files = RuntimeLibraryFiles();
    if (files.empty())
        return 10;
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::perror("a private mount namespace (needs root)");
        return 11;
    }
    for (std::filesystem::path const& file : files) {
        if (mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::perror(file.c_str());
            return 12;
        }
    }
    return CreateAndCompare("No OpenCL Devices found\n");
}

int CreateWithoutPlatforms()
{
    std::filesystem::path const empty = std::filesystem::temp_directory_path() / "korrin-no-opencl-vendors";
    std::filesystem::create_directories(empty);
    setenv("OCL_ICD_VENDORS", empty.c_str(), 1);
    return CreateAndCompare("OpenCL system device count: 0\n");
}

TEST(OpenCLDiscoveryRuntime, WithoutTheRuntimeLibraryTheLogSaysSoAndNothingIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CreateWithoutRuntime()), ::testing::ExitedWithCode(0),
                "devices: 0, log: No OpenCL Devices found");
}

TEST(OpenCLDiscoveryRuntime, ARuntimeWithoutPlatformsListsNoDevice)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CreateWithoutPlatforms()), ::testing::ExitedWithCode(0),
                "devices: 0, log: OpenCL system device count: 0");
}

} // namespace
} // namespace KR::Testing
