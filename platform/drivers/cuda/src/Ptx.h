#pragma once
// What the driver takes from a module's PTX text: its kernels with their parameter layout, its variables,
// its texture references and the name of its CPU build.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace KorrinCuda {

struct PtxParameter {
    std::string mName;
    size_t mSize = 0;   // bytes
    size_t mAlign = 1;  // bytes
    size_t mOffset = 0; // bytes into the parameter block
};

struct PtxEntry {
    std::string mName;
    std::vector<PtxParameter> mParameters;
    size_t mSize = 0; // bytes of the parameter block: the end of the last parameter
};

struct PtxVariable {
    std::string mName;
    size_t mSize = 0;
    size_t mAlign = 1;
    std::vector<std::byte> mInitial; // empty, or mSize bytes
};

struct PtxModule {
    std::string mCpuModule;
    std::vector<PtxEntry> mEntries;
    std::vector<PtxVariable> mVariables; // .global and .const
    std::vector<std::string> mTexRefs;
};

// False with a reason for text that is not PTX this driver understands.
bool ParsePtx(std::string_view inText, PtxModule& outModule, std::string& outError);

} // namespace KorrinCuda
