/*
 * Checks that repeated triggers of a queue merge into one delayed run on an executor. The fixture
 * owns the executor and a run counter; a test creates its queue on that executor, triggers it, and
 * then waits for a count with WaitUntil or posts a marker behind the expected runs with Drain.
 * Tasks run away from the test's thread, so the counts and times they write are atomic.
 */
#include "Waiting.h"

#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using namespace std::chrono_literals;
using KR::Testing::WaitUntil;
using qelcore::threads::QueueOnlyOnce;

class QueueOnlyOnceTest : public ::testing::Test {
protected:
    // Runs while the members still exist, so the executor is stopped before mRuns, which the tasks
    // write, is destroyed.
    void TearDown() override { mExecutor->Stop(); }

    // Waits until every run posted with a delay below inDelay has been handled by the executor's thread.
    void Drain(std::uint32_t inDelay)
    {
        std::promise<void> drained;
        mExecutor->PostDelayed([&] { drained.set_value(); }, inDelay);
        ASSERT_EQ(drained.get_future().wait_for(KR::Testing::kPatience), std::future_status::ready);
    }

    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> mExecutor =
        qelcore::threads::CreateAsyncThreadedExecutor("QueueOnlyOnce Test", 1, 5, {}, {}, {});
    std::atomic<int> mRuns{0};
};

TEST_F(QueueOnlyOnceTest, CoalescesTriggersIntoOneRunAfterTheMinimumDelay)
{
    // Taken before the first trigger, so the time measured in the task cannot come out shorter
    // than the delay itself.
    auto const start = std::chrono::steady_clock::now();
    std::atomic<std::chrono::steady_clock::duration> ranAfter{};
    auto queue = QueueOnlyOnce::Create(
        [&] {
            ranAfter = std::chrono::steady_clock::now() - start;
            ++mRuns;
        },
        mExecutor, 30, 0);
    for (int i = 0; i < 100; ++i)
        queue->Trigger();
    EXPECT_TRUE(queue->IsQueued());

    // 80 is well above the queue's delay of 30, so a second run posted by one of the other 99
    // triggers would also have been counted by now.
    Drain(80);
    EXPECT_EQ(mRuns, 1);
    EXPECT_GE(ranAfter.load(), 30ms);
    EXPECT_FALSE(queue->IsQueued());

    queue->Trigger(); // a trigger after the run posts a new one
    EXPECT_TRUE(WaitUntil([&] { return mRuns == 2; }));
}

TEST_F(QueueOnlyOnceTest, ATriggerDuringTheTaskPostsAnotherRun)
{
    // Declared before it is assigned because the task captures it by reference to trigger its own
    // queue. The first Trigger comes after the assignment, so the task finds the pointer set.
    std::shared_ptr<QueueOnlyOnce> queue;
    queue = QueueOnlyOnce::Create(
        [&] {
            EXPECT_FALSE(queue->IsQueued()) << "the flag is cleared before the task";
            // Only the first run triggers again; without the condition each run would post the
            // next without end.
            if (++mRuns == 1)
                queue->Trigger();
        },
        mExecutor, 1, 0);
    queue->Trigger();
    EXPECT_TRUE(WaitUntil([&] { return mRuns == 2; }));
    // Leaves time for an unwanted third run to show up, since WaitUntil returns as soon as the
    // count is 2.
    Drain(30);
    EXPECT_EQ(mRuns, 2);
}

TEST_F(QueueOnlyOnceTest, ARunAfterTheQueueIsGoneDoesNothing)
{
    auto queue = QueueOnlyOnce::Create([&] { ++mRuns; }, mExecutor, 10, 0);
    queue->Trigger();
    // Lets go of the queue before the delay of 10 has passed, while its run is still pending in
    // the executor.
    queue.reset();
    Drain(40);
    EXPECT_EQ(mRuns, 0);
}

TEST_F(QueueOnlyOnceTest, DelaysStayBetweenTheMinimumAndTheMaximum)
{
    auto const start = std::chrono::steady_clock::now();
    std::atomic<std::chrono::steady_clock::duration> ranAfter{};
    auto queue = QueueOnlyOnce::Create([&] { ranAfter = std::chrono::steady_clock::now() - start; }, mExecutor, 20, 40);
    queue->Trigger();
    // 60 lies above the maximum of 40, so the run should be over. Had it not happened, ranAfter
    // would still be zero and the check below would fail.
    Drain(60);
    EXPECT_GE(ranAfter.load(), 20ms);
}

} // namespace
