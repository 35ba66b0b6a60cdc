#include "SoftwareDrivers.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace Host {
namespace {

struct SoftwareDriver {
    char const* mName;
    char const* mVendor; // of the OpenCL layer
};

constexpr SoftwareDriver kDrivers[] = {{"opencl-amd", "amd"}, {"opencl-intel", "intel"}};

// The OpenCL layer lies in lib/drivers/opencl beside the folder of the executable.
std::filesystem::path OpenCLLayerFolder()
{
    wchar_t program[4096];
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    std::filesystem::path const folder = std::filesystem::path(std::wstring(program, length)).parent_path();
    return (folder.parent_path() / "lib" / "drivers" / "opencl").lexically_normal();
}

SoftwareDriver const* FindDriver(std::string const& inName)
{
    for (SoftwareDriver const& driver : kDrivers)
        if (inName == driver.mName)
            return &driver;
    return nullptr;
}

} // namespace

std::string CheckSoftwareDriver(std::string const& inName)
{
    if (!FindDriver(inName))
        return "unknown software driver '" + inName + "' (known: opencl-amd, opencl-intel)";
    std::error_code error;
    if (!std::filesystem::is_directory(OpenCLLayerFolder(), error))
        return "the software driver '" + inName + "' is missing: no folder " + OpenCLLayerFolder().string();
    return "";
}

void SelectSoftwareDrivers(std::vector<std::string> const& inNames)
{
    std::string vendors;
    for (SoftwareDriver const& driver : kDrivers) {
        bool const asked = std::find(inNames.begin(), inNames.end(), driver.mName) != inNames.end();
        if (asked)
            vendors += (vendors.empty() ? "" : "+") + std::string(driver.mVendor);
    }
    if (vendors.empty())
        return;
    SetDllDirectoryW(OpenCLLayerFolder().wstring().c_str());
    setenv("KORRIN_OPENCL_LAYER", vendors.c_str(), 1);
}

} // namespace Host
