#include "support/FakeDevice.h"

#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace KR::Testing {
namespace {

using namespace std::chrono_literals;

// A device as initialisation leaves it: access and reservation free.
boost::shared_ptr<FakeDevice> MakeReleasedDevice()
{
    auto device = MakeFakeDevice(0, 0);
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
    return device;
}

bool ReturnsWithin(std::future<void>& inFuture, std::chrono::milliseconds inTime)
{
    return inFuture.wait_for(inTime) == std::future_status::ready;
}

TEST(ExclusiveAccess, ConstructingThreadHoldsItUntilReleased)
{
    auto device = MakeFakeDevice(0, 0);
    EXPECT_TRUE(device->CurrentThreadHasExclusiveAccess());
    device->AcquireExclusiveAccess(); // re-entrant: count 2, no block
    EXPECT_EQ(device->mMakeCurrentCalls, 1);

    std::future<void> other = std::async(std::launch::async, [&] {
        EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
        device->AcquireExclusiveAccess();
        device->ReleaseExclusiveAccess();
    });
    device->ReleaseExclusiveAccess();
    EXPECT_FALSE(ReturnsWithin(other, 50ms)) << "one release of two must keep the access";
    device->ReleaseExclusiveAccess();
    EXPECT_TRUE(ReturnsWithin(other, 5s));
    device->ReleaseReservation(true);
}

TEST(ExclusiveAccess, EachReleaseToZeroWakesOneWaiter)
{
    auto device = MakeReleasedDevice();
    device->AcquireExclusiveAccess();
    std::atomic<int> inside{0};
    std::promise<void> leave;
    std::shared_future<void> const mayLeave = leave.get_future().share();
    auto waiter = [&] {
        device->AcquireExclusiveAccess();
        ++inside;
        mayLeave.wait();
        device->ReleaseExclusiveAccess();
    };
    std::future<void> first = std::async(std::launch::async, waiter);
    std::future<void> second = std::async(std::launch::async, waiter);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(inside, 0);
    device->ReleaseExclusiveAccess();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inside, 1) << "the access is exclusive";
    leave.set_value();
    EXPECT_TRUE(ReturnsWithin(first, 5s));
    EXPECT_TRUE(ReturnsWithin(second, 5s));
    EXPECT_EQ(inside, 2);
}

// Waiters enter in the order they came: a thread that takes the access again as soon as it has let it go does
// not keep a waiting one (the executor's event poll, say) out.
TEST(ExclusiveAccess, AThreadThatTakesItAgainAtOnceGoesBehindTheWaiters)
{
    auto device = MakeReleasedDevice();
    device->AcquireExclusiveAccess();
    std::atomic<bool> entered{false};
    std::future<void> waiter = std::async(std::launch::async, [&] {
        device->AcquireExclusiveAccess();
        entered = true;
        device->ReleaseExclusiveAccess();
    });
    std::this_thread::sleep_for(30ms); // the waiter is in line
    int rounds = 0;
    for (; rounds < 100000 && !entered; ++rounds) {
        device->ReleaseExclusiveAccess();
        device->AcquireExclusiveAccess();
    }
    device->ReleaseExclusiveAccess();
    EXPECT_TRUE(ReturnsWithin(waiter, 5s));
    EXPECT_LE(rounds, 2) << "the access was taken again " << rounds << " times before the waiter's turn";
}

TEST(ExclusiveAccess, ContendedCountsStayExact)
{
    auto device = MakeReleasedDevice();
    int counter = 0; // guarded by the device's exclusive access only
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ScopedExclusiveDeviceAccess access(device);
                ScopedExclusiveDeviceAccess nested(device);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 16000);
    EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
}

TEST(ExclusiveAccess, ReleaseFromAnotherThreadLowersTheOwnersCount)
{
    auto device = MakeReleasedDevice();
    device->AcquireExclusiveAccess();
    std::thread([&] { device->ReleaseExclusiveAccess(); }).join();
    EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
}

TEST(ExclusiveAccess, TasksGiveUpWhileTheDeviceCloses)
{
    auto device = MakeFakeDevice(0, 0); // held by this thread, as during a shutdown
    std::future<bool> task =
        std::async(std::launch::async, [&] { return device->AcquireExclusiveAccessUnlessClosing(); });
    EXPECT_NE(task.wait_for(30ms), std::future_status::ready);
    device->Shutdown(false); // no context: closes without taking locks
    ASSERT_EQ(task.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(task.get());
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
}

TEST(Reservation, SharedHoldsCoexistAndExcludeTheExclusiveOne)
{
    auto device = MakeReleasedDevice();
    device->AcquireReservation(false);
    std::future<void> reader = std::async(std::launch::async, [&] {
        device->AcquireReservation(false);
        device->ReleaseReservation(false);
    });
    EXPECT_TRUE(ReturnsWithin(reader, 5s));
    std::future<void> writer = std::async(std::launch::async, [&] {
        device->AcquireReservation(true);
        device->ReleaseReservation(true);
    });
    EXPECT_FALSE(ReturnsWithin(writer, 50ms));
    device->ReleaseReservation(false);
    EXPECT_TRUE(ReturnsWithin(writer, 5s));
}

TEST(Executor, CreatedOnceNamedByIndexAndReplaceable)
{
    auto device = MakeReleasedDevice();
    device->mFrameworkIndex = 2;
    auto const executor = device->GetExecutor();
    ASSERT_TRUE(executor);
    EXPECT_EQ(executor->GetName(), "GPU Executor 03");
    EXPECT_EQ(executor->GetThreadCount(), 1u);
    EXPECT_EQ(device->GetExecutor(), executor);
    device->SetExecutor({});
    auto const next = device->GetExecutor();
    EXPECT_NE(next, executor);
    EXPECT_EQ(next->GetName(), "GPU Executor 03");
    executor->Stop();
    next->Stop();
}

TEST(Executor, AThreadThatCannotStartLeavesNoneAndTheNextCallTriesAgain)
{
    auto device = MakeReleasedDevice();
    qelcore::threads::FailThreadStart(1);
    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> executor;
    ASSERT_NO_THROW(executor = device->GetExecutor());
    EXPECT_FALSE(executor);
    executor = device->GetExecutor();
    ASSERT_TRUE(executor);
    EXPECT_EQ(device->GetExecutor(), executor);
    executor->Stop();
}

} // namespace
} // namespace KR::Testing
