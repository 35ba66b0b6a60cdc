// The CUDA module manager: the module set a device uses, a module the driver rejects, a kernel that is
// missing, and the modules the build's PTX folder offers.

#include "cuda/backend/DriverTestSupport.h"
#include "cuda/CUDADevice.h"
#include "cuda/CUDAModuleManager.h"
#include "support/Assertions.h"

#include <Korrin/CommandQueue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace KR::Testing {
namespace {

// Calls the steps of the CUDA module manager one at a time, on a device that is constructed but
// never initialised. The compute capability written into the device decides the module set; the
// modules of a set are then discovered as data, loaded and searched for kernels. Loading needs a
// driver and a current context, which ContextCurrent supplies, while choosing the set needs
// neither.
TEST(CUDAModules, EveryDeviceFromComputeCapability3UsesTheLastSet)
{
    std::pair<double, u64> const cases[] = {{3.0, 2}, {5.2, 2}, {8.6, 2}, {2.1, 1}, {1.3, 0}};
    for (auto const& [capability, set] : cases) {
        DevicePtr const device(new CUDADevice(0, 0, 0));
        device->mComputeCapability = capability;
        CUDADeviceModuleManager manager(device);
        EXPECT_EQ(manager.GetModuleSetIndex(), set) << capability;
    }
}

class ContextCurrent {
public:
    ContextCurrent() : mDriver(SoftwareDriverFolder())
    {
        EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
        EXPECT_EQ(CUDADriverAPI.cuCtxCreate(&mContext, CU_CTX_SCHED_YIELD, 0), CUDA_SUCCESS);
    }
    // Runs before mDriver is destroyed, so the driver folder is still in place.
    ~ContextCurrent() { CUDADriverAPI.cuCtxDestroy(mContext); }

private:
    ScopedDriverFolder mDriver;
    CUcontext mContext = nullptr;
};

TEST(CUDAModules, LoadsTheBuildsModulesAndRefusesOthers)
{
    ContextCurrent const context;
    DevicePtr const device(new CUDADevice(0, 0, 0));
    device->mComputeCapability = 7.5;
    CUDADeviceModuleManager manager(device);
    DeviceModuleManagerCommon::ModuleDataMap data;
    DeviceModuleManagerCommon::ModuleList toLoad;
    // Set 2 is the one that a capability of 7.5 selects.
    manager.DiscoverModulesImpl(2, data, toLoad);
    ASSERT_EQ(data.count("TestKernelLaunch"), 1u);
    EXPECT_NE(std::find(toLoad.begin(), toLoad.end(), "TestKernelLaunch"), toLoad.end());
    EXPECT_EQ(data["TestKernelLaunch"].size(), 1u);

    void* const module = manager.LoadModuleImpl("TestKernelLaunch", data["TestKernelLaunch"]);
    ASSERT_NE(module, nullptr);
    int fallback = 0;
    auto* const kernel =
        static_cast<KernelObject*>(manager.GetKernel(nullptr, module, "BufferWriteHardCoded", "TestKernelLaunch"));
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(kernel->mName, "BufferWriteHardCoded");
    // Without the module's name the lookup yields a different object for the same kernel.
    EXPECT_NE(manager.GetKernel(nullptr, module, "BufferWriteHardCoded", nullptr), kernel);
    // The first argument is what the caller gets back when the module has no such kernel.
    EXPECT_EQ(manager.GetKernel(&fallback, module, "NoSuchKernel", nullptr), &fallback);
    manager.UnloadModule(module);

    ExpectAssertions const assertions;
    EXPECT_EQ(manager.LoadModuleImpl("Broken", {"not a module"}), nullptr);
    // The rejected module must report exactly one assertion, besides returning null.
    ASSERT_EQ(assertions.Count(), 1u);
    EXPECT_NE(assertions.Reports()[0].find("Failed to load module: Broken, error: CUDA_ERROR_"), std::string::npos)
        << assertions.Reports()[0];
}

} // namespace
} // namespace KR::Testing
