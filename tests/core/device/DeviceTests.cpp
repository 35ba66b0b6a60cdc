/*
 * Drives the device life cycle through fake devices: the requirement checks, initialisation with
 * its memory limits, re-initialisation after a change of flags, termination, and the lookup of
 * devices. The tests set public fields of a fake before calling Initialize, Shutdown or
 * ResetDebugFlags, then read back the state and the counters that the fake and its managers keep.
 * Devices added through the fixture sit in the global device vector, which is shut down and
 * emptied after a test so that the next one starts with index 0.
 */
#include "support/Assertions.h"
#include "support/FakeDevice.h"

#include "core/device/DeviceRegistry.h"

#include <Korrin/Korrin.h>

#include <qelcore/Debug.h>
#include <qelcore/Utility.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace KR::Testing {
namespace {

// The 64-bit type matters to the products below: 8 * kGiB is 2 to the power of 33, which 32 bits
// cannot hold.
constexpr u64 kGiB = u64{1} << 30;

class DeviceTest : public ::testing::Test {
protected:
    // Devices are shut down while the vector still holds them, and only then dropped. Some tests
    // have already terminated their device, and one calls this function in mid-test, so both
    // Shutdown(true) and this function must bear being run twice.
    void TearDown() override
    {
        for (DevicePtr const& device : DeviceVector())
            device->Shutdown(true);
        DeviceVector().clear();
        qelcore::debug::DebugDatabase::Instance().Clear();
    }

    // Appends a fake device to the device vector, as a creator does.
    boost::shared_ptr<FakeDevice> AddDevice(u32 inIndexInFramework = 0,
                                            DeviceFramework inFramework = kDeviceFramework_OpenCL)
    {
        // The count is taken before the push, so it equals the position the device is about to get
        // in the vector.
        auto device = MakeFakeDevice(inIndexInFramework, GetDeviceCount(), inFramework);
        DeviceVector().push_back(device);
        return device;
    }
};

TEST_F(DeviceTest, RequirementChecks)
{
    struct Case {
        char const* mName;
        // A plain function pointer is enough because the lambdas capture nothing. Each one changes
        // a fresh device that passes as it stands, so a refusal comes from that change alone.
        void (*mChange)(FakeDevice&);
        bool mWithDriver, mWithoutDriver;
    };
    Case const cases[] = {
        {"passes", [](FakeDevice&) {}, true, true},
        {"765 MiB exactly", [](FakeDevice& d) { d.mTotalMemory = kMinimumDeviceMemory; }, true, true},
        {"one byte less", [](FakeDevice& d) { d.mTotalMemory = kMinimumDeviceMemory - 1; }, false, false},
        {"a budget does not count",
         [](FakeDevice& d) {
             // The total is one byte short while the budget is 4 GiB, which shows that the check
             // reads the total and ignores the budget.
             d.mTotalMemory = kMinimumDeviceMemory - 1;
             d.mMemoryBudget = 4 * kGiB;
         },
         false, false},
        {"Intel with 19 units",
         [](FakeDevice& d) {
             d.mVendor = kDeviceVendor_Intel;
             d.mComputeUnits = 19;
         },
         false, false},
        {"Intel with 20 units",
         [](FakeDevice& d) {
             d.mVendor = kDeviceVendor_Intel;
             d.mComputeUnits = 20;
         },
         true, true},
        {"AMD with 1 unit",
         [](FakeDevice& d) {
             // The floor of 20 compute units holds for Intel; a single unit is enough here.
             d.mVendor = kDeviceVendor_AMD;
             d.mComputeUnits = 1;
         },
         true, true},
        {"fifth of its framework", [](FakeDevice& d) { d.mFrameworkIndex = 4; }, false, false},
        {"driver never set", [](FakeDevice& d) { d.mDriverVersion = -1.0; }, false, true},
        {"capability never set", [](FakeDevice& d) { d.mComputeCapability = -1.0; }, false, false},
    };
    for (Case const& testCase : cases) {
        auto device = MakeFakeDevice(0, 0);
        testCase.mChange(*device);
        DevicePtr const handle = device;
        EXPECT_EQ(MeetsAllRequirements(handle, true), testCase.mWithDriver) << testCase.mName;
        EXPECT_EQ(MeetsAllRequirements(handle, false), testCase.mWithoutDriver) << testCase.mName;
    }
}

TEST_F(DeviceTest, Supports16FExceptOnWideAMD)
{
    auto device = MakeFakeDevice(0, 0);
    device->mVendor = kDeviceVendor_AMD;
    // It takes both the vendor and the width to refuse: AMD at width 1 and NVIDIA at width 2 are
    // each accepted below.
    device->mInstructionWidth = 2;
    EXPECT_FALSE(device->Supports16F());
    device->mInstructionWidth = 1;
    EXPECT_TRUE(device->Supports16F());
    device->mVendor = kDeviceVendor_NVIDIA;
    device->mInstructionWidth = 2;
    EXPECT_TRUE(device->Supports16F());
}

TEST_F(DeviceTest, InitializationSetsLimitsAndReleasesTheLocks)
{
    // The factor is a percentage and has to be in the database before Initialize computes the
    // limits.
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.HostPoolFactor", "15");
    auto device = AddDevice();
    device->mTotalMemory = 8 * kGiB;
    device->Initialize(kKernelLoadAction_Discover, nullptr, nullptr, nullptr);

    ASSERT_TRUE(device->mInitialized);
    // The device limits are a half and three quarters of the total: 4 and 6 GiB out of 8.
    EXPECT_EQ(device->mLimits[0], 4 * kGiB);
    EXPECT_EQ(device->mLimits[1], 6 * kGiB);
    // Host memory counts up to 20 GiB. A machine with 64 GiB gets 15 * 20 / 100 = 3 GiB for limit
    // 3 and half of that, 1.5 GiB, for limit 2. The expected value follows the machine the test
    // runs on.
    u64 const ram = std::min(qelcore::utility::TotalPhysicalMemory(), 20 * kGiB);
    EXPECT_EQ(device->mLimits[3], 15 * ram / 100);
    EXPECT_EQ(device->mLimits[2], device->mLimits[3] / 2);
    EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
    auto const& modules = dynamic_cast<FakeModuleManager&>(*device->mModuleManager);
    EXPECT_EQ(modules.mActions, std::vector{kKernelLoadAction_Discover});
    EXPECT_EQ(device->mFirstOfFramework, std::vector{true});
}

TEST_F(DeviceTest, BudgetReplacesTotalForDevicePools)
{
    auto device = AddDevice();
    device->mTotalMemory = 8 * kGiB;
    device->mMemoryBudget = 3 * kGiB;
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    // The same half and three quarters, now of the 3 GiB budget: 1.5 and 2.25 GiB. The product is
    // formed before the division, as 3 / 2 in integers would give 1.
    EXPECT_EQ(device->mLimits[0], 3 * kGiB / 2);
    EXPECT_EQ(device->mLimits[1], 9 * kGiB / 4);
}

TEST_F(DeviceTest, FailedContextOrResourcesLeaveTheDeviceUninitialised)
{
    auto noContext = AddDevice(0);
    noContext->mCreateContextSucceeds = false;
    noContext->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_FALSE(noContext->mInitialized);

    auto noResources = AddDevice(1);
    // Here the context is created and a later step fails, so the context has to be taken down
    // again on the way out.
    noResources->mCreateResources = false;
    noResources->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_FALSE(noResources->mInitialized);
    EXPECT_FALSE(noResources->HasContext()) << "Shutdown must not take locks the creating thread still holds";
    // Both devices are in the vector, yet neither is initialised, so there is no primary device to
    // return.
    EXPECT_FALSE(GetPrimaryDevice(kDeviceFramework_OpenCL));
}

TEST_F(DeviceTest, GenerationsAreNeverReused)
{
    auto first = AddDevice(0);
    auto second = AddDevice(1);
    first->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    second->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_NE(first->mContextGeneration, second->mContextGeneration);
    EXPECT_EQ(second->mFirstOfFramework, std::vector{false});

    // A device in the same slot after a new start must not meet the generation of its predecessor.
    u64 const old = first->mContextGeneration;
    // Called by hand to empty the vector, so that the successor gets slot 0 again. The local
    // pointers keep the old objects alive.
    TearDown();
    auto successor = AddDevice(0);
    successor->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    // The comparison with 1 also catches a counter that starts afresh and hands out 1 again.
    EXPECT_GT(successor->mContextGeneration, std::max(old, u64{1}));
}

TEST_F(DeviceTest, ProfilingFlagsReinitialiseOnce)
{
    auto device = AddDevice();
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    u64 const generation = device->mContextGeneration;

    // Kernel profiling needs both entries. With this one alone the reset changes nothing and the
    // generation stays; the second entry below turns the flag on and brings a new context with a
    // higher generation.
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.ProfileKernels", "true");
    device->ResetDebugFlags();
    EXPECT_FALSE(device->mProfileKernels) << "EnableDogEars is off";
    EXPECT_EQ(device->mContextGeneration, generation);

    qelcore::debug::DebugDatabase::Instance().SetEntry("EnableDogEars", "true");
    device->ResetDebugFlags();
    EXPECT_TRUE(device->mProfileKernels);
    EXPECT_TRUE(device->mInitialized);
    EXPECT_GT(device->mContextGeneration, generation);
    // One entry is recorded per context creation: the first initialisation and a single repeat.
    EXPECT_EQ(device->mFirstOfFramework.size(), 2u);
    EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess()) << "re-initialisation gives the locks back";

    auto fresh = MakeFakeDevice(3, 9);
    fresh->ResetDebugFlags();
    EXPECT_TRUE(fresh->mProfileKernels);
    EXPECT_EQ(fresh->mContextGeneration, 0u) << "a device never initialised only takes the flag";
    // This device is never initialised and is not in the vector, so neither Initialize nor
    // TearDown gives its locks back; the test does so itself.
    fresh->ReleaseExclusiveAccess();
    fresh->ReleaseReservation(true);
}

TEST_F(DeviceTest, ShutdownForTerminationTearsDown)
{
    auto device = AddDevice();
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    // Shutdown empties the device's own pointers, so these copies keep the managers alive for
    // their counters to be read afterwards.
    auto deviceMemory = boost::dynamic_pointer_cast<FakeMemoryManager>(device->mDeviceMemoryManager);
    auto modules = boost::dynamic_pointer_cast<FakeModuleManager>(device->mModuleManager);

    device->Shutdown(true);
    EXPECT_TRUE(device->mTerminated);
    // The flag stays set after termination, so mInitialized alone does not tell that a device can
    // be used; mTerminated has to be looked at too.
    EXPECT_TRUE(device->mInitialized);
    EXPECT_EQ(deviceMemory->mPurges, 1);
    EXPECT_EQ(modules->mTerminates, 1);
    EXPECT_EQ(modules->mResets, 1);
    EXPECT_FALSE(device->mDefaultCommandQueue || device->mDeviceMemoryManager || device->mModuleManager);
    EXPECT_EQ(device->mSynchronizeCalls, 1);
    EXPECT_TRUE(device->CurrentThreadHasExclusiveAccess()) << "the terminating thread keeps the access";
}

// A later initialisation of the library makes new devices; a terminated one kept by a host only takes the flag.
TEST_F(DeviceTest, ProfilingFlagsDoNotReinitialiseATerminatedDevice)
{
    auto device = AddDevice();
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    device->Shutdown(true);
    // Read after the shutdown, so an equal value later proves that the reset made no new context.
    // Both entries are set below because together they do re-initialise a live device.
    u64 const generation = device->mContextGeneration;
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.ProfileKernels", "true");
    qelcore::debug::DebugDatabase::Instance().SetEntry("EnableDogEars", "true");
    device->ResetDebugFlags();
    EXPECT_TRUE(device->mProfileKernels);
    EXPECT_TRUE(device->mTerminated);
    EXPECT_EQ(device->mContextGeneration, generation);
    EXPECT_FALSE(device->HasContext() || device->mDefaultCommandQueue || device->mModuleManager);
}

TEST_F(DeviceTest, OffscreenContextOnlyWithoutACompleteHostPair)
{
    // The handles are only compared by address, so two local integers can stand for the host's
    // context and device context.
    int hostContext = 0, hostDeviceContext = 0;
    auto given = AddDevice(0);
    given->Initialize(kKernelLoadAction_None, &hostContext, &hostDeviceContext, nullptr);
    EXPECT_EQ(given->GetOffscreenOpenGLContextHandle(), &hostContext);
    EXPECT_EQ(given->GetOffscreenOpenGLDeviceHandle(), &hostDeviceContext);

    // Second in the vector but first of its framework: the index within the framework decides who
    // makes an offscreen context.
    auto own = AddDevice(0, kDeviceFramework_CUDA);
    own->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_NE(own->GetOffscreenOpenGLContextHandle(), nullptr);
    EXPECT_NE(own->GetOffscreenOpenGLDeviceHandle(), nullptr);

    auto second = AddDevice(1, kDeviceFramework_CUDA);
    second->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_EQ(second->GetOffscreenOpenGLContextHandle(), nullptr) << "only the first of a framework makes one";
}

TEST_F(DeviceTest, PrimaryDeviceFallsBackToTheFirst)
{
    // "KR.PrimaryDeviceIndex" is read once per process; this process leaves it at 0.
    auto uninitialised = AddDevice(0);
    // The device with framework index 0 is never initialised, so the lookup passes it over and
    // settles on the first one that is.
    auto first = AddDevice(1);
    auto second = AddDevice(2);
    first->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    second->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetPrimaryDevice(kDeviceFramework_OpenCL), first);
    EXPECT_FALSE(GetPrimaryDevice(kDeviceFramework_CUDA));
    // Lookup by position does not ask whether the device is initialised, and a position one past
    // the end gives an empty pointer.
    EXPECT_EQ(GetDevice(0), uninitialised);
    EXPECT_FALSE(GetDevice(GetDeviceCount()));
}

} // namespace
} // namespace KR::Testing
