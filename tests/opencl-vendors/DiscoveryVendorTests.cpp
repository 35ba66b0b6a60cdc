// Enumeration of vendor GPUs, presented by the vendor layer over the runtime's device.

#include "opencl-vendors/DeviceVendorSupport.h"
#include "opencl/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace KR::Testing {
namespace {

constexpr u64 kMiB = 1048576;

// No test here turns on the layer's SSG, so each expected line ends in 0.
std::string Found(std::string const& inName) { return "\tFound OpenCL device Name: " + inName + " supportsSSG: 0\n"; }

// Follows the line of a device that is taken; a skipped one has its own line instead.
constexpr char kAccepted[] = "\t    No capability restrictions detected - adding device to list\n";

TEST(OpenCLVendorDiscovery, RanksAllPlatformsTogetherAndSkipsNVIDIA)
{
    // Named in another order than the expected ranking, so the result cannot come from the order
    // of the platforms.
    ScopedLayer const layer("amd+nvidia+intel");
    // The 2 is where the global indices start: the first device taken gets framework index 0 and
    // global index 2.
    Enumeration const enumeration = EnumerateWithFlags(DefaultTestFlags(), 2);
    // Compute units x clock: NVIDIA 48 x 1500, Intel 40 x 1300, AMD 36 x 1250; all discrete.
    EXPECT_EQ(enumeration.mLog, "OpenCL system device count: 3\n" + Found("NVIDIA GeForce (software)") +
                                    "\tSkipping nVidia OpenCL device\n" + Found("Intel Graphics (software)") +
                                    kAccepted + Found("AMD Radeon Pro (software)") + kAccepted);
    ASSERT_EQ(enumeration.mDevices.size(), 2u);
    OpenCLDevice const& intel = *enumeration.mDevices[0];
    OpenCLDevice const& amd = *enumeration.mDevices[1];
    EXPECT_EQ(intel.mFrameworkIndex, 0u) << "the skipped device takes no index";
    EXPECT_EQ(intel.mGlobalIndex, 2u);
    EXPECT_EQ(amd.mFrameworkIndex, 1u);
    EXPECT_EQ(amd.mGlobalIndex, 3u);

    EXPECT_EQ(intel.mVendor, kDeviceVendor_Intel);
    EXPECT_EQ(intel.mPlatformVendor, kDeviceVendor_Intel);
    EXPECT_EQ(amd.mVendor, kDeviceVendor_AMD);
    EXPECT_EQ(amd.mPlatformVendor, kDeviceVendor_AMD);
    for (OpenCLDevice const* const device : {&intel, &amd}) {
        EXPECT_EQ(device->mType, kDeviceType_GPU);
        EXPECT_FALSE(device->mIntegrated);
        EXPECT_DOUBLE_EQ(device->mComputeCapability, 2.0);
        EXPECT_DOUBLE_EQ(device->mDriverVersion, 2.0);
        EXPECT_EQ(device->mTotalMemory, 2048 * kMiB) << "a discrete device keeps the flag's memory";
        EXPECT_NE(device->mPlatform, nullptr);
    }
    // Ranking mixes the devices of several platforms, and each must still keep its own platform.
    EXPECT_NE(intel.mPlatform, amd.mPlatform);
    EXPECT_EQ(intel.mComputeUnits, 40u);
    EXPECT_EQ(amd.mComputeUnits, 36u);
    // The AMD device answers its SIMD width (1), so it computes in half floats.
    EXPECT_EQ(amd.mInstructionWidth, 1u);
    EXPECT_EQ(intel.mInstructionWidth, 1u);
}

// Configured by the environment to present processors, the layer lists its devices as a vendor's CPUs,
// which the library takes only with CPU devices allowed.
TEST(OpenCLVendorDiscovery, TheLayersProcessorsAreListedAsCPUDevices)
{
    setenv("KORRIN_OPENCL_LAYER", "amd", 1);
    setenv("KORRIN_OPENCL_LAYER_CPU", "1", 1);
    // The layer reads the variables in this call, so they have to be set before it.
    KorrinOpenCLLayerUseEnvironment();
    Enumeration const processors = EnumerateWithFlags();
    FlagMap gpusOnly = DefaultTestFlags();
    // The default flags allow CPU devices, so the entry is taken out for the second run.
    gpusOnly.erase("KR.SupportCPUDevices");
    Enumeration const gpus = EnumerateWithFlags(gpusOnly);
    // Removed before the assertions, since a failing ASSERT leaves the test at once and the
    // variables would reach the tests after it.
    unsetenv("KORRIN_OPENCL_LAYER");
    unsetenv("KORRIN_OPENCL_LAYER_CPU");
    ASSERT_EQ(processors.mDevices.size(), 1u) << processors.mLog;
    EXPECT_EQ(processors.mLog, "OpenCL system device count: 1\n" + Found("AMD Radeon Pro (software)") + kAccepted);
    EXPECT_EQ(processors.mDevices.front()->mType, kDeviceType_CPU);
    EXPECT_EQ(processors.mDevices.front()->mVendor, kDeviceVendor_AMD);
    // The processors are left out before the count is logged, not skipped one by one after it.
    EXPECT_EQ(gpus.mLog, "OpenCL system device count: 0\n");
}

TEST(OpenCLVendorDiscovery, AListingErrorOtherThanAFaultIsNotReported)
{
    // Makes the first listing of devices fail; the log then shows a count of 0 and no line about
    // the error.
    ScopedLayer const layer("amd", "clGetDeviceIDs:1");
    Enumeration const enumeration = EnumerateWithFlags();
    EXPECT_TRUE(enumeration.mDevices.empty());
    EXPECT_EQ(enumeration.mLog, "OpenCL system device count: 0\n");
}

TEST(OpenCLVendorDiscovery, ANewConfigurationIsEnumeratedAfresh)
{
    {
        ScopedLayer const layer("intel");
        EXPECT_EQ(EnumerateWithFlags().mDevices.size(), 1u);
    }
    // If the platforms of the first enumeration were kept, the Intel device would turn up here
    // again.
    ScopedLayer const layer("nvidia");
    Enumeration const enumeration = EnumerateWithFlags();
    EXPECT_TRUE(enumeration.mDevices.empty());
    EXPECT_EQ(enumeration.mLog, "OpenCL system device count: 1\n" + Found("NVIDIA GeForce (software)") +
                                    "\tSkipping nVidia OpenCL device\n");
}

} // namespace
} // namespace KR::Testing
