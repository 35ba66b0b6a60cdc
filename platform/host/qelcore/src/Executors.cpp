// Asio fences its handlers besides locking its queue; the thread sanitizer sees the locks, so the
// fences need not be reported.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include <qelcore/Debug.h>
#include <qelcore/Threads.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/make_shared.hpp>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qelcore::threads {
namespace {

using Task = boost::function<void()>;

constexpr std::size_t kMaximumThreadNameLength = 15;
constexpr std::uint32_t kIOBoundThreadCount = 4;

// What the threads share with their executor. A thread that outlives its executor (the executor was
// stopped or destroyed by one of its own tasks) keeps it alive until the thread ends.
struct Core {
    explicit Core(UTF8String inName) : mName(std::move(inName)) {}

    UTF8String const mName;
    boost::asio::io_context mContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork{mContext.get_executor()};
};

void RunGuarded(Core const& inCore, Task const& inTask)
{
    try {
        inTask();
    } catch (std::exception const& inException) {
        debug::LogException(inException, inCore.mName.c_str());
    } catch (...) {
        debug::LogException(std::runtime_error("unknown exception"), inCore.mName.c_str());
    }
}

// The thread starts made so far and the one to fail (0: none). KORRIN_HOST_FAIL="thread:<n>" fails the n-th
// start of the process as the system does when it has no room for another thread.
struct ThreadStarts {
    ThreadStarts()
    {
        char const* const failure = std::getenv("KORRIN_HOST_FAIL");
        if (failure && std::strncmp(failure, "thread:", 7) == 0)
            mFail = std::strtoul(failure + 7, nullptr, 10);
    }

    std::mutex mMutex;
    unsigned long mCount = 0;
    unsigned long mFail = 0;
};

ThreadStarts& GetThreadStarts()
{
    static auto* const sStarts = new ThreadStarts; // threads may start during static destruction
    return *sStarts;
}

void CountThreadStart()
{
    ThreadStarts& starts = GetThreadStarts();
    std::lock_guard lock(starts.mMutex);
    if (++starts.mCount == starts.mFail) {
        starts.mFail = 0;
        throw boost::thread_resource_error(EAGAIN, "the system has no room for another thread");
    }
}

void NameCurrentThread(UTF8String const& inName)
{
    ::pthread_setname_np(::pthread_self(), inName.substr(0, kMaximumThreadNameLength).c_str());
}

class ThreadedExecutor final : public AsyncThreadedExecutor {
public:
    ThreadedExecutor(UTF8String const& inName, std::uint32_t inThreadCount)
        : mCore(std::make_shared<Core>(inName)), mName(inName), mThreadCount(std::max<std::uint32_t>(inThreadCount, 1))
    {
    }
    ~ThreadedExecutor() override { Stop(); }

    void Start(Task const& inThreadStart, Task const& inThreadEnd, boost::thread_attributes const& inAttributes);

    void Post(Task inTask) override;
    void PostDelayed(Task inTask, std::uint32_t inDelay) override;
    void Stop() override;
    bool IsStopped() const override;
    UTF8String GetName() const override { return mName; }
    std::uint32_t GetThreadCount() const override { return mThreadCount; }

private:
    bool IsOwnThread() const;
    void JoinOrDetach(std::vector<boost::thread>& ioThreads) const;

    mutable std::mutex mMutex; // guards the members from mCore on
    std::condition_variable mJoinedCondition;
    std::shared_ptr<Core> mCore; // empty once stopped
    UTF8String const mName;
    std::uint32_t const mThreadCount;
    std::vector<boost::thread> mThreads;
    std::vector<boost::thread::id> mThreadIds; // fixed once started
    bool mStopped = false;
    bool mJoined = false;
};

void ThreadedExecutor::Start(Task const& inThreadStart, Task const& inThreadEnd,
                             boost::thread_attributes const& inAttributes)
{
    std::lock_guard lock(mMutex);
    mThreads.reserve(mThreadCount);
    mThreadIds.reserve(mThreadCount);
    for (std::uint32_t i = 0; i < mThreadCount; ++i) {
        CountThreadStart();
        mThreads.emplace_back(inAttributes, [core = mCore, inThreadStart, inThreadEnd]() mutable {
            NameCurrentThread(core->mName);
            if (inThreadStart)
                inThreadStart();
            core->mContext.run();
            if (inThreadEnd)
                inThreadEnd();
            core.reset(); // before the joiner returns, so that the pending tasks go with the stop
        });
        mThreadIds.push_back(mThreads.back().get_id());
    }
}

void ThreadedExecutor::Post(Task inTask)
{
    std::lock_guard lock(mMutex);
    if (!mCore)
        return;
    boost::asio::post(mCore->mContext, [core = mCore.get(), task = std::move(inTask)] { RunGuarded(*core, task); });
}

void ThreadedExecutor::PostDelayed(Task inTask, std::uint32_t inDelay)
{
    std::lock_guard lock(mMutex);
    if (!mCore)
        return;
    auto timer = std::make_shared<boost::asio::steady_timer>(mCore->mContext, std::chrono::milliseconds(inDelay));
    timer->async_wait([timer, core = mCore.get(), task = std::move(inTask)](boost::system::error_code const& inError) {
        if (!inError)
            RunGuarded(*core, task);
    });
}

void ThreadedExecutor::Stop()
{
    std::unique_lock lock(mMutex);
    if (mStopped) {
        // Another caller is stopping; wait for it unless this is one of the threads it joins.
        if (!IsOwnThread())
            mJoinedCondition.wait(lock, [this] { return mJoined; });
        return;
    }
    std::shared_ptr<Core> core = std::move(mCore);
    core->mContext.stop();
    mStopped = true;
    std::vector<boost::thread> threads = std::move(mThreads);
    lock.unlock();

    JoinOrDetach(threads);
    lock.lock();
    mJoined = true;
    mJoinedCondition.notify_all();
    lock.unlock();
    core.reset(); // destroys the pending tasks, unless a detached thread still runs
}

bool ThreadedExecutor::IsStopped() const
{
    std::lock_guard lock(mMutex);
    return mStopped;
}

bool ThreadedExecutor::IsOwnThread() const
{
    return std::find(mThreadIds.begin(), mThreadIds.end(), boost::this_thread::get_id()) != mThreadIds.end();
}

void ThreadedExecutor::JoinOrDetach(std::vector<boost::thread>& ioThreads) const
{
    for (boost::thread& thread : ioThreads) {
        if (thread.get_id() == boost::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

} // namespace

unsigned long CountThreadStarts()
{
    ThreadStarts& starts = GetThreadStarts();
    std::lock_guard lock(starts.mMutex);
    return starts.mCount;
}

void FailThreadStart(unsigned long inStart)
{
    ThreadStarts& starts = GetThreadStarts();
    std::lock_guard lock(starts.mMutex);
    starts.mFail = inStart == 0 ? 0 : starts.mCount + inStart;
}

boost::shared_ptr<AsyncThreadedExecutor>
CreateAsyncThreadedExecutor(UTF8String const& inName, std::uint32_t inThreadCount,
                            [[maybe_unused]] int inThreadPriority, boost::function<void()> const& inThreadStart,
                            boost::function<void()> const& inThreadEnd, boost::thread_attributes const& inAttributes)
{
    auto executor = boost::make_shared<ThreadedExecutor>(inName, inThreadCount);
    executor->Start(inThreadStart, inThreadEnd, inAttributes);
    return executor;
}

// The shared executors live until the process ends: tasks may still run during static destruction.
boost::shared_ptr<AsyncExecutor> CreateCPUBoundExecutor()
{
    static auto* const sExecutor = new boost::shared_ptr<AsyncExecutor>(CreateAsyncThreadedExecutor(
        "CPU Bound Executor", std::max(2u, boost::thread::hardware_concurrency()), 0, {}, {}, {}));
    return *sExecutor;
}

boost::shared_ptr<AsyncExecutor> CreateIOBoundExecutor()
{
    static auto* const sExecutor = new boost::shared_ptr<AsyncExecutor>(
        CreateAsyncThreadedExecutor("IO Bound Executor", kIOBoundThreadCount, 0, {}, {}, {}));
    return *sExecutor;
}

} // namespace qelcore::threads
