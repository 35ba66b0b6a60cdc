#pragma once
// Choosing the driver that "nvcuda.dll" loads in a test: the software driver, or one of the tests' own
// drivers that lack exports.

#include "cuda/CUDADriverApi.h"

#include <string>
#include <utility>
#include <vector>

namespace KR::Testing {

// While it lives, "nvcuda.dll" is looked for in inFolder first; starts from an empty entry table and sets
// the environment variables given (the test drivers read theirs at each call).
class ScopedDriverFolder {
public:
    explicit ScopedDriverFolder(std::string const& inFolder,
                                std::vector<std::pair<std::string, std::string>> inEnvironment = {});
    ~ScopedDriverFolder();
    ScopedDriverFolder(ScopedDriverFolder const&) = delete;
    ScopedDriverFolder& operator=(ScopedDriverFolder const&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> mEnvironment;
};

std::string SoftwareDriverFolder();
// "full", "no-luid", "no-version" or "no-interop".
std::string TestDriverFolder(std::string const& inVariant);

// The address the loaded driver exports under inName, or null.
void* DriverExport(char const* inName);

} // namespace KR::Testing
