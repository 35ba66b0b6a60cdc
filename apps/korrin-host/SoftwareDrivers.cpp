#include "SoftwareDrivers.h"

#include <windows.h>

#include <qelcore/Debug.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace Host {
namespace {

struct SoftwareDriver {
    char const* mName;
    char const* mVendor; // of the OpenCL layer; null for the CUDA and Direct3D 12 drivers and the camera decoders
    char const* mFolder; // under lib/drivers; null for the camera decoders
};

constexpr SoftwareDriver kDrivers[] = {{"opencl-amd", "amd", "opencl"},
                                       {"opencl-intel", "intel", "opencl"},
                                       {"cuda", nullptr, "cuda"},
                                       {"directx", nullptr, "direct3d12"},
                                       {"raw", nullptr, nullptr}};

// The software drivers lie in lib/drivers/<folder> beside the folder of the executable.
std::filesystem::path DriverFolder(char const* inFolder)
{
    wchar_t program[4096];
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    std::filesystem::path const folder = std::filesystem::path(std::wstring(program, length)).parent_path();
    return (folder.parent_path() / "lib" / "drivers" / inFolder).lexically_normal();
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
    SoftwareDriver const* const driver = FindDriver(inName);
    if (!driver)
        return "unknown software driver '" + inName + "' (known: opencl-amd, opencl-intel, cuda, directx, raw)";
    if (!driver->mFolder)
        return "";
    std::filesystem::path const folder = DriverFolder(driver->mFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return "the software driver '" + inName + "' is missing: no folder " + folder.string();
    return "";
}

void SelectSoftwareDrivers(std::vector<std::string> const& inNames)
{
    std::string vendors;
    char const* folder = nullptr;
    for (SoftwareDriver const& driver : kDrivers) {
        bool const asked = std::find(inNames.begin(), inNames.end(), driver.mName) != inNames.end();
        if (asked && !driver.mFolder)
            setenv("KORRIN_SOFTWARE_RAW", "1", 1); // the camera decoders load only when asked for
        else if (asked && driver.mVendor)
            vendors += (vendors.empty() ? "" : "+") + std::string(driver.mVendor);
        if (asked && driver.mFolder) {
            // The one DLL directory holds the OpenCL layer, the CUDA driver or the Direct3D 12 driver.
            if (folder && std::string(folder) != driver.mFolder) {
                std::fprintf(stderr, "the software drivers of '%s' and '%s' cannot be used together\n", folder,
                             driver.mFolder);
                std::exit(EXIT_FAILURE);
            }
            folder = driver.mFolder;
            // The library looks for Direct3D 12 devices only when asked to.
            if (std::string(driver.mName) == "directx")
                qelcore::debug::DebugDatabase::Instance().SetEntry("KR.DirectX", "true");
        }
    }
    if (!folder)
        return;
    SetDllDirectoryW(DriverFolder(folder).wstring().c_str());
    if (!vendors.empty())
        setenv("KORRIN_OPENCL_LAYER", vendors.c_str(), 1);
}

} // namespace Host
