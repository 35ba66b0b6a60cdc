/*
 * Exercises a recursive mutex that carries the name of the lock holding it, and a condition
 * variable that waits on that mutex. The second thread in each test comes from std::async, so what
 * it saw travels back through a future and is checked on the test's own thread.
 */
#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

namespace {

using qelcore::threads::ConditionVariable;
using qelcore::threads::RecursiveMutex;

TEST(RecursiveMutex, KeepsTheOwnersLockNameWhileHeld)
{
    RecursiveMutex mutex("Modules");
    EXPECT_STREQ(mutex.GetName(), "Modules");
    EXPECT_EQ(mutex.GetCurrentLockName(), nullptr);
    {
        RecursiveMutex::ScopedLock const outer(mutex, "FindModule");
        EXPECT_STREQ(mutex.GetCurrentLockName(), "FindModule");
        // Only a recursive mutex lets the owner lock again here. The nested lock and its unlock
        // must leave the outer name in place; the name goes when the outermost lock is released.
        mutex.lock(); // nested, without a name
        EXPECT_STREQ(mutex.GetCurrentLockName(), "FindModule");
        mutex.unlock();
        EXPECT_STREQ(mutex.GetCurrentLockName(), "FindModule");
        // The lambda reads the name without locking. If it took the mutex, get() would wait
        // forever, as this thread holds it.
        auto other = std::async(std::launch::async, [&] { return mutex.GetCurrentLockName(); });
        EXPECT_STREQ(other.get(), "FindModule") << "other threads see the name too";
    }
    EXPECT_EQ(mutex.GetCurrentLockName(), nullptr);
    EXPECT_NE(qelcore::threads::GetCurrentThreadID(), 0u);
    EXPECT_NE(std::async(std::launch::async, [] { return qelcore::threads::GetCurrentThreadID(); }).get(),
              qelcore::threads::GetCurrentThreadID());
}

TEST(ConditionVariable, WaitReleasesTheRecursiveMutexAndTakesItBack)
{
    RecursiveMutex mutex;
    ConditionVariable condition;
    bool done = false; // guarded by mutex

    auto waiter = std::async(std::launch::async, [&] {
        RecursiveMutex::ScopedLock const lock(mutex, "Terminate");
        // The flag is tested under the mutex before each wait, so a notification sent before the
        // waiter starts is not missed and a spurious wake-up just waits again.
        while (!done)
            condition.Wait(mutex);
        return std::strcmp(mutex.GetCurrentLockName(), "Terminate") == 0;
    });
    {
        RecursiveMutex::ScopedLock const lock(mutex, "LoadNextModuleAsync"); // taken while the waiter waits
        done = true;
        condition.NotifyAll();
    }
    // The block above has ended by now and released the mutex, which the waiter needs to return
    // from Wait.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(waiter.get()) << "the waiter's lock name is back after the wait";
}

} // namespace
