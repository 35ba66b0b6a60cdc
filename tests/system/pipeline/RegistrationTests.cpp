// The kernel library as the initialised devices see it: the library offers OpenCL every module in its
// registry order, each text holding the module's kernels, and every framework's device finds the modules
// and kernels by the same names, but for those that exist on OpenCL alone.

#include "SystemSupport.h"

#include "support/ModuleRegistry.h"

#include "core/modules/ModuleManagerCommon.h"
#include "opencl/OpenCLModuleSources.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/ModuleManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace KR::Testing {
namespace {

struct OfferedModule {
    std::string mKey;
    std::vector<std::string> mKernels; // the text's kernel entries, in text order
};

std::vector<std::string> KernelEntries(std::string const& inText)
{
    static std::regex const sEntry(R"(__kernel\s+(?:__attribute__\s*\(\([^;{]*?\)\)\s*)*void\s+(\w+)\s*\()");
    std::vector<std::string> names;
    for (auto match = std::sregex_iterator(inText.begin(), inText.end(), sEntry); match != std::sregex_iterator();
         ++match)
        names.push_back((*match)[1]);
    return names;
}

// The text as a GPU's runtime compiles it: without the branches kept for a processor's device.
std::string GPUForm(std::string const& inText)
{
    std::istringstream lines(inText);
    std::string text;
    int depth = 0;    // of the conditionals open
    int skipping = 0; // the depth of the processor branch being left out; 0 when none
    for (std::string line; std::getline(lines, line);) {
        std::size_t const start = line.find_first_not_of(" \t");
        std::string_view const directive =
            start == std::string::npos ? std::string_view{} : std::string_view(line).substr(start);
        if (directive.starts_with("#if")) {
            ++depth;
            if (!skipping && directive == "#ifdef KR_OPENCL_CPU_DEVICE") {
                skipping = depth;
                continue;
            }
        } else if (directive.starts_with("#else") && skipping == depth) {
            skipping = 0;
            continue;
        } else if (directive.starts_with("#endif")) {
            if (skipping == depth)
                skipping = 0;
            --depth;
        }
        if (!skipping)
            text += line + '\n';
    }
    return text;
}

// What the library's loader hands a GPU's OpenCL runtime, the pieces of each module joined.
std::vector<OfferedModule> OfferedModules()
{
    std::vector<OfferedModule> modules;
    qelcore::threads::RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "RegistrationTests");
    CollectOpenCLModuleSources([&](OpenCLModuleSources const& inSources) {
        for (OpenCLModuleSources::Module const& module : inSources.GetModules()) {
            std::string text;
            for (auto piece = module.begin() + 1; piece != module.end(); ++piece)
                text += *piece;
            modules.push_back({module.front(), KernelEntries(GPUForm(text))});
        }
    });
    return modules;
}

bool Contains(std::vector<char const*> const& inNames, std::string const& inName)
{
    return std::find(inNames.begin(), inNames.end(), inName) != inNames.end();
}

TEST(Registration, OpenCLIsOfferedEveryModuleInOrderWithItsKernels)
{
    ASSERT_TRUE(SystemDevice(kDeviceFramework_OpenCL)) << "no OpenCL device";
    std::vector<OfferedModule> const offered = OfferedModules();
    ASSERT_EQ(offered.size(), kModuleRegistry.size());
    std::size_t kernels = 0;
    for (std::size_t i = 0; i < kModuleRegistry.size(); ++i) {
        RegisteredModule const& registered = kModuleRegistry[i];
        EXPECT_EQ(offered[i].mKey, registered.mKey) << "module " << i + 1;
        std::set<std::string> const distinct(offered[i].mKernels.begin(), offered[i].mKernels.end());
        EXPECT_EQ(distinct.size(), offered[i].mKernels.size()) << registered.mKey << " defines a kernel twice";
        EXPECT_EQ(offered[i].mKernels.size(), registered.mKernels) << registered.mKey;
        for (char const* name : registered.mNamed)
            EXPECT_TRUE(distinct.count(name)) << registered.mKey << " lacks " << name;
        kernels += offered[i].mKernels.size();
    }
    EXPECT_EQ(kernels, 318u) << "the registry's 317 and the byte copy";
}

class RegistrationTest : public SystemTest {};

// The row a device is served under each plain name: its vendor's, else the plain one, else the first
// variant (a device of no vendor only).
std::vector<std::size_t> RowsServed(DeviceVendor inVendor)
{
    std::map<std::string, std::size_t> best;
    for (std::size_t i = 0; i < kModuleRegistry.size(); ++i) {
        Variant const variant = VariantOf(kModuleRegistry[i].mKey, inVendor);
        if (variant.mRank > 1 && inVendor != kDeviceVendor_Unknown)
            continue;
        auto const [at, inserted] = best.emplace(variant.mName, i);
        if (!inserted && VariantOf(kModuleRegistry[at->second].mKey, inVendor).mRank > variant.mRank)
            at->second = i;
    }
    std::vector<std::size_t> rows;
    for (auto const& entry : best)
        rows.push_back(entry.second);
    return rows;
}

// Every kernel of the OpenCL texts is found on the device by its module's and its own name; a vendor's own
// module is served under the module's plain name.
TEST_P(RegistrationTest, TheDeviceFindsEveryModuleAndKernelByName)
{
    std::vector<OfferedModule> const offered = OfferedModules();
    ASSERT_EQ(offered.size(), kModuleRegistry.size());
    ScopedExclusiveDeviceAccess const access(mDevice);
    std::vector<std::size_t> const rows = RowsServed(mDevice->mVendor);
    EXPECT_EQ(rows.size(), kModuleRegistry.size() - 3) << "two Gaussian and one deinterlace variant are not served";
    for (std::size_t const row : rows) {
        RegisteredModule const& registered = kModuleRegistry[row];
        if (registered.mOpenCLOnly && GetParam() != kDeviceFramework_OpenCL)
            continue;
        std::string const name = VariantOf(registered.mKey, mDevice->mVendor).mName;
        void* const module = mDevice->FindModule(name);
        ASSERT_NE(module, nullptr) << name;
        for (std::string const& kernelName : offered[row].mKernels) {
            if (GetParam() != kDeviceFramework_OpenCL && Contains(registered.mOnOpenCL, kernelName))
                continue;
            void* const kernel = mDevice->mModuleManager->GetKernel(nullptr, module, kernelName.c_str(), name.c_str());
            ASSERT_NE(kernel, nullptr) << registered.mKey << " as " << name << ": " << kernelName;
            // The CUDA and OpenCL managers hand out KernelObjects; DirectX's handle is its own.
            if (GetParam() != kDeviceFramework_DirectX) {
                EXPECT_EQ(static_cast<KernelObject*>(kernel)->mName, kernelName);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(System, RegistrationTest, ::testing::ValuesIn(SystemFrameworks()), SystemFrameworkName);

} // namespace
} // namespace KR::Testing
