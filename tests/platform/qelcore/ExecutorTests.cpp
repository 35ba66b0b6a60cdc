#include "Waiting.h"

#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>

namespace {

using namespace std::chrono_literals;
using KR::Testing::WaitUntil;
using qelcore::threads::AsyncThreadedExecutor;
using qelcore::threads::CreateAsyncThreadedExecutor;

boost::shared_ptr<AsyncThreadedExecutor> MakeExecutor(std::uint32_t inThreadCount = 1)
{
    return CreateAsyncThreadedExecutor("Korrin Test Executor", inThreadCount, 5, {}, {}, {});
}

std::string CurrentThreadName()
{
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

template <class T>
bool IsReady(std::future<T>& inFuture)
{
    return inFuture.wait_for(KR::Testing::kPatience) == std::future_status::ready;
}

TEST(AsyncThreadedExecutor, RunsPostedAndDelayedTasksOnItsNamedThreads)
{
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    auto executor = CreateAsyncThreadedExecutor(
        "Korrin Test Executor", 2, 5, [&] { ++started; }, [&] { ++ended; }, {});
    EXPECT_EQ(executor->GetName(), "Korrin Test Executor");
    EXPECT_EQ(executor->GetThreadCount(), 2u);

    std::promise<std::string> posted;
    std::promise<std::chrono::steady_clock::duration> delayed;
    auto const start = std::chrono::steady_clock::now();
    executor->PostDelayed([&] { delayed.set_value(std::chrono::steady_clock::now() - start); }, 50);
    executor->Post([&] { posted.set_value(CurrentThreadName()); });

    auto postedName = posted.get_future();
    auto delay = delayed.get_future();
    ASSERT_TRUE(IsReady(postedName));
    EXPECT_EQ(postedName.get(), "Korrin Test Exe"); // thread names hold 15 characters
    ASSERT_TRUE(IsReady(delay));
    EXPECT_GE(delay.get(), 50ms);

    executor->Stop();
    EXPECT_EQ(started, 2);
    EXPECT_EQ(ended, 2);
}

TEST(AsyncThreadedExecutor, GoesOnAfterATaskThrows)
{
    auto executor = MakeExecutor();
    std::promise<void> after;
    executor->Post([] { throw std::runtime_error("task failed on purpose"); });
    executor->Post([] { throw 42; });
    executor->Post([&] { after.set_value(); });
    auto future = after.get_future();
    EXPECT_TRUE(IsReady(future));
}

TEST(AsyncThreadedExecutor, StopDropsPendingTasksAndLaterPosts)
{
    auto executor = MakeExecutor();
    std::promise<void> entered;
    std::atomic<int> ran{0};
    auto token = std::make_shared<int>(0);

    executor->Post([&] {
        entered.set_value();
        WaitUntil([&] { return executor->IsStopped(); });
    });
    entered.get_future().wait();
    executor->Post([&ran, token] { ++ran; });
    executor->PostDelayed([&ran, token] { ++ran; }, 1);
    EXPECT_EQ(token.use_count(), 3);

    executor->Stop(); // returns once the running task has ended
    EXPECT_TRUE(executor->IsStopped());
    EXPECT_EQ(token.use_count(), 1) << "the dropped tasks are destroyed";
    executor->Post([&] { ++ran; });
    executor->PostDelayed([&] { ++ran; }, 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ran, 0);
    executor->Stop();
}

TEST(AsyncThreadedExecutor, StopFromItsOwnTaskDoesNotWaitForItself)
{
    auto executor = MakeExecutor(2);
    std::promise<void> stopped;
    std::atomic<int> ran{0};
    executor->Post([&] {
        executor->PostDelayed([&] { ++ran; }, 50); // the other thread is idle and would run a plain post
        executor->Stop();
        stopped.set_value();
    });
    auto future = stopped.get_future();
    ASSERT_TRUE(IsReady(future));
    executor->Stop(); // a second stop from outside returns as well
    EXPECT_TRUE(executor->IsStopped());
    EXPECT_EQ(ran, 0);
}

TEST(AsyncThreadedExecutor, MayBeDestroyedByItsOwnTask)
{
    auto executor = MakeExecutor();
    boost::weak_ptr<AsyncThreadedExecutor> const observer = executor;
    qelcore::threads::Gate gate;
    executor->Post([executor, &gate] { gate.PassThrough(); });
    executor.reset();
    gate.Open();
    EXPECT_TRUE(WaitUntil([&] { return observer.expired(); }));
}

TEST(AsyncThreadedExecutor, SharedExecutorsAreCreatedOnce)
{
    auto cpu = qelcore::threads::CreateCPUBoundExecutor();
    auto io = qelcore::threads::CreateIOBoundExecutor();
    EXPECT_EQ(cpu, qelcore::threads::CreateCPUBoundExecutor());
    EXPECT_EQ(io, qelcore::threads::CreateIOBoundExecutor());
    EXPECT_NE(cpu, io);

    std::promise<void> ran;
    cpu->Post([&] { ran.set_value(); });
    auto future = ran.get_future();
    EXPECT_TRUE(IsReady(future));
}

// The second of three thread starts fails, as the system fails it: the creation throws, the thread it
// started ends with the executor, and the next creation starts all three.
TEST(AsyncThreadedExecutor, AThreadThatCannotStartFailsTheCreationWhole)
{
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    unsigned long const before = qelcore::threads::CountThreadStarts();
    qelcore::threads::FailThreadStart(2);
    EXPECT_THROW(CreateAsyncThreadedExecutor(
                     "Korrin Test Executor", 3, 5, [&] { ++started; }, [&] { ++ended; }, {}),
                 boost::thread_resource_error);
    EXPECT_EQ(qelcore::threads::CountThreadStarts(), before + 2);
    EXPECT_LE(started, 1);
    EXPECT_EQ(started, ended);

    auto executor = CreateAsyncThreadedExecutor(
        "Korrin Test Executor", 3, 5, [&] { ++started; }, [&] { ++ended; }, {});
    executor->Stop();
    EXPECT_EQ(qelcore::threads::CountThreadStarts(), before + 5);
    EXPECT_EQ(started, ended);
}

// In a process of its own, where the shared executors are not made yet.
TEST(AsyncThreadedExecutor, ASharedExecutorThatCannotStartIsMadeByTheNextCall)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qelcore::threads::FailThreadStart(1);
            bool refused = false;
            try {
                qelcore::threads::CreateCPUBoundExecutor();
            } catch (boost::thread_resource_error const&) {
                refused = true;
            }
            std::exit(refused && qelcore::threads::CreateCPUBoundExecutor() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
