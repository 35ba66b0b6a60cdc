#include "support/Assertions.h"
#include "support/FakeDevice.h"

#include "core/device/DeviceRegistry.h"

#include <Korrin/EventPoll.h>
#include <Korrin/Korrin.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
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

} // namespace
} // namespace KR::Testing
