/*
 * Drives the library's process-wide start and stop through nested calls, flags, fake devices and a
 * reload on another thread, then checks the log, the recorded events and the device list. The
 * initialization log is shared by the tests and grows from one to the next, so a test notes its
 * length first and looks only at the text added since. The fixture's teardown brings the count of
 * initialisations back to zero and clears flags and events. Tests that need a device put a fake
 * into the device vector themselves.
 */
#include "support/Assertions.h"
#include "support/FakeDevice.h"

#include "core/device/DeviceRegistry.h"
#include "core/modules/ModuleManagerCommon.h"
#include "opencl/OpenCLModuleSources.h"

#include <Korrin/Korrin.h>

#include <Ostrane/Ostrane.h>
#include <qelcore/Config.h>
#include <qelcore/Debug.h>
#include <qelsystemcompatibilityreport/Registrar.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace KR::Testing {
namespace {

bool Contains(std::string const& inText, std::string const& inPart) { return inText.find(inPart) != std::string::npos; }

std::size_t CountOf(std::string const& inText, std::string const& inPart)
{
    std::size_t count = 0;
    // The search moves on by one character, not by the length of the part, so overlapping matches
    // count: "aa" is found twice in "aaa".
    for (std::size_t at = inText.find(inPart); at != std::string::npos; at = inText.find(inPart, at + 1))
        ++count;
    return count;
}

class LifecycleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Initialisations nest, so a test that stops halfway may leave a count above one; a single
        // Terminate would then leave the library running for the next test.
        while (IsInitialized())
            Terminate();
        // Flags such as "KR.DirectX" outlive a test and would change what the next one logs.
        qelcore::debug::DebugDatabase::Instance().Clear();
        Ostrane::ClearRecordedEvents();
    }

    // Asks for no framework, so the devices a test sees are the fakes it adds, while the count and
    // the log work as usual.
    static void InitializeNothing() { Initialize(false, false, false, false, false, kKernelLoadAction_None); }
};

TEST_F(LifecycleTest, NestedCallsOnlyCount)
{
    std::string const before = GetInitializationLog();
    InitializeNothing();
    std::string const once = GetInitializationLog();
    InitializeNothing();
    EXPECT_EQ(GetInitializationLog(), once) << "a nested call writes nothing";
    // The header must appear once in the text added by both calls; the earlier log is cut off
    // because other tests have written the same header there.
    EXPECT_EQ(CountOf(once.substr(before.size()), "Initializing GPU Tech:\n"), 1u);

    Terminate();
    EXPECT_TRUE(IsInitialized());
    Terminate();
    EXPECT_FALSE(IsInitialized());
    // The count must stay at zero here: if it went below, a later Initialize would not bring it to
    // one.
    Terminate(); // without initialisation: nothing
    EXPECT_FALSE(IsInitialized());
}

TEST_F(LifecycleTest, LogOfAnInitialisationWithoutFrameworks)
{
    std::string const before = GetInitializationLog();
    // The second argument is the one logged as "Try OpenCL: 1". The fifth asks for DirectX, which
    // leaves no line while its flag is off.
    Initialize(false, true, false, false, true, kKernelLoadAction_Preload);
    std::string const log = GetInitializationLog().substr(before.size());
    // Entries that end in a space are matched up to their value, which may differ from run to run.
    for (char const* line : {"Initializing GPU Tech:\n", "\tTry CUDA: 0\n", "\tTry OpenCL: 1\n", "\tTry Metal: 0\n",
                             "\tTry Vulkan: 0\n", "\tKernelLoadAction: 2\n", "\tUseOpenGLContext: ",
                             "\tUseDeviceContext: ", "\tUseD3D11Context: ", "Finished gpu initialization in "})
        EXPECT_TRUE(Contains(log, line)) << line;
    EXPECT_FALSE(Contains(log, "Try DirectX")) << "\"KR.DirectX\" is off";
    EXPECT_TRUE(Contains(log, "Error initializing RED SDK: ")) << "no decoder on this machine";
    EXPECT_EQ(GetDeviceCount(), 0u);
    EXPECT_FALSE(GetPrimaryDevice(kDeviceFramework_OpenCL));

    auto const events = Ostrane::GetRecordedEvents();
    // Stops the test before size() - 2 can wrap round on a list of fewer than two events.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].mName, "PhysicalDevices");
    EXPECT_EQ(events.back().mName, "LogicalDeviceCount");
    EXPECT_EQ(events.back().mFields, std::vector<std::string>{"0"});
}

TEST_F(LifecycleTest, DirectXFlag)
{
    EXPECT_FALSE(IsFrameworkSupported(kDeviceFramework_DirectX));
    EXPECT_TRUE(IsFrameworkSupported(kDeviceFramework_CUDA));
    EXPECT_TRUE(IsFrameworkSupported(kDeviceFramework_OpenCL));
    EXPECT_FALSE(IsFrameworkSupported(kDeviceFramework_Metal));
    EXPECT_FALSE(IsFrameworkSupported(kDeviceFramework_None));

    // The flag takes effect at the next query, without a restart. It has to be set before
    // Initialize, which logs the DirectX line only with the flag on.
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.DirectX", "true");
    EXPECT_TRUE(IsFrameworkSupported(kDeviceFramework_DirectX));
    std::string const before = GetInitializationLog();
    Initialize(false, false, false, false, true, kKernelLoadAction_None);
    EXPECT_TRUE(Contains(GetInitializationLog().substr(before.size()), "\tTry DirectX: 1\n"));
}

TEST_F(LifecycleTest, DisabledAcceleratedRenderingStopsEarly)
{
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.DisableAcceleratedRenderer", "true");
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.DisableAcceleratedDisplay", "true");
    std::string const before = GetInitializationLog();
    InitializeNothing();
    // Stopping early still counts as an initialisation, so it needs its Terminate like any other.
    EXPECT_TRUE(IsInitialized());
    std::string const log = GetInitializationLog().substr(before.size());
    EXPECT_TRUE(Contains(log, "Initializing GPU Tech:"));
    EXPECT_FALSE(Contains(log, "Finished gpu initialization in "));
    // This relies on the previous teardown having cleared the recorded events.
    EXPECT_TRUE(Ostrane::GetRecordedEvents().empty());
}

TEST_F(LifecycleTest, TerminateShutsDevicesDownAndReportsOutstandingHandles)
{
    InitializeNothing();
    auto device = MakeFakeDevice(0, 0);
    DeviceVector().push_back(device);
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetPrimaryDevice(kDeviceFramework_OpenCL), device);
    {
        // Collects the assertion reports raised in this scope. The test's own pointer to the
        // device makes unique() false in Terminate, which is what raises the one report.
        ExpectAssertions expected;
        Terminate();
        ASSERT_EQ(expected.Count(), 1u);
        EXPECT_EQ(expected.Reports()[0],
                  "device.unique(): KR terminating with outstanding DevicePtrs for framework: OpenCL\r\n");
    }
    // The test's pointer keeps the fake alive after the list has dropped it, so its flag can still
    // be read.
    EXPECT_TRUE(device->mTerminated);
    EXPECT_EQ(GetDeviceCount(), 0u);
    device->ReleaseExclusiveAccess(); // held for good by the terminating thread
}

// A manager that has discovered its modules and counts the reloads.
class DiscoveredModuleManager final : public FakeModuleManager {
public:
    bool IsModulesDiscovered() override { return true; }
    void LoadModule() override { ++mLoads; }
    // Atomic because the worker thread raises it while the test thread polls it.
    std::atomic<int> mLoads{0};
};

// A late OpenCL source registration reloads the devices on a worker thread, under each device's access.
// A host thread that holds a device's access may meanwhile call Initialize and Terminate (nested): neither
// side may wait for the other.
TEST_F(LifecycleTest, AReloadWaitingForADeviceLetsItsHolderInitializeAndTerminate)
{
    using namespace std::chrono_literals;
    InitializeNothing();
    auto const device = MakeFakeDevice(0, 0);
    DeviceVector().push_back(device);
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    ASSERT_TRUE(device->mInitialized);
    auto const manager = boost::make_shared<DiscoveredModuleManager>();
    // Put in place after Initialize, so that its counts cover the reload alone.
    device->mModuleManager = manager;
    {
        // A discovery has walked the sources, so the next registration reloads.
        qelcore::threads::RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "Test");
        CollectOpenCLModuleSources([](OpenCLModuleSources const&) {});
    }

    // The two promises fix the order: the holder takes the access and sets "held", the test then
    // registers a source and sets "late", and only then does the holder make its nested calls.
    std::promise<void> held;
    std::promise<void> late;
    // Tells the holder that the test has already released the access after a timeout, so that it
    // is not released twice.
    std::atomic<bool> freedByTest{false};
    std::thread holder([&] {
        device->AcquireExclusiveAccess();
        held.set_value();
        late.get_future().wait();
        std::this_thread::sleep_for(100ms); // the reload is waiting for the access by now
        // The count goes from 1 to 2 and back to 1, so this Terminate must not shut the device
        // down.
        Initialize(false, false, false, false, false, kKernelLoadAction_None);
        Terminate();
        if (!freedByTest)
            device->ReleaseExclusiveAccess();
    });
    held.get_future().wait();
    // Constructing the loader is the late registration that starts the reload.
    auto const loader = std::make_unique<OpenCLModuleLoader>([](OpenCLModuleSources&) {});
    late.set_value();
    // std::thread::join has no timeout, so another thread joins and the test waits on the future.
    // The destructor of a future from std::async blocks, so a deadlock has to be undone before it
    // goes out of scope.
    std::future<void> joined = std::async(std::launch::async, [&] { holder.join(); });
    bool const finished = joined.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the nested calls waited for the reload, which waited for their thread";
    if (!finished) {
        freedByTest = true;
        device->ReleaseExclusiveAccess(); // lets the reload, and with it the nested calls, go on
        joined.wait();
    }
    // The reload gets the access only after the holder lets go, so its end is polled for up to 500
    // x 10 ms, or 5 seconds.
    for (int i = 0; i < 500 && manager->mLoads == 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(manager->mResets, 1);
    EXPECT_EQ(manager->mLoads, 1);
    EXPECT_TRUE(IsInitialized()) << "the nested pair leaves the count as it was";
    {
        // Takes in the report about the outstanding pointer, which would otherwise count against
        // the test.
        ExpectAssertions outstanding; // the test still holds the device
        Terminate();
    }
    device->ReleaseExclusiveAccess(); // held for good by the terminating thread
}

TEST_F(LifecycleTest, RequiresUpdatedDriver)
{
    EXPECT_FALSE(RequiresUpdatedDriver());
    auto device = MakeFakeDevice(0, 0);
    device->mDriverVersion = 0.5;
    DeviceVector().push_back(device);
    // The old driver is the one requirement that fails, so an update would help.
    EXPECT_TRUE(RequiresUpdatedDriver());
    device->mTotalMemory = 0; // fails another requirement too
    EXPECT_FALSE(RequiresUpdatedDriver());
    // The library was not started here, so the teardown calls no Terminate and the fake would stay
    // in the list for the next test.
    DeviceVector().clear();
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
}

TEST_F(LifecycleTest, TheReportCarriesTheInitializationLog)
{
    ASSERT_TRUE(qelcore::config::RunInitializers(4));
    EXPECT_TRUE(qelcore::config::HasRun("Korrin::Korrin"));
    InitializeNothing();
    std::string const report = qelsystemcompatibilityreport::WriteReport();
    std::size_t const section = report.find("In Process GPU Initialization Log:\n");
    ASSERT_NE(section, std::string::npos);
    // Searched from the section's title onwards, so that the same text earlier in the report does
    // not count.
    EXPECT_TRUE(Contains(report.substr(section), GetInitializationLog()));
}

} // namespace
} // namespace KR::Testing
