// Enumeration of the runtime's devices: the log, the facts stored on each device, the flags, ranking
// and the listing helpers.

#include "opencl/DeviceTestSupport.h"
#include "opencl/OpenCLCreator.h"
#include "opencl/OpenCLDiscovery.h"
#include "support/FakeDevice.h"

#include <Korrin/OpenCL/OpenCLQuery.h>

#include <qelcore/Utility.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace KR::Testing {
namespace {

constexpr u64 kMiB = 1048576;

TEST(OpenCLDiscovery, AcceptsTheRuntimesCPUDeviceWithEveryFactAndItsLogLines)
{
    Enumeration const enumeration = EnumerateWithFlags(DefaultTestFlags(), 3);
    ASSERT_EQ(enumeration.mDevices.size(), 1u) << enumeration.mLog;
    OpenCLDevice const& device = *enumeration.mDevices[0];
    cl_device_id const id = device.mDeviceId;
    std::string const name = DeviceText(id, CL_DEVICE_NAME);

    EXPECT_EQ(enumeration.mLog, "OpenCL system device count: 1\n"
                                "\tFound OpenCL device Name: " +
                                    name +
                                    " supportsSSG: 0\n"
                                    "\t    No capability restrictions detected - adding device to list\n");
    EXPECT_EQ(device.mName, name);
    EXPECT_EQ(device.mFrameworkIndex, 0u);
    EXPECT_EQ(device.mGlobalIndex, 3u);
    EXPECT_EQ(device.mFramework, kDeviceFramework_OpenCL);
    EXPECT_EQ(device.mPlatform, DeviceValue<cl_platform_id>(id, CL_DEVICE_PLATFORM));
    EXPECT_EQ(device.mType, kDeviceType_CPU);
    // An unknown platform's CPU device is of vendor Unknown, whatever its vendor text names.
    EXPECT_EQ(device.mPlatformVendor, kDeviceVendor_Unknown);
    EXPECT_EQ(device.mVendor, kDeviceVendor_Unknown);
    EXPECT_EQ(device.mComputeCapability, std::atof(PlatformText(device.mPlatform, CL_PLATFORM_VERSION).c_str() + 7));
    EXPECT_EQ(device.mDriverVersion, std::atof(DeviceText(id, CL_DEVICE_VERSION).c_str() + 7));
    EXPECT_GE(device.mDriverVersion, 1.0);
    EXPECT_EQ(device.mComputeUnits, DeviceValue<cl_uint>(id, CL_DEVICE_MAX_COMPUTE_UNITS));
    EXPECT_EQ(device.mTotalMemory, 2048 * kMiB);
    EXPECT_EQ(device.mInstructionWidth, 1u);
    EXPECT_EQ(device.mMax2DWidth, static_cast<i64>(DeviceValue<std::size_t>(id, CL_DEVICE_IMAGE2D_MAX_WIDTH)));
    EXPECT_EQ(device.mMax2DHeight, static_cast<i64>(DeviceValue<std::size_t>(id, CL_DEVICE_IMAGE2D_MAX_HEIGHT)));
    EXPECT_EQ(device.mIntegrated, DeviceValue<cl_bool>(id, CL_DEVICE_HOST_UNIFIED_MEMORY) != 0);
    EXPECT_TRUE(device.mZeroCopy);
    EXPECT_EQ(device.mContext, nullptr);
}

TEST(OpenCLDiscovery, ListsCPUDevicesOnlyWhenAsked)
{
    auto flags = DefaultTestFlags();
    flags.erase("KR.SupportCPUDevices");
    Enumeration const enumeration = EnumerateWithFlags(flags);
    EXPECT_TRUE(enumeration.mDevices.empty());
    EXPECT_EQ(enumeration.mLog, "OpenCL system device count: 0\n");
}

TEST(OpenCLDiscovery, MemoryFlagsAndTheIntegratedCap)
{
    u64 const physical = qelcore::utility::TotalPhysicalMemory();
    struct Case {
        std::map<std::string, std::string> mFlags;
        bool mExpectedFromRuntime; // the runtime's global memory, capped
        u64 mExpected;
    };
    Case const cases[] = {
        {{{"KR.SupportCPUDevices", "true"}, {"KR.VideoMemoryMB", "2048"}}, false, 2048 * kMiB},
        {{{"KR.SupportCPUDevices", "true"}}, true, 0},
        {{{"KR.SupportCPUDevices", "true"}, {"KR.VideoMemoryMB", "100000000"}}, false, physical / 2},
        // A value that is not a whole count of MiB is refused: the runtime's memory stays.
        {{{"KR.SupportCPUDevices", "true"}, {"KR.VideoMemoryMB", "1e400"}}, true, 0},
        {{{"KR.SupportCPUDevices", "true"}, {"KR.VideoMemoryMB", "1 MiB"}}, true, 0},
        {{{"KR.SupportCPUDevices", "true"}, {"KR.VideoMemoryMB", "2048"}, {"KR.EnableZeroCopy", "false"}},
         false,
         2048 * kMiB},
    };
    for (Case const& testCase : cases) {
        Enumeration const enumeration = EnumerateWithFlags(testCase.mFlags);
        ASSERT_EQ(enumeration.mDevices.size(), 1u) << enumeration.mLog;
        OpenCLDevice const& device = *enumeration.mDevices[0];
        ASSERT_TRUE(device.mIntegrated) << "the runtime's CPU device shares the host's memory";
        u64 const runtime = DeviceValue<cl_ulong>(device.mDeviceId, CL_DEVICE_GLOBAL_MEM_SIZE);
        EXPECT_EQ(device.mTotalMemory,
                  testCase.mExpectedFromRuntime ? std::min(runtime, physical / 2) : testCase.mExpected);
        EXPECT_EQ(device.mZeroCopy, !testCase.mFlags.count("KR.EnableZeroCopy"));
    }
}

TEST(OpenCLDiscovery, IntegratedMemoryRules)
{
    struct Case {
        u64 mMemory;
        bool mIntegrated;
        bool mAMDGPU;
        u64 mPhysical;
        u64 mExpected;
    };
    u64 const GiB = 1024 * kMiB;
    Case const cases[] = {
        {512 * kMiB, true, true, 8 * GiB, 765 * kMiB},  // the AMD floor
        {512 * kMiB, true, true, 4 * GiB, 765 * kMiB},  // from exactly 4 GiB on
        {512 * kMiB, true, true, 3 * GiB, 512 * kMiB},  // too little memory: no floor, the cap leaves it
        {800 * kMiB, true, true, 8 * GiB, 800 * kMiB},  // above the floor
        {512 * kMiB, true, false, 8 * GiB, 512 * kMiB}, // not AMD
        {512 * kMiB, false, true, 8 * GiB, 512 * kMiB}, // discrete
        {6 * GiB, true, false, 8 * GiB, 4 * GiB},       // the cap at half the machine
        {6 * GiB, false, false, 8 * GiB, 6 * GiB},      // discrete: no cap
    };
    for (Case const& testCase : cases)
        EXPECT_EQ(
            AdjustOpenCLDeviceMemory(testCase.mMemory, testCase.mIntegrated, testCase.mAMDGPU, testCase.mPhysical),
            testCase.mExpected)
            << testCase.mMemory << " bytes, integrated " << testCase.mIntegrated << ", AMD " << testCase.mAMDGPU
            << ", machine " << testCase.mPhysical;
}

TEST(OpenCLDiscovery, CreatorAppendsAfterTheDevicesAlreadyThere)
{
    ScopedFlags const flags(DefaultTestFlags());
    std::vector<DevicePtr> devices{MakeFakeDevice(0, 0, kDeviceFramework_CUDA)};
    qelcore::UTF8StringStream log;
    CreateOpenCLDevices(devices, log);
    ASSERT_EQ(devices.size(), 2u) << log.str();
    EXPECT_EQ(devices[1]->mFramework, kDeviceFramework_OpenCL);
    EXPECT_EQ(devices[1]->mGlobalIndex, 1u);
    EXPECT_EQ(devices[1]->mFrameworkIndex, 0u);
    EXPECT_EQ(log.str().rfind("OpenCL system device count: 1\n", 0), 0u) << log.str();
}

TEST(OpenCLRanking, KeyPutsDiscreteFirstThenTheLargerProduct)
{
    double const infinity = std::numeric_limits<double>::infinity();
    EXPECT_DOUBLE_EQ(OpenCLRankingKey(0, 10, 1000), 1.0 / 10000);
    EXPECT_DOUBLE_EQ(OpenCLRankingKey(1, 10, 1000), 1.0 + 1.0 / 10000);
    EXPECT_EQ(OpenCLRankingKey(0, 0, 1000), infinity);
    EXPECT_EQ(OpenCLRankingKey(1, 10, 0), infinity);
    EXPECT_EQ(OpenCLRankingKey(0, 65536, 65536), infinity) << "the product is taken in 32 bits";
    EXPECT_LT(OpenCLRankingKey(0, 8, 1000), OpenCLRankingKey(1, 64, 3000)) << "discrete before integrated";
    EXPECT_LT(OpenCLRankingKey(1, 64, 3000), OpenCLRankingKey(1, 8, 1000));
}

TEST(OpenCLRanking, StableAscendingSortWithOneKeyPerCandidate)
{
    auto const handle = [](std::uintptr_t inValue) { return reinterpret_cast<cl_device_id>(inValue); };
    double const infinity = std::numeric_limits<double>::infinity();
    std::map<cl_device_id, double> const keys{
        {handle(1), 1.0 + 1.0 / 1000}, // integrated
        {handle(2), infinity},         // its queries failed
        {handle(3), 1.0 / 5000},       // discrete
        {handle(4), 1.0 / 8000},       // discrete, larger
        {handle(5), 1.0 / 5000},       // equal to 3: stays after it
        {handle(6), infinity},
    };
    std::map<cl_device_id, int> asked;
    std::vector<cl_device_id> candidates{handle(1), handle(2), handle(3), handle(4), handle(5), handle(6)};
    RankOpenCLDevices(candidates, [&](cl_device_id inDevice) {
        ++asked[inDevice];
        return keys.at(inDevice);
    });
    EXPECT_EQ(candidates, (std::vector{handle(4), handle(3), handle(5), handle(1), handle(2), handle(6)}));
    for (auto const& [device, count] : asked)
        EXPECT_EQ(count, 1) << "key of " << device;
    EXPECT_EQ(asked.size(), keys.size());
}

TEST(OpenCLQuery, ListingAppendsAndReportsTheRuntimesCode)
{
    std::vector<cl_platform_id> platforms{nullptr};
    ASSERT_EQ(GetPlatformIDs(platforms), CL_SUCCESS);
    ASSERT_GE(platforms.size(), 2u);
    std::size_t const count = platforms.size() - 1;
    EXPECT_EQ(platforms[0], nullptr) << "existing elements are kept";
    ASSERT_EQ(GetPlatformIDs(platforms), CL_SUCCESS);
    ASSERT_EQ(platforms.size(), 1 + 2 * count);
    EXPECT_TRUE(std::equal(platforms.begin() + 1, platforms.begin() + 1 + count, platforms.begin() + 1 + count));

    std::vector<cl_device_id> devices;
    EXPECT_EQ(GetDeviceIDs(platforms[1], CL_DEVICE_TYPE_CPU, devices), CL_SUCCESS);
    EXPECT_FALSE(devices.empty());
    std::vector<cl_device_id> const before = devices;
    EXPECT_EQ(GetDeviceIDs(platforms[1], CL_DEVICE_TYPE_ACCELERATOR, devices), CL_DEVICE_NOT_FOUND);
    EXPECT_EQ(devices, before);
}

TEST(OpenCLQuery, TextQueryKeepsTheTerminatorAndLeavesTheTextOnFailure)
{
    boost::shared_ptr<OpenCLDevice> const device = FirstOpenCLDevice();
    ASSERT_TRUE(device);
    std::string text;
    ASSERT_EQ(GetCLInfo(device->mDeviceId, CL_DEVICE_VENDOR, text), CL_SUCCESS);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(text.c_str(), DeviceText(device->mDeviceId, CL_DEVICE_VENDOR));

    std::string kept = "kept";
    EXPECT_NE(GetCLInfo(device->mDeviceId, 0x7FFF, kept), CL_SUCCESS);
    EXPECT_EQ(kept, "kept");
}

} // namespace
} // namespace KR::Testing
