// Finding the Direct3D 12 devices: which adapters become devices, what they report, which pass the
// requirement checks, and the traces and log lines of the failures.

#include "directx/backend/DirectXTestSupport.h"

#include "directx/DirectXCreator.h"
#include "directx/DirectXDevice.h"
#include "directx/DirectXDiscovery.h"
#include "support/ScopedFlags.h"

#include <Korrin/Device.h>

#include <qelcore/Debug.h>

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

struct ExpectedDevice {
    std::string mName;
    u32 mAdapterIndex;
    // Major version plus a hundredth per minor one: model 6_3 is 6.03 and 5_1 is 5.01.
    double mShaderModel;
    // Encoded like the shader model, so level 12_1 is 12.01. An adapter at 12_2 is expected to
    // report 12.01 too.
    double mFeatureLevel;
    u64 mTotalMemory;
    bool mIntegrated;
    DeviceVendor mVendor;
    bool mAccepted; // by the requirement checks
};

struct DiscoveryCase {
    char const* mAdapters;
    // When set, it replaces the reported memory: an adapter of 512 with "1024" here must report
    // 1024 MiB and then passes the checks.
    char const* mVideoMemoryMB; // null: not set
    std::vector<ExpectedDevice> mDevices;
};

// 64 bits wide because 4096 * kMiB is 4294967296, one more than a u32 can hold.
constexpr u64 kMiB = u64{1} << 20;

// The suite also has TEST_F tests, which run without a parameter and so must not call GetParam().
class DirectXDiscovery : public DirectXTest, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DirectXDiscovery, MakesADevicePerHardwareAdapterAndChecksItsRequirements)
{
    DiscoveryCase const& test = GetParam();
    // The adapters have to be set before the devices are created, as that call enumerates them.
    ASSERT_EQ(mDriver.SetAdapters(test.mAdapters), 0);
    FlagMap flags;
    if (test.mVideoMemoryMB)
        flags["KR.VideoMemoryMB"] = test.mVideoMemoryMB;
    ScopedFlags const scoped(flags);
    // The null entry must stay at the front and shifts the global index: the first DirectX device
    // has framework index 0 but global index 1.
    std::vector<DevicePtr> devices{DevicePtr{}}; // a device of another framework before them
    qelcore::UTF8StringStream log;
    CreateDirectXDevices(devices, log);
    // Fatal, because the loop below indexes devices by the expected list.
    ASSERT_EQ(devices.size(), test.mDevices.size() + 1) << log.str();
    // Compares two conditions, so the log line has to be there when no device is expected and
    // absent otherwise.
    EXPECT_EQ(log.str().find("No DirectX devices Found") != std::string::npos, test.mDevices.empty()) << log.str();
    for (std::size_t index = 0; index < test.mDevices.size(); ++index) {
        ExpectedDevice const& expected = test.mDevices[index];
        // The cast is valid because the entries after the first were all added by
        // CreateDirectXDevices.
        auto& device = static_cast<DirectXDevice&>(*devices[index + 1]);
        SCOPED_TRACE(expected.mName);
        EXPECT_EQ(device.mName, expected.mName);
        EXPECT_EQ(device.mFramework, kDeviceFramework_DirectX);
        EXPECT_EQ(device.mFrameworkIndex, index);
        EXPECT_EQ(device.mGlobalIndex, index + 1);
        EXPECT_EQ(device.mAdapterIndex, expected.mAdapterIndex);
        EXPECT_DOUBLE_EQ(device.mComputeCapability, expected.mShaderModel);
        EXPECT_DOUBLE_EQ(device.mDriverVersion, expected.mFeatureLevel);
        EXPECT_EQ(device.mTotalMemory, expected.mTotalMemory);
        EXPECT_EQ(device.mIntegrated, expected.mIntegrated);
        EXPECT_EQ(device.mVendor, expected.mVendor);
        EXPECT_EQ(device.mPlatformVendor, kDeviceVendor_Microsoft);
        // Discovery alone must provide the handle; nothing here calls Initialize.
        EXPECT_NE(device.GetDeviceHandle(), nullptr);
        // A device that fails the checks is still listed. "Old Model", at shader model 5.01, is
        // found by discovery and only rejected here.
        EXPECT_EQ(MeetsAllRequirements(devices[index + 1], true), expected.mAccepted);
    }
}

// The devices are listed in adapter order, with gaps where an adapter is skipped: "Old Level"
// takes adapter index 0 but no device, so "Old Model" has adapter index 1 and framework index 0.
INSTANTIATE_TEST_SUITE_P(
    Adapters, DirectXDiscovery,
    ::testing::Values(
        DiscoveryCase{
            nullptr,
            nullptr,
            {{"Korrin Direct3D 12 (software)", 0, 6.05, 12.01, 4096 * kMiB, false, kDeviceVendor_Unknown, true}}},
        // Adapter indices count the skipped software adapter, framework indices do not.
        DiscoveryCase{"Basic Render,1024,software;NVIDIA Card,2048,uma;AMD Card,4096,fl=12_0,sm=6_0",
                      nullptr,
                      {{"NVIDIA Card", 1, 6.05, 12.01, 2048 * kMiB, true, kDeviceVendor_NVIDIA, true},
                       {"AMD Card", 2, 6.0, 12.0, 4096 * kMiB, false, kDeviceVendor_AMD, true}}},
        // An adapter below feature level 12.0 takes no device.
        DiscoveryCase{"Old Level,4096,fl=11_1;Old Model,4096,sm=5_1;Lowered,4096,sm=6_1;Unknown Models,4096,known=6_3;"
                      "Newer,4096,fl=12_2",
                      nullptr,
                      {{"Old Model", 1, 5.01, 12.01, 4096 * kMiB, false, kDeviceVendor_Unknown, false},
                       {"Lowered", 2, 6.01, 12.01, 4096 * kMiB, false, kDeviceVendor_Unknown, true},
                       {"Unknown Models", 3, 6.03, 12.01, 4096 * kMiB, false, kDeviceVendor_Unknown, true},
                       {"Newer", 4, 6.05, 12.01, 4096 * kMiB, false, kDeviceVendor_Unknown, true}}},
        // Intel devices are never initialised; a small adapter passes only with more memory declared.
        DiscoveryCase{"Intel Graphics,8192;Small,512",
                      nullptr,
                      {{"Intel Graphics", 0, 6.05, 12.01, 8192 * kMiB, false, kDeviceVendor_Intel, false},
                       {"Small", 1, 6.05, 12.01, 512 * kMiB, false, kDeviceVendor_Unknown, false}}},
        DiscoveryCase{
            "Small,512", "1024", {{"Small", 0, 6.05, 12.01, 1024 * kMiB, false, kDeviceVendor_Unknown, true}}},
        DiscoveryCase{"Basic Render,1024,software", nullptr, {}}));

TEST_F(DirectXDiscovery, FailedCallsSkipTheAdapterOrTheQueryButNotTheOthers)
{
    ASSERT_EQ(mDriver.SetAdapters("First,4096,uma;Second,4096"), 0);
    struct Case {
        char const* mEntry;
        unsigned mCall;
        std::vector<std::string> mNames;
    };
    // The number says which call of the entry fails. Failing the first D3D12CreateDevice loses
    // only "First", and failing the second GetDesc1 loses only "Second". A failed enumeration call
    // ends the search instead, so failing the first one finds nothing.
    for (Case const& test : {Case{"D3D12CreateDevice", 1, {"Second"}}, Case{"GetDesc1", 2, {"First"}},
                             Case{"EnumAdapterByGpuPreference", 2, {"First"}},
                             Case{"EnumAdapterByGpuPreference", 1, {}}, Case{"CreateDXGIFactory2", 1, {}}}) {
        SCOPED_TRACE(test.mEntry);
        mDriver.FailCall(test.mEntry, test.mCall);
        std::vector<DevicePtr> devices;
        qelcore::UTF8StringStream log;
        CreateDirectXDevices(devices, log);
        // Clears the request, so that a failure that was not used up cannot reach the next case.
        mDriver.FailCall(test.mEntry, 0);
        std::vector<std::string> names;
        for (DevicePtr const& device : devices)
            names.push_back(device->mName);
        EXPECT_EQ(names, test.mNames);
        // Framework indices stay contiguous: when only "Second" is left, it has index 0.
        for (std::size_t index = 0; index < devices.size(); ++index)
            EXPECT_EQ(devices[index]->mFrameworkIndex, index);
    }
    // A failing feature-level query leaves the device, at 0.0, which the checks reject.
    mDriver.FailCall("CheckFeatureSupport", 1);
    std::vector<DevicePtr> devices;
    qelcore::UTF8StringStream log;
    CreateDirectXDevices(devices, log);
    ASSERT_EQ(devices.size(), 2u);
    // "First" was declared uma, so false is the effect of the failed query. The shader model is
    // still read, which shows that one failed query does not stop the others.
    EXPECT_FALSE(devices.front()->mIntegrated);
    EXPECT_DOUBLE_EQ(devices.front()->mComputeCapability, 6.05);
}

TEST_F(DirectXDiscovery, WithoutTheDebugLayerTheValidationFlagOnlyWarns)
{
    // No adapters are set in this test, so the driver's default list applies, which gives the
    // single device expected at the end.
    mDriver.SetDebugLayerAvailable(0);
    ScopedFlags const flags(FlagMap{{"KR.GPUValidationLayers", "true"}});
    EXPECT_FALSE(EnableD3D12DebugLayer());
    std::vector<DevicePtr> devices;
    qelcore::UTF8StringStream log;
    CreateDirectXDevices(devices, log);
    // The setting belongs to the driver, which stays loaded, and TearDown resets only the
    // adapters, so it has to be put back here.
    mDriver.SetDebugLayerAvailable(1);
    EXPECT_EQ(devices.size(), 1u);
}

} // namespace
} // namespace KR::Testing
