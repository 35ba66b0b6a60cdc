#include "cuda/backend/DriverTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <boost/locale/encoding_utf.hpp>

#include <cstdlib>

namespace KR::Testing {

ScopedDriverFolder::ScopedDriverFolder(std::string const& inFolder,
                                       std::vector<std::pair<std::string, std::string>> inEnvironment)
    : mEnvironment(std::move(inEnvironment))
{
    EXPECT_TRUE(SetDllDirectoryW(boost::locale::conv::utf_to_utf<wchar_t>(inFolder).c_str())) << inFolder;
    CUDADriverAPI = {};
    for (auto const& [name, value] : mEnvironment)
        setenv(name.c_str(), value.c_str(), 1);
}

ScopedDriverFolder::~ScopedDriverFolder()
{
    for (auto const& [name, value] : mEnvironment)
        unsetenv(name.c_str());
    SetDllDirectoryW(nullptr);
    CUDADriverAPI = {};
}

std::string SoftwareDriverFolder() { return KORRIN_CUDA_DRIVER_FOLDER; }

std::string TestDriverFolder(std::string const& inVariant) { return KORRIN_CUDA_TEST_DRIVERS "/" + inVariant; }

void* DriverExport(char const* inName)
{
    HMODULE const driver = LoadLibraryW(L"nvcuda.dll");
    if (!driver)
        return nullptr;
    void* const entry = reinterpret_cast<void*>(GetProcAddress(driver, inName));
    FreeLibrary(driver);
    return entry;
}

} // namespace KR::Testing
