/*
 * Points the DLL search at the folder of the linked vendor layer before the tests run, and gives
 * them a scope object that configures the layer.
 */
#include "opencl-vendors/DeviceVendorSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace KR::Testing {
namespace {

// The layer's folder: where this program found the layer it links.
std::filesystem::path LayerFolder()
{
    Dl_info info{};
    // Asks the loader which file holds one of the layer's functions; on failure the empty path
    // fails SetUp.
    if (!dladdr(reinterpret_cast<void*>(&KorrinOpenCLLayerConfigure), &info) || !info.dli_fname)
        return {};
    return std::filesystem::absolute(info.dli_fname).parent_path();
}

class SelectLayer : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::wstring const folder = LayerFolder().wstring();
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(SetDllDirectoryW(folder.c_str()));
    }
};

// Registered during static initialisation, before main; GoogleTest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const sSelectLayer = ::testing::AddGlobalTestEnvironment(new SelectLayer);

} // namespace

ScopedLayer::ScopedLayer(char const* inVendors, char const* inFail, bool inSSG)
{
    KorrinOpenCLLayerConfigure(inVendors, inSSG ? 1 : 0, inFail);
}

ScopedLayer::~ScopedLayer() { KorrinOpenCLLayerUseEnvironment(); }

} // namespace KR::Testing
