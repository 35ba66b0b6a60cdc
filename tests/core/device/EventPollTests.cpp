#include "support/Assertions.h"
#include "support/FakeDevice.h"
#include "support/ScopedFlags.h"

#include "core/device/DeviceRegistry.h"

#include <Korrin/EventPoll.h>
#include <Korrin/Korrin.h>

#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace KR::Testing {
namespace {

using namespace std::chrono_literals;

class EventPollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDevice = MakeFakeDevice(0, 0);
        DeviceVector().push_back(mDevice);
        mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    }

    void TearDown() override
    {
        mDevice->Shutdown(true);
        DeviceVector().clear();
    }

    boost::function<void()> Note(std::string inName)
    {
        return [this, inName] {
            std::lock_guard lock(mMutex);
            EXPECT_TRUE(mDevice->CurrentThreadHasExclusiveAccess()) << "callbacks run with the access held";
            mCalls.push_back(inName);
        };
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard lock(mMutex);
        return mCalls;
    }

    // Waits until inCount callbacks ran.
    bool WaitForCalls(std::size_t inCount)
    {
        for (int i = 0; i < 400 && Calls().size() < inCount; ++i)
            std::this_thread::sleep_for(5ms);
        return Calls().size() >= inCount;
    }

    boost::shared_ptr<FakeDevice> mDevice;
    std::mutex mMutex;
    std::vector<std::string> mCalls;
};

TEST_F(EventPollTest, CompletedEventsRunLaterInRegistrationOrder)
{
    auto a = boost::make_shared<FakeEvent>();
    auto b = boost::make_shared<FakeEvent>();
    auto c = boost::make_shared<FakeEvent>(true);
    DevicePtr const device = mDevice;
    AddEventPoll(device, a, Note("A"));
    AddEventPoll(device, b, Note("B"));
    AddEventPoll(device, c, Note("C"));
    EXPECT_TRUE(Calls().empty()) << "never inside AddEventPoll";
    a->Complete();
    ASSERT_TRUE(WaitForCalls(2));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A", "C"}));
    b->Complete();
    ASSERT_TRUE(WaitForCalls(3));
    EXPECT_EQ(Calls().back(), "B");
}

// The executor's thread cannot start: AddEventPoll returns, and the callback runs once a later
// registration has made the executor.
TEST_F(EventPollTest, WithoutAnExecutorTheCallbackWaitsForTheNextRegistration)
{
    DevicePtr const device = mDevice;
    qelcore::threads::FailThreadStart(1);
    ASSERT_NO_THROW(AddEventPoll(device, boost::make_shared<FakeEvent>(true), Note("A")));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(Calls().empty()) << "polled without an executor";
    AddEventPoll(device, boost::make_shared<FakeEvent>(true), Note("B"));
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(EventPollTest, CallbackMayRegisterAnother)
{
    DevicePtr const device = mDevice;
    AddEventPoll(device, boost::make_shared<FakeEvent>(true), [this, device] {
        AddEventPoll(device, boost::make_shared<FakeEvent>(true), Note("second"));
        Note("first")();
    });
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(EventPollTest, EmptyArgumentsAreIgnored)
{
    DevicePtr const device = mDevice;
    AddEventPoll({}, boost::make_shared<FakeEvent>(true), Note("x"));
    AddEventPoll(device, {}, Note("x"));
    AddEventPoll(device, boost::make_shared<FakeEvent>(true), {});
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(EventPollTest, ShutdownDropsPendingCallbacksAndFinishes)
{
    DevicePtr const device = mDevice;
    auto never = boost::make_shared<FakeEvent>();
    for (int i = 0; i < 100; ++i)
        AddEventPoll(device, never, Note("never"));
    std::this_thread::sleep_for(20ms); // polls are running while the device shuts down
    mDevice->Shutdown(true);
    never->Complete();
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(Calls().empty());

    ExpectAssertions expected;
    AddEventPoll(device, boost::make_shared<FakeEvent>(true), Note("late"));
    EXPECT_EQ(expected.Count(), 1u);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(EventPollTest, ManyThreadsEachCallbackOnce)
{
    DevicePtr const device = mDevice;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                AddEventPoll(device, boost::make_shared<FakeEvent>(i % 2 == 0), Note(std::to_string(t)));
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(WaitForCalls(100));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Calls().size(), 100u) << "the incomplete half stays pending";
}

// A device whose context takes a while to make, as a real one does: polls fall due while it re-opens.
class SlowContextDevice final : public FakeDevice {
public:
    using FakeDevice::FakeDevice;
    bool CreateContext(bool inFirstOfFramework) override
    {
        std::this_thread::sleep_for(mContextMilliseconds.load() * 1ms);
        return FakeDevice::CreateContext(inFirstOfFramework);
    }
    std::atomic<int> mContextMilliseconds{0};
};

TEST_F(EventPollTest, APendingPollRunsOnceItsEventCompletesAcrossAReinitialisation)
{
    auto const device = boost::make_shared<SlowContextDevice>(1, 1);
    DeviceVector().push_back(device);
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    auto const event = boost::make_shared<FakeEvent>();
    std::atomic<int> calls{0};
    AddEventPoll(device, event, [&] { ++calls; });
    std::this_thread::sleep_for(20ms); // the poll runs every few milliseconds while the event is pending

    // Turning profiling on re-initialises the device; the runs that fall meanwhile find it closing.
    device->mContextMilliseconds = 60;
    {
        ScopedFlags const flags({{"KR.ProfileKernels", "true"}, {"EnableDogEars", "true"}});
        device->ResetDebugFlags();
    }
    ASSERT_TRUE(device->mInitialized);
    event->Complete();
    for (int i = 0; i < 200 && calls == 0; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(calls, 1) << "the poll was stranded by the re-initialisation";
    device->Shutdown(true);
}

// A device that registers a poll, as a host thread may, after its shutdown has ended the polling and before
// it marks the device terminated.
class LateRegisteringDevice final : public FakeDevice {
public:
    using FakeDevice::FakeDevice;
    void DestroyContext() override
    {
        FakeDevice::DestroyContext();
        if (mLate)
            AddEventPoll(shared_from_this(), boost::make_shared<FakeEvent>(true), std::exchange(mLate, {}));
    }

    boost::function<void()> mLate;
};

// The late registration is refused: it would never run, and would keep the slot's polls from the device of
// the next initialisation.
TEST_F(EventPollTest, ARegistrationDuringATerminationNeitherRunsNorStrandsTheNextDevice)
{
    mDevice->Shutdown(true);
    DeviceVector().clear();
    auto const terminating = boost::make_shared<LateRegisteringDevice>(0, 0, kDeviceFramework_OpenCL);
    DeviceVector().push_back(terminating);
    terminating->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    std::atomic<int> lateCalls{0};
    terminating->mLate = [&] { ++lateCalls; };
    {
        ExpectAssertions late;
        terminating->Shutdown(true);
        EXPECT_EQ(late.Count(), 1u) << "the late registration is reported";
    }
    DeviceVector().clear();
    mDevice = MakeFakeDevice(0, 0); // the next initialisation's device, in the same slot
    DeviceVector().push_back(mDevice);
    mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    AddEventPoll(mDevice, boost::make_shared<FakeEvent>(true), Note("next"));
    EXPECT_TRUE(WaitForCalls(1)) << "the next device's poll was stranded";
    EXPECT_EQ(lateCalls, 0);
}

// A device beyond the fourth of its framework has no slot: its slot must not be another device's.
TEST(DeviceSlot, OnlyTheFirstFourDevicesOfAFrameworkHaveOne)
{
    struct Case {
        DeviceFramework mFramework;
        u32 mIndex;
        u32 mSlot;
    };
    Case const cases[] = {
        {kDeviceFramework_CUDA, 0, 0},     {kDeviceFramework_CUDA, 3, 3},    {kDeviceFramework_CUDA, 4, 20},
        {kDeviceFramework_OpenCL, 0, 4},   {kDeviceFramework_OpenCL, 7, 20}, {kDeviceFramework_DirectX, 3, 19},
        {kDeviceFramework_DirectX, 4, 20}, {kDeviceFramework_None, 0, 20},
    };
    for (Case const& testCase : cases)
        EXPECT_EQ(DeviceSlotIndex(FakeDevice(testCase.mIndex, 0, testCase.mFramework)), testCase.mSlot)
            << GetDeviceFrameworkName(testCase.mFramework) << " " << testCase.mIndex;
}

// A host that kept a terminated device and services it services nothing: its slot now polls for the device
// of the next initialisation, whose callbacks run on that device's executor with its access held.
TEST_F(EventPollTest, AKeptTerminatedDeviceDoesNotServiceTheNextDevicesPolls)
{
    DevicePtr const kept = mDevice;
    kept->Shutdown(true);
    DeviceVector().clear();
    mDevice = MakeFakeDevice(0, 0);
    DeviceVector().push_back(mDevice);
    mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    auto const event = boost::make_shared<FakeEvent>(false);
    {
        ScopedExclusiveDeviceAccess const access(mDevice); // keeps the new device's executor out meanwhile
        AddEventPoll(mDevice, event, Note("next"));
        event->Complete();
        ServiceEventPoll(kept);
        EXPECT_TRUE(Calls().empty()) << "the terminated device serviced the next device's poll";
    }
    EXPECT_TRUE(WaitForCalls(1));
}

TEST_F(EventPollTest, ShuttingDownADeviceWithoutASlotLeavesOtherDevicesPolling)
{
    DevicePtr const device = mDevice; // OpenCL, the first of its framework
    auto const event = boost::make_shared<FakeEvent>();
    AddEventPoll(device, event, Note("kept"));
    ExpectAssertions none;
    for (DeviceFramework const framework : {kDeviceFramework_CUDA, kDeviceFramework_DirectX}) {
        auto const fifth = MakeFakeDevice(4, 0, framework); // never initialised: no slot
        fifth->Shutdown(true);
    }
    EXPECT_EQ(none.Count(), 0u);
    event->Complete();
    ASSERT_TRUE(WaitForCalls(1)) << "the other device's poll was dropped";
    EXPECT_EQ(Calls(), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace KR::Testing
