#pragma once
// The library's kernel modules as its registry lists them, in its order, with the kernels of each; and the
// plain name and rank under which a device of a vendor is served a module that vendors have variants of.

#include <Korrin/Types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace KR::Testing {

struct RegisteredModule {
    char const* mKey;
    std::size_t mKernels;               // kernels the text defines
    std::vector<char const*> mNamed;    // kernels named here (a family is counted, not listed)
    bool mOpenCLOnly = false;           // the whole module
    std::vector<char const*> mOnOpenCL; // its kernels that only OpenCL has
};

// The registry in its order.
extern std::vector<RegisteredModule> const kModuleRegistry;

struct Variant {
    std::string mName; // the module's plain name
    int mRank;         // 0: the device's own vendor, 1: no vendor, 2 on: the others, in preference order
};

// The module of a registry key, as a device of inVendor ranks it.
Variant VariantOf(std::string const& inKey, DeviceVendor inVendor);

} // namespace KR::Testing
