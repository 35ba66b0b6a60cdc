#include <qelcore/Threads.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace qelcore::threads {

std::shared_ptr<QueueOnlyOnce> QueueOnlyOnce::Create(boost::function<void()> const& inTask,
                                                     boost::shared_ptr<AsyncExecutor> const& inExecutor,
                                                     std::uint32_t inMinimumDelay, std::uint32_t inMaximumDelay)
{
    std::shared_ptr<QueueOnlyOnce> queue(new QueueOnlyOnce());
    queue->mTask = inTask;
    queue->mExecutor = inExecutor;
    queue->mMinimumDelay = inMinimumDelay;
    queue->mMaximumDelay = std::max(inMinimumDelay, inMaximumDelay);
    queue->mSelf = queue;
    auto const now = std::chrono::high_resolution_clock::now().time_since_epoch();
    std::srand(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    return queue;
}

void QueueOnlyOnce::Trigger()
{
    int expected = 0;
    if (!mQueued.compare_exchange_strong(expected, 1))
        return;
    std::uint32_t delay = mMinimumDelay;
    if (mMaximumDelay > mMinimumDelay)
        delay += static_cast<std::uint32_t>(std::rand()) % (mMaximumDelay - mMinimumDelay + 1);
    mExecutor->PostDelayed(
        [self = mSelf] {
            if (std::shared_ptr<QueueOnlyOnce> queue = self.lock())
                queue->Run();
        },
        delay);
}

void QueueOnlyOnce::Run()
{
    int expected = 1;
    if (mQueued.compare_exchange_strong(expected, 0))
        mTask();
}

} // namespace qelcore::threads
