#include "core/modules/TestModuleManager.h"
#include "support/FakeDevice.h"

#include <Ostrane/Ostrane.h>
#include <qelcore/Threads.h>
#include <qelcrashreporter/CrashReporter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace KR::Testing {
namespace {

using namespace std::chrono_literals;

std::vector<Ostrane::Event> EventsNamed(char const* inName)
{
    std::vector<Ostrane::Event> events = Ostrane::GetRecordedEvents();
    std::erase_if(events, [&](Ostrane::Event const& inEvent) { return inEvent.mName != inName; });
    return events;
}

class ModuleManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Ostrane::ClearRecordedEvents(); }

    boost::shared_ptr<TestModuleManager> MakeManager(DeviceVendor inVendor = kDeviceVendor_Unknown)
    {
        mDevice->mVendor = inVendor;
        return boost::make_shared<TestModuleManager>(mDevice);
    }

    boost::shared_ptr<FakeDevice> mDevice = MakeFakeDevice(1, 3, kDeviceFramework_CUDA);
};

std::vector<std::string> const kMostUsed = {"PixelFormatConvert_444", "Fills", "Motion", "Composite",
                                            "PixelFormatConvert_420"};

TEST(ModuleKey, IsTheFileTitleWithoutNode)
{
    std::pair<char const*, char const*> const cases[] = {
        {"AlphaGain", "AlphaGain"},
        {"..\\..\\Src\\ImageProcessing\\AlphaGain", "AlphaGain"},
        {"../../Src/Transfer/Memory.cpp", "Memory"},
        {"..\\..\\Src/ImageProcessing\\MotionNode.cpp", "Motion"},
        {"Src\\Node\\BlurNodeNode", "Blur"},
    };
    for (auto const& [name, key] : cases)
        EXPECT_EQ(ModuleKeyFromName(name), key) << name;
}

TEST_F(ModuleManagerTest, PreloadTakesTheMostUsedFirstThenTheListFromTheBack)
{
    auto manager = MakeManager();
    manager->MakeAvailable(kMostUsed);
    manager->MakeAvailable({"A", "B"});
    manager->mDiscovered = {"A", "B", "Fills"};

    manager->ApplyKernelLoadAction(kKernelLoadAction_Preload);
    ASSERT_TRUE(manager->WaitForRun());

    std::vector<std::string> expected = kMostUsed;
    expected.insert(expected.end(), {"B", "A"});
    manager->Terminate(); // returns once the run's last task has ended
    EXPECT_EQ(manager->Loads(), expected) << "a name listed twice loads once";
    std::vector<Ostrane::Event> const complete = EventsNamed("KernelLoadingComplete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0].mFields[2], "7");
    EXPECT_EQ(manager->Unloads().size(), 7u);
}

// In a process of its own, where the shared executor is not made yet: a preload whose executor cannot
// start its threads starts no run, so Terminate does not wait for one, and the next preload runs.
TEST_F(ModuleManagerTest, APreloadWhoseExecutorCannotStartIsRefusedAndTriedAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<std::string> const names = {"A", "B"};
    std::vector<std::string> const loads = {"B", "A"};
    EXPECT_EXIT(
        {
            auto manager = MakeManager();
            manager->MakeAvailable(names);
            manager->mDiscovered = names;
            qelcore::threads::FailThreadStart(1);
            manager->ApplyKernelLoadAction(kKernelLoadAction_Preload);
            bool const refused = manager->Loads().empty();
            manager->LoadModule();
            bool const ran = manager->WaitForRun();
            manager->Terminate();
            std::exit(refused && ran && manager->Loads() == loads ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ModuleManagerTest, VendorDataWinsOverPlainData)
{
    std::pair<DeviceVendor, char const*> const cases[] = {{kDeviceVendor_NVIDIA, "NVIDIA kernels"},
                                                          {kDeviceVendor_AMD, "plain kernels"},
                                                          {kDeviceVendor_NotSet, "plain kernels"}};
    for (auto const& [vendor, data] : cases) {
        auto manager = MakeManager(vendor);
        manager->mAvailable = {{"Composite_NVIDIA", {"NVIDIA kernels"}}, {"Composite", {"plain kernels"}}};
        ASSERT_NE(manager->FindModule("Composite"), nullptr);
        ASSERT_EQ(manager->mLoadedData.size(), 1u);
        EXPECT_EQ(manager->mLoadedData[0], std::vector<std::string>{data}) << "vendor " << vendor;
    }
}

TEST_F(ModuleManagerTest, FindModuleReportsTheFirstTenDistinctRequests)
{
    auto manager = MakeManager();
    manager->MakeAvailable({"SolidShader", "TextureShader"});
    for (int i = 0; i < 12; ++i)
        manager->MakeAvailable({"M" + std::to_string(i)});
    EXPECT_NE(manager->FindModule("SolidShader"), nullptr);
    EXPECT_NE(manager->FindModule("..\\..\\Src\\Shaders\\TextureShader"), nullptr);
    for (int i = 0; i < 12; ++i) {
        std::string const name = "M" + std::to_string(i);
        EXPECT_NE(manager->FindModule("..\\..\\Src\\ImageProcessing\\" + name), nullptr);
        EXPECT_NE(manager->FindModule(name), nullptr) << "asked again";
    }
    EXPECT_EQ(manager->FindModule("Missing"), nullptr);

    std::vector<Ostrane::Event> const order = EventsNamed("FindModuleOrder");
    ASSERT_EQ(order.size(), 10u);
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i].mFields,
                  (std::vector<std::string>{"CUDA", "3", "M" + std::to_string(i), std::to_string(i + 1)}));
    EXPECT_EQ(manager->Loads().size(), 14u) << "each module loads once";
}

TEST_F(ModuleManagerTest, TwoLoadsOfOneModuleKeepTheFirstRecorded)
{
    auto manager = MakeManager();
    manager->MakeAvailable({"Blur"});
    bool nested = false;
    manager->mOnLoad = [&](std::string const&) {
        if (!std::exchange(nested, true))
            manager->FindModule("Blur"); // records its own load while the outer one runs
    };

    void* const module = manager->FindModule("Blur");

    ASSERT_EQ(manager->mHandles.size(), 2u);
    EXPECT_EQ(module, manager->mHandles[0].get());
    EXPECT_EQ(manager->RecordedModule("Blur"), module);
    EXPECT_EQ(manager->Unloads(), std::vector<void*>{manager->mHandles[1].get()});
}

TEST_F(ModuleManagerTest, TerminateWaitsForTheModuleBeingLoaded)
{
    auto manager = MakeManager();
    manager->MakeAvailable(kMostUsed);
    std::promise<void> loading;
    std::promise<void> release;
    std::shared_future<void> const released = release.get_future().share();
    manager->mOnLoad = [&](std::string const&) {
        loading.set_value();
        released.wait();
    };
    manager->ApplyKernelLoadAction(kKernelLoadAction_Preload);
    loading.get_future().wait();

    std::future<void> terminate = std::async(std::launch::async, [&] { manager->Terminate(); });
    while (!manager->IsTerminating())
        std::this_thread::sleep_for(1ms);
    manager->LoadModule(); // refused now, and must not release Terminate early
    EXPECT_EQ(terminate.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    ASSERT_EQ(terminate.wait_for(10s), std::future_status::ready);

    EXPECT_EQ(manager->Loads(), std::vector<std::string>{"PixelFormatConvert_444"}) << "no task after Terminate";
    EXPECT_EQ(manager->Unloads(), std::vector<void*>{manager->mHandles[0].get()});
}

TEST_F(ModuleManagerTest, ShutdownHoldingTheAccessEndsAPreloadThatNeedsIt)
{
    auto manager = MakeManager();
    manager->MakeAvailable(kMostUsed);
    manager->mNeedsExclusiveAccess = true;
    mDevice->mModuleManager = manager;
    ASSERT_TRUE(mDevice->CurrentThreadHasExclusiveAccess());

    manager->ApplyKernelLoadAction(kKernelLoadAction_Preload);
    std::this_thread::sleep_for(50ms); // the task now waits for the access this thread holds
    mDevice->Shutdown(false);          // terminates the manager

    EXPECT_TRUE(manager->Loads().empty());
    EXPECT_FALSE(mDevice->mModuleManager);
}

TEST_F(ModuleManagerTest, LoadsOverTwoSecondsAreReported)
{
    auto manager = MakeManager();
    manager->MakeAvailable({"Fast", "Slow"});
    EXPECT_NE(manager->FindModule("Fast"), nullptr);
    EXPECT_TRUE(EventsNamed("ExcessiveLoadTime").empty());

    manager->mOnLoad = [](std::string const&) { std::this_thread::sleep_for(2001ms); };
    EXPECT_NE(manager->FindModule("Slow"), nullptr);

    std::vector<Ostrane::Event> const excessive = EventsNamed("ExcessiveLoadTime");
    ASSERT_EQ(excessive.size(), 1u);
    EXPECT_EQ(excessive[0].mFields[0], "CUDA");
    EXPECT_EQ(excessive[0].mFields[1], "1") << "the index within the framework";
    EXPECT_EQ(excessive[0].mFields[2], "Slow");
    EXPECT_GT(std::stof(excessive[0].mFields[3]), 2000.0f);
    EXPECT_EQ(excessive[0].mFields[4], "2000");
    auto const entries = qelcrashreporter::CrashReporter::GetInstance()->GetEntries();
    EXPECT_NE(std::find(entries.begin(), entries.end(),
                        std::pair<std::string, std::string>{"Korrin.excessive_load_time", "Slow"}),
              entries.end());
}

} // namespace
} // namespace KR::Testing
