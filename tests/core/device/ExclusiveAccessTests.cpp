/*
 * Tests the two locks of a device, the re-entrant exclusive access and the shared or exclusive
 * reservation, and the executor that a device makes on demand. A blocked thread is observed
 * through a future: a short wait that times out shows that it is still kept out, and a wait of up
 * to five seconds shows that it got through. A new fake device is already held by the thread that
 * made it, so tests either use that hold or start from MakeReleasedDevice. The shutdown and
 * re-initialisation tests run the same table of waits against a HeldDevice, whose hook starts the
 * waiting thread while the device is held.
 */
#include "support/FakeDevice.h"

#include <qelcore/Debug.h>
#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace KR::Testing {
namespace {

using namespace std::chrono_literals;

// A device as initialisation leaves it: access and reservation free.
boost::shared_ptr<FakeDevice> MakeReleasedDevice()
{
    // Construction leaves both the access and the exclusive reservation with the calling thread.
    // Both have to be given back here, or the first other thread to ask for either would block.
    auto device = MakeFakeDevice(0, 0);
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
    return device;
}

// False means only that the time ran out. The future is not consumed, so the same one can be asked
// again after the lock has been released.
bool ReturnsWithin(std::future<void>& inFuture, std::chrono::milliseconds inTime)
{
    return inFuture.wait_for(inTime) == std::future_status::ready;
}

TEST(ExclusiveAccess, ConstructingThreadHoldsItUntilReleased)
{
    auto device = MakeFakeDevice(0, 0);
    EXPECT_TRUE(device->CurrentThreadHasExclusiveAccess());
    device->AcquireExclusiveAccess(); // re-entrant: count 2, no block
    // There are two holds by now, one from construction and one from the line above, but the count
    // stays at 1: nesting does not add a call.
    EXPECT_EQ(device->mMakeCurrentCalls, 1);

    // The async policy matters: a deferred task would not start until it was asked for its result,
    // and the timed waits below would never see it ready.
    std::future<void> other = std::async(std::launch::async, [&] {
        EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
        device->AcquireExclusiveAccess();
        device->ReleaseExclusiveAccess();
    });
    // Count 2 to 1: the other thread must stay blocked. Only the second release, 1 to 0, lets it
    // in.
    device->ReleaseExclusiveAccess();
    EXPECT_FALSE(ReturnsWithin(other, 50ms)) << "one release of two must keep the access";
    device->ReleaseExclusiveAccess();
    EXPECT_TRUE(ReturnsWithin(other, 5s));
    // The reservation from construction is separate from the access and is still held at this
    // point.
    device->ReleaseReservation(true);
}

TEST(ExclusiveAccess, EachReleaseToZeroWakesOneWaiter)
{
    auto device = MakeReleasedDevice();
    device->AcquireExclusiveAccess();
    std::atomic<int> inside{0};
    std::promise<void> leave;
    // Shared, because both waiters wait on the one promise.
    std::shared_future<void> const mayLeave = leave.get_future().share();
    auto waiter = [&] {
        device->AcquireExclusiveAccess();
        ++inside;
        // Whoever enters first parks here with the access held, so the count inside can reach 2
        // only if the exclusion fails.
        mayLeave.wait();
        device->ReleaseExclusiveAccess();
    };
    std::future<void> first = std::async(std::launch::async, waiter);
    std::future<void> second = std::async(std::launch::async, waiter);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(inside, 0);
    device->ReleaseExclusiveAccess();
    // Gives a second waiter, if it were wrongly let in, time to show up in the count.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inside, 1) << "the access is exclusive";
    // Unparks the first waiter, whose release then wakes the second. The second finds the promise
    // already set and passes straight through, which brings the count to 2.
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
    // With waiters served in order, the first release gives the turn to the waiter and the acquire
    // behind it returns only after the waiter has left, so the loop ends with rounds at 1. The
    // upper bound ends the loop should the waiter never get in.
    for (; rounds < 100000 && !entered; ++rounds) {
        device->ReleaseExclusiveAccess();
        device->AcquireExclusiveAccess();
    }
    // Every round ends with the access taken again, so one hold is left to give back, however many
    // rounds ran.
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
                // A second hold by the same thread. It is destroyed first and takes the count from
                // 2 to 1, so the increment stays covered until the outer one goes.
                ScopedExclusiveDeviceAccess nested(device);
                ++counter;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // 8 threads times 2000 rounds. An increment lost to two threads being inside at once would
    // leave the sum short.
    EXPECT_EQ(counter, 16000);
    EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
}

TEST(ExclusiveAccess, ReleaseFromAnotherThreadLowersTheOwnersCount)
{
    auto device = MakeReleasedDevice();
    device->AcquireExclusiveAccess();
    // The release lowers the device's count, whichever thread calls it. Joining first makes sure
    // that it has happened before the owner looks.
    std::thread([&] { device->ReleaseExclusiveAccess(); }).join();
    EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess());
}

TEST(ExclusiveAccess, TasksGiveUpWhileTheDeviceCloses)
{
    auto device = MakeFakeDevice(0, 0); // held by this thread, as during a shutdown
    std::future<bool> task =
        std::async(std::launch::async, [&] { return device->AcquireExclusiveAccessUnlessClosing(); });
    EXPECT_NE(task.wait_for(30ms), std::future_status::ready);
    // The access is not released here: closing alone has to wake the waiting task, which then
    // returns false and has no hold to give back.
    device->Shutdown(false); // no context: closes without taking locks
    ASSERT_EQ(task.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(task.get());
    // The hold from construction outlasts this shutdown, so this thread still gives it back.
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
}

// A device that runs a test's function while its shutdown holds the access and the reservation.
class HeldDevice final : public FakeDevice {
public:
    using FakeDevice::FakeDevice;
    void Synchronize() override
    {
        FakeDevice::Synchronize();
        // The member is emptied before the function runs, so a later Synchronize does not run it a
        // second time.
        if (mWhileHeld)
            std::exchange(mWhileHeld, {})();
    }

    std::function<void()> mWhileHeld;
};

// Initialisation ends with the access and the reservation free, so unlike a device fresh from
// MakeFakeDevice this one needs no releases.
boost::shared_ptr<HeldDevice> MakeInitializedDevice()
{
    auto device = boost::make_shared<HeldDevice>(0, 0, kDeviceFramework_OpenCL);
    device->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    return device;
}

// What another thread waits for; true when it held the device's access inside.
struct DeviceWait {
    char const* mName;
    std::function<bool(DevicePtr const&)> mWait;
};

// The two access entries report whether they really held the access. The two reservation entries
// return false in every case, as a reservation says nothing about the access.
std::vector<DeviceWait> const kDeviceWaits = {
    {"AcquireExclusiveAccess",
     [](DevicePtr const& inDevice) {
         inDevice->AcquireExclusiveAccess();
         bool const held = inDevice->CurrentThreadHasExclusiveAccess();
         // Released even when the acquisition came back without the access. The terminated-device
         // test relies on this to show that such a release does no harm.
         inDevice->ReleaseExclusiveAccess();
         return held;
     }},
    {"ScopedExclusiveDeviceAccess",
     [](DevicePtr const& inDevice) {
         // The result is computed before the scoped hold is destroyed, so it tells what was true
         // inside.
         ScopedExclusiveDeviceAccess const access(inDevice);
         return inDevice->CurrentThreadHasExclusiveAccess();
     }},
    {"shared reservation",
     [](DevicePtr const& inDevice) {
         inDevice->AcquireReservation(false);
         inDevice->ReleaseReservation(false);
         return false;
     }},
    {"exclusive reservation",
     [](DevicePtr const& inDevice) {
         inDevice->AcquireReservation(true);
         inDevice->ReleaseReservation(true);
         return false;
     }},
};

// The wait on a thread of its own, detached: a wait that never returns fails the test rather than hanging it.
std::shared_future<bool> StartWait(DeviceWait const& inWait, DevicePtr const& inDevice)
{
    // The thread may outlive the test, so it shares ownership of the promise and has its own
    // copies of the wait and the device pointer.
    auto const done = std::make_shared<std::promise<bool>>();
    std::thread([done, wait = inWait.mWait, inDevice] { done->set_value(wait(inDevice)); }).detach();
    return done->get_future().share();
}

bool ReturnsWithin(std::shared_future<bool> const& inFuture, std::chrono::milliseconds inTime)
{
    return inFuture.wait_for(inTime) == std::future_status::ready;
}

// A terminated device is gone for good: a thread that waits for it, from before its termination ended or
// after, returns without the access, and what it gives back leaves the terminating thread's hold alone.
TEST(ExclusiveAccess, WaitsForATerminatedDeviceReturnWithoutIt)
{
    for (DeviceWait const& wait : kDeviceWaits) {
        for (bool const duringShutdown : {true, false}) {
            SCOPED_TRACE(std::string(wait.mName) + (duringShutdown ? ", during the shutdown" : ", after it"));
            auto const device = MakeInitializedDevice();
            std::shared_future<bool> waited;
            if (duringShutdown)
                device->mWhileHeld = [&] {
                    // Runs on this thread, inside Shutdown, so the future is set by the time
                    // Shutdown returns.
                    waited = StartWait(wait, device);
                    EXPECT_FALSE(ReturnsWithin(waited, 30ms)) << "the shutdown holds the device";
                };
            device->Shutdown(true);
            if (!duringShutdown)
                waited = StartWait(wait, device);
            ASSERT_TRUE(ReturnsWithin(waited, 5s)) << "the wait for a terminated device never returned";
            EXPECT_FALSE(waited.get());
            // On a live device a release from another thread lowers the owner's count. Here the
            // waiter's release must not, so this thread still has its one hold.
            EXPECT_TRUE(device->CurrentThreadHasExclusiveAccess()) << "the terminating thread keeps its hold";
            device->ReleaseExclusiveAccess();
            EXPECT_FALSE(device->CurrentThreadHasExclusiveAccess()) << "its hold was one acquisition";
        }
    }
}

// A re-initialisation hands the access and the reservation from its shutdown to its initialisation: a thread
// that waits meanwhile enters only once the device is usable again.
TEST(ExclusiveAccess, AReinitialisationKeepsWaitersOutUntilTheDeviceIsUsable)
{
    for (DeviceWait const& wait : kDeviceWaits) {
        SCOPED_TRACE(wait.mName);
        auto const device = MakeInitializedDevice();
        // Set only after the device has been initialised, so that ResetDebugFlags finds the flags
        // changed and re-initialises it.
        qelcore::debug::DebugDatabase::Instance().SetEntry("KR.ProfileKernels", "true");
        qelcore::debug::DebugDatabase::Instance().SetEntry("EnableDogEars", "true");
        u64 const generation = device->mContextGeneration;
        // Shared with the detached thread, which may still write to it after a failed assertion
        // has ended the test.
        auto const entered = std::make_shared<std::atomic<bool>>(false);
        std::shared_future<bool> waited;
        device->mWhileHeld = [&] {
            DeviceWait const reinitialised{wait.mName, [wait, entered, generation](DevicePtr const& inDevice) {
                                               // The generation is compared after the wait has
                                               // returned. If the waiter had slipped in before the
                                               // new context was made, it would still read the old
                                               // number.
                                               bool const held = wait.mWait(inDevice);
                                               *entered = inDevice->mContextGeneration != generation;
                                               return held;
                                           }};
            waited = StartWait(reinitialised, device);
            EXPECT_FALSE(ReturnsWithin(waited, 30ms)) << "the re-initialisation holds the device";
        };
        device->ResetDebugFlags();
        // Cleared in each pass, so that the next device starts without the flags and its reset is
        // a change again.
        qelcore::debug::DebugDatabase::Instance().Clear();
        // The future is valid only if the hook ran. Waiting on an invalid one would be undefined
        // behaviour.
        ASSERT_TRUE(waited.valid()) << "no re-initialisation";
        ASSERT_TRUE(ReturnsWithin(waited, 5s));
        EXPECT_TRUE(*entered) << "the waiter entered before the re-initialisation ended";
        // "Access" occurs in the names of the two access entries only, so these must return true
        // and the reservations false. After a termination all four return false.
        EXPECT_EQ(waited.get(), std::string(wait.mName).find("Access") != std::string::npos);
    }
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
    // The reader has already left, so this is the last shared hold and the writer can enter.
    device->ReleaseReservation(false);
    EXPECT_TRUE(ReturnsWithin(writer, 5s));
}

TEST(Executor, CreatedOnceNamedByIndexAndReplaceable)
{
    auto device = MakeReleasedDevice();
    device->mFrameworkIndex = 2;
    auto const executor = device->GetExecutor();
    ASSERT_TRUE(executor);
    // The name counts from one with two digits: index 2 gives 03.
    EXPECT_EQ(executor->GetName(), "GPU Executor 03");
    EXPECT_EQ(executor->GetThreadCount(), 1u);
    EXPECT_EQ(device->GetExecutor(), executor);
    // Clearing the executor makes the next call create another. The local pointer keeps the old
    // one alive, so the new one cannot have the same address.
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
    // Makes the next thread start fail, and only that one.
    qelcore::threads::FailThreadStart(1);
    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> executor;
    ASSERT_NO_THROW(executor = device->GetExecutor());
    EXPECT_FALSE(executor);
    // The failure is not remembered: this call makes an executor, and later calls return the same
    // one.
    executor = device->GetExecutor();
    ASSERT_TRUE(executor);
    EXPECT_EQ(device->GetExecutor(), executor);
    executor->Stop();
}

} // namespace
} // namespace KR::Testing
