// Device discovery over the software driver: what each device holds, the log, the devices that a failing
// query drops, virtual GPUs, and contexts.

#include "cuda/backend/DriverTestSupport.h"
#include "cuda/CUDACreator.h"
#include "cuda/CUDADevice.h"
#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#include <filesystem>
#include <string>

namespace KR::Testing {
namespace {

using ControlSetDevices = int (*)(char const*);
using ControlFailCall = void (*)(char const*, unsigned);
using ControlLiveObjects = std::size_t (*)(char*, std::size_t);

template <class Control>
Control DriverControl(char const* inName)
{
    return reinterpret_cast<Control>(DriverExport(inName));
}

// The software driver with the given device list, loaded as discovery loads it.
class SoftwareDevices {
public:
    explicit SoftwareDevices(char const* inDevices) : mDriver(SoftwareDriverFolder())
    {
        EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
        EXPECT_EQ(DriverControl<ControlSetDevices>("KorrinCudaSetDevices")(inDevices), 0);
    }
    ~SoftwareDevices() { DriverControl<ControlSetDevices>("KorrinCudaSetDevices")(""); }

    std::vector<DevicePtr> Discover(u32 inBase = 0)
    {
        std::vector<DevicePtr> devices = {DevicePtr()};
        mLog.str("");
        CUDADevice::Create(devices, inBase, mLog);
        return devices;
    }
    std::string Log() const { return mLog.str(); }

private:
    ScopedDriverFolder mDriver;
    qelcore::UTF8StringStream mLog;
};

CUDADevice& AsCUDA(DevicePtr const& inDevice) { return dynamic_cast<CUDADevice&>(*inDevice); }

constexpr u64 kMiB = u64{1} << 20;

TEST(CUDADiscovery, DescribesEveryDeviceInOrder)
{
    SoftwareDevices driver("Alpha,7.5,4096;Beta,8.6,2048");
    std::vector<DevicePtr> const devices = driver.Discover(5);
    ASSERT_EQ(devices.size(), 2u);
    struct Expected {
        char const* mName;
        double mCapability;
        u64 mTotal;
    };
    Expected const expected[] = {{"Alpha (software)", 7.5, 4096 * kMiB}, {"Beta (software)", 8.6, 2048 * kMiB}};
    for (u32 index = 0; index < 2; ++index) {
        CUDADevice& device = AsCUDA(devices[index]);
        EXPECT_EQ(device.mFramework, kDeviceFramework_CUDA);
        EXPECT_EQ(device.mFrameworkIndex, index);
        EXPECT_EQ(device.mGlobalIndex, 5 + index);
        EXPECT_EQ(device.mVendor, kDeviceVendor_NVIDIA);
        EXPECT_EQ(device.mPlatformVendor, kDeviceVendor_NVIDIA);
        EXPECT_EQ(device.mName, expected[index].mName);
        EXPECT_DOUBLE_EQ(device.mDriverVersion, 12.0);
        EXPECT_DOUBLE_EQ(device.mComputeCapability, expected[index].mCapability);
        EXPECT_EQ(device.mTotalMemory, expected[index].mTotal);
        EXPECT_EQ(device.mMemoryBudget, 0u);
        EXPECT_GT(device.mComputeUnits, 0u);
        EXPECT_FALSE(device.mIntegrated);
        EXPECT_EQ(device.GetDeviceHandle(), reinterpret_cast<void*>(static_cast<std::intptr_t>(index)));
        EXPECT_FALSE(device.HasContext());
        EXPECT_TRUE(device.MeetsMinimumDriverRequirements());
        EXPECT_TRUE(device.MeetsMinimumComputeCapability());
    }
    EXPECT_EQ(driver.Log(), "CUDA system device count: 2\n"
                            "\tFound CUDA device index: 0 Name: Alpha (software)\n"
                            "\t    No capability restrictions detected - adding device to list\n"
                            "\tFound CUDA device index: 1 Name: Beta (software)\n"
                            "\t    No capability restrictions detected - adding device to list\n");
}

TEST(CUDADiscovery, ADeviceWhoseQueryFailsTakesNoIndex)
{
    SoftwareDevices driver("Alpha,7.5,4096;Beta,8.6,2048;Gamma,8.9,1024");
    struct Case {
        char const* mEntry;
        char const* mLine;
        std::size_t mAssertions;
    };
    Case const cases[] = {
        {"cuDeviceGetName", "\tFound CUDA device index 0 but couldn't query name!\n", 1},
        {"cuDriverGetVersion", "\tcuDriverGetVersion failed!\n", 0},
        {"cuDeviceComputeCapability", "\tcuDeviceComputeCapability failed!\n", 0},
        {"cuDeviceTotalMem", "\tcuDeviceTotalMem failed!\n", 0},
    };
    for (Case const& test : cases) {
        DriverControl<ControlFailCall>("KorrinCudaFailCall")(test.mEntry, 1);
        ExpectAssertions const assertions;
        std::vector<DevicePtr> const devices = driver.Discover(3);
        ASSERT_EQ(devices.size(), 2u) << test.mEntry;
        EXPECT_EQ(devices[0]->mName, "Beta (software)") << test.mEntry;
        EXPECT_EQ(devices[0]->mFrameworkIndex, 0u);
        EXPECT_EQ(devices[0]->mGlobalIndex, 3u);
        EXPECT_EQ(devices[1]->mGlobalIndex, 4u);
        EXPECT_NE(driver.Log().find(test.mLine), std::string::npos) << driver.Log();
        EXPECT_EQ(assertions.Count(), test.mAssertions) << test.mEntry;
        DriverControl<ControlFailCall>("KorrinCudaFailCall")(test.mEntry, 0);
    }
}

TEST(CUDADiscovery, AVirtualGPUGetsAShareOfItsMemory)
{
    struct Case {
        FlagMap mFlags;
        u64 mTotal;
        u64 mBudget;
    };
    u64 const total = 4096 * kMiB;
    Case const cases[] = {
        {{}, total, total * 85 / 100},
        {{{"KR.CUDA.vGPU.TotalMemPercent", "50"}}, total, total / 2},
        {{{"KR.VideoMemoryMB", "2048"}}, 2048 * kMiB, total * 85 / 100},
        {{{"KR.CUDA.vGPU.isVGPU", "false"}}, total, 0},
    };
    SoftwareDevices driver("Tesla,8.0,4096,vgpu");
    for (Case const& test : cases) {
        ScopedFlags const flags(test.mFlags);
        std::vector<DevicePtr> const devices = driver.Discover();
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_NE(devices[0]->mName.find("GRID"), std::string::npos) << devices[0]->mName;
        EXPECT_EQ(devices[0]->mTotalMemory, test.mTotal);
        EXPECT_EQ(devices[0]->mMemoryBudget, test.mBudget);
    }
}

TEST(CUDADiscovery, RequirementsCompareTheStoredVersions)
{
    struct Case {
        double mDriver;
        double mCapability;
        bool mDriverMet;
        bool mCapabilityMet;
    };
    Case const cases[] = {{10.1, 3.0, true, true}, {10.0, 2.1, false, false}, {12.0, 8.6, true, true}};
    for (Case const& test : cases) {
        CUDADevice device(0, 0, 0);
        device.mDriverVersion = test.mDriver;
        device.mComputeCapability = test.mCapability;
        EXPECT_EQ(device.MeetsMinimumDriverRequirements(), test.mDriverMet) << test.mDriver;
        EXPECT_EQ(device.MeetsMinimumComputeCapability(), test.mCapabilityMet) << test.mCapability;
    }
}

TEST(CUDADiscovery, TheBudgetComesFromTheAdapterThatDrivesTheDevice)
{
    struct Case {
        char const* mDevices;
        FlagMap mFlags;
        char const* mAdapterMemory; // MiB, dedicated and budget
        u64 mBudget;
        bool mLogged;
    };
    Case const cases[] = {
        {"Alpha,7.5,4096", {{"KR.CUDA.UseAdapterBudget", "true"}}, "4096,3584", 3584 * kMiB, true},
        {"Alpha,7.5,4096", {}, "4096,3584", 0, false},
        {"Tesla,8.0,4096,vgpu", {}, "4096,1024", 1024 * kMiB, true}, // below the heuristic: kept
        {"Tesla,8.0,4096,vgpu", {}, "8192,8000", 4096 * kMiB * 85 / 100, true},
        {"Tesla,8.0,4096,vgpu",
         {{"KR.CUDA.vGPU.UseAdapterBudget", "false"}},
         "4096,1024",
         4096 * kMiB * 85 / 100,
         false},
    };
    for (Case const& test : cases) {
        SoftwareDevices driver(test.mDevices);
        ScopedFlags const flags(test.mFlags);
        setenv("KORRIN_DXGI_ADAPTER_MEMORY", test.mAdapterMemory, 1);
        std::vector<DevicePtr> const devices = driver.Discover();
        unsetenv("KORRIN_DXGI_ADAPTER_MEMORY");
        ASSERT_EQ(devices.size(), 1u);
        EXPECT_EQ(devices[0]->mMemoryBudget, test.mBudget) << test.mDevices << " " << test.mAdapterMemory;
        EXPECT_EQ(driver.Log().find("\t\tBudget: ") != std::string::npos, test.mLogged) << driver.Log();
    }

    SoftwareDevices driver("Alpha,7.5,4096;Beta,8.6,2048");
    ScopedFlags const flags(FlagMap{{"KR.CUDA.UseAdapterBudget", "true"}});
    std::vector<DevicePtr> const devices = driver.Discover();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->mMemoryBudget, 3584 * kMiB);
    EXPECT_EQ(devices[1]->mMemoryBudget, 0u) << "no adapter drives the second device";
    EXPECT_NE(driver.Log().find("\tFound CUDA device index: 0 Name: Alpha (software)\n"
                                "\t\tBudget: 3758096384 bytes, 3.500 GB\n"
                                "\t\tCanReserve: 1879048192 bytes, 1.750 GB\n"
                                "\t\tDedicated GPU Memory: 4294967296 bytes, 4.000 GB\n"
                                "\t    No capability restrictions detected - adding device to list\n"),
              std::string::npos)
        << driver.Log();
}

TEST(CUDADiscovery, ContextsAreMadeCurrentAndLeaveNothingBehind)
{
    SoftwareDevices driver("Alpha,7.5,4096;Beta,8.6,2048");
    {
        std::vector<DevicePtr> const devices = driver.Discover();
        // As initialisation does, the constructing thread gives up the device's locks.
        for (DevicePtr const& device : devices) {
            device->ReleaseExclusiveAccess();
            device->ReleaseReservation(true);
        }
        CUDADevice& first = AsCUDA(devices[0]);
        CUDADevice& second = AsCUDA(devices[1]);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(first.CreateContext(true));
        ASSERT_TRUE(second.CreateContext(false));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "")
            << "the Direct3D 11 devices are made as Windows makes them";
        EXPECT_FALSE(first.mGLSharing);
        EXPECT_NE(first.GetContextHandle(), second.GetContextHandle());

        CUcontext current = nullptr;
        first.MakeContextCurrent();
        CUDADriverAPI.cuCtxGetCurrent(&current);
        EXPECT_EQ(current, first.GetContextHandle());
        second.MakeContextCurrent();
        CUDADriverAPI.cuCtxGetCurrent(&current);
        EXPECT_EQ(current, second.GetContextHandle());
        second.DestroyContext();
        EXPECT_FALSE(second.HasContext());
        // The system's adapter drives the first device; the second gets its interop device on the default one.
        EXPECT_NE(first.mAdapter, nullptr);
        EXPECT_NE(first.GetD3D11Device(), nullptr);
        EXPECT_NE(first.GetD3D11DeviceContext(), nullptr);
        EXPECT_EQ(second.mAdapter, nullptr);
        EXPECT_NE(second.GetD3D11Device(), nullptr);
    }
    EXPECT_EQ(DriverControl<ControlLiveObjects>("KorrinCudaReportLiveObjects")(nullptr, 0), 0u);
}

TEST(CUDADiscovery, AFailedContextIsReported)
{
    SoftwareDevices driver("Alpha,7.5,4096");
    std::vector<DevicePtr> const devices = driver.Discover();
    DriverControl<ControlFailCall>("KorrinCudaFailCall")("cuCtxCreate", 1);
    ExpectAssertions const assertions;
    EXPECT_FALSE(devices[0]->CreateContext(true));
    EXPECT_FALSE(devices[0]->HasContext());
    ASSERT_EQ(assertions.Count(), 1u);
    EXPECT_NE(assertions.Reports()[0].find("Context creation failure: CUDA_ERROR_OUT_OF_MEMORY"), std::string::npos)
        << assertions.Reports()[0];
}

TEST(CUDADiscovery, WithoutADriverTheLogSaysSo)
{
    if (void* const installed = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL)) {
        dlclose(installed);
        GTEST_SKIP() << "a CUDA driver is installed on this machine";
    }
    std::filesystem::path const empty = std::filesystem::temp_directory_path() / "korrin-cuda-no-driver";
    std::filesystem::create_directories(empty);
    ScopedDriverFolder const driver(empty.string());
    std::vector<DevicePtr> devices = {DevicePtr()};
    qelcore::UTF8StringStream log;
    CreateCUDADevices(devices, log);
    EXPECT_EQ(devices.size(), 1u);
    EXPECT_EQ(log.str(), "No CUDA devices Found\n");
}

TEST(CUDADiscovery, TheCreatorAppendsAtTheEnd)
{
    ScopedDriverFolder const driver(SoftwareDriverFolder());
    std::vector<DevicePtr> devices = {DevicePtr(), DevicePtr()};
    qelcore::UTF8StringStream log;
    CreateCUDADevices(devices, log);
    ASSERT_GE(devices.size(), 3u);
    EXPECT_EQ(devices[2]->mGlobalIndex, 2u);
    EXPECT_EQ(devices[2]->mFrameworkIndex, 0u);
    EXPECT_EQ(log.str().rfind("CUDA system device count: ", 0), 0u) << log.str();
}

} // namespace
} // namespace KR::Testing
