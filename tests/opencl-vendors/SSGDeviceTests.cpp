// The OpenCL device of an AMD SSG board: which boards are SSG boards, and the frame cache that the
// device's lifecycle installs and drops.

#include "opencl-vendors/SSGTestSupport.h"
#include "opencl/DeviceTestSupport.h"
#include "support/Assertions.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

// Both conditions must hold, the vendor and the SSG name. Beside the one board that meets both,
// the cases drop the name once and the vendor twice.
TEST(SSGDevice, OnlyAnAMDBoardNamedSSGIsOne)
{
    struct Case {
        char const* mVendors;
        bool mSSG;
        bool mExpected;
    };
    for (Case const& testCase : {Case{"amd", true, true}, Case{"amd", false, false}, Case{"intel", true, false},
                                 Case{"nvidia", true, false}}) {
        SCOPED_TRACE(std::string(testCase.mVendors) + (testCase.mSSG ? " with SSG" : ""));
        ScopedLayer const layer(testCase.mVendors, nullptr, testCase.mSSG);
        std::vector<LayerHandles> const handles = ReadLayerHandles();
        // With a single device in the layer, the front handle is sure to be the board of this
        // case.
        ASSERT_EQ(handles.size(), 1u);
        EXPECT_EQ(SupportsSSG(handles.front().mDevice), testCase.mExpected);
    }
}

// "SSGENABLE" decides the flag; the frame cache is made either way, and goes with the context.
TEST(SSGDevice, TheLifecycleInstallsTheFrameCacheAndDropsIt)
{
    // Declared outside the loop, so both passes share one drive folder and it still exists for the
    // check after the last device is gone.
    ScopedDriveFolder const drives;
    ScopedLayer const layer("amd", nullptr, true);
    for (char const* const enabled : {"true", "false"}) {
        SCOPED_TRACE(enabled);
        FlagMap flags = DefaultTestFlags();
        flags["SSGENABLE"] = enabled;
        ScopedFlags const scoped(flags);
        auto const device = boost::dynamic_pointer_cast<OpenCLSSGDevice>(FirstOpenCLDevice());
        ASSERT_TRUE(device) << "enumeration makes the SSG board's device";
        EXPECT_TRUE(device->SupportsSSG());
        // Before Initialize the flag is off in both passes, even where SSGENABLE is true, and the
        // manager is not yet the frame cache.
        EXPECT_FALSE(device->IsSSGEnabled());
        EXPECT_FALSE(boost::dynamic_pointer_cast<OpenCLDeviceSSGManager>(device->mSSGManager));

        device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
        ASSERT_TRUE(device->mInitialized);
        EXPECT_EQ(device->IsSSGEnabled(), std::string(enabled) == "true");
        auto const cache = boost::dynamic_pointer_cast<OpenCLDeviceSSGManager>(device->mSSGManager);
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->IsReady());
        EXPECT_EQ(cache->GetCacheFolder(), L"C:\\GPUCACHE/");
        // The setter works independently of SSGENABLE: in the second pass it turns on what the
        // flag had left off.
        device->SetSSGEnabled(true);
        EXPECT_TRUE(device->IsSSGEnabled());
        device->Synchronize();

        // The local cache pointer still holds the frame cache here, so the checks below show that
        // the device let go of its own reference, not that the object was destroyed.
        device->DestroyContext();
        EXPECT_FALSE(boost::dynamic_pointer_cast<OpenCLDeviceSSGManager>(device->mSSGManager));
        ASSERT_TRUE(device->mSSGManager) << "the host still finds a manager, which answers false";
        EXPECT_FALSE(device->mSSGManager->IsFrameCached(qelcore::utility::Guid::CreateUnique()));
    }
    EXPECT_TRUE(boost::filesystem::is_directory(DrivePath(L"GPUCACHE"))) << "the files stay for a later run";
}

// The device is found while the layer still works. Only then is the fourth lookup of an extension
// function made to fail, so that the failure falls into the explicit Init call.
TEST(SSGDevice, AMissingEntryPointIsAssertedAndLeavesSSGOff)
{
    ScopedDriveFolder const drives;
    ScopedLayer const layer("amd", nullptr, true);
    ScopedFlags const flags(DefaultTestFlags());
    auto const device = boost::dynamic_pointer_cast<OpenCLSSGDevice>(FirstOpenCLDevice());
    ASSERT_TRUE(device);
    ScopedLayer const failing("amd", "clGetExtensionFunctionAddressForPlatform:4", true);
    // Makes the layer take up the failure just set, before Init looks up its functions.
    ReadLayerHandles();
    // Must be in place before Init, so that the assertion is collected here and can be counted and
    // read.
    ExpectAssertions const expected;
    device->Init();
    ASSERT_EQ(expected.Count(), 1u);
    EXPECT_NE(expected.Reports().front().find("error creating SSG Functions"), std::string::npos);
    EXPECT_FALSE(device->IsSSGEnabled());
    // The manager is built on a fresh context and queue instead of being taken from the device,
    // and its Initialize must still refuse.
    LayerContext const context;
    auto const cache = boost::make_shared<OpenCLDeviceSSGManager>(
        context.mContext.get(), OpenCLCommandQueue::Create(context.mHandles.mDevice, context.mContext.get(), false));
    EXPECT_FALSE(cache->Initialize(context.mHandles.mDevice)) << "no SSG call reaches the missing entry point";
}

} // namespace
} // namespace KR::Testing
