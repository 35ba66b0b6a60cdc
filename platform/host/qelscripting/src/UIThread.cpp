#include <qelscripting/Threads.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace qelscripting::threads {
namespace {

// The thread is started on first use and runs until the process ends.
class UIThread {
public:
    UIThread() : mThread([this] { Run(); }) {}

    void Queue(boost::function<void()> inTask)
    {
        {
            std::lock_guard lock(mMutex);
            mTasks.push_back(std::move(inTask));
        }
        mQueued.notify_one();
    }

    bool IsCurrent() const { return std::this_thread::get_id() == mThread.get_id(); }

private:
    [[noreturn]] void Run()
    {
        for (;;) {
            boost::function<void()> task;
            {
                std::unique_lock lock(mMutex);
                mQueued.wait(lock, [this] { return !mTasks.empty(); });
                task = std::move(mTasks.front());
                mTasks.pop_front();
            }
            try {
                task();
            } catch (...) {
            }
        }
    }

    std::mutex mMutex; // guards mTasks
    std::condition_variable mQueued;
    std::deque<boost::function<void()>> mTasks;
    std::thread mThread;
};

UIThread& GetUIThread()
{
    static UIThread* const sThread = new UIThread;
    return *sThread;
}

// What a synchronous call and its task share.
struct SynchronousCall {
    enum class State { kQueued, kRunning, kDone, kWithdrawn };
    std::mutex mMutex; // guards the fields below
    std::condition_variable mChanged;
    State mState = State::kQueued;
    std::exception_ptr mError;
};

void RunSynchronous(std::shared_ptr<SynchronousCall> const& inCall, boost::function0<void> const& inTask)
{
    {
        std::lock_guard lock(inCall->mMutex);
        if (inCall->mState == SynchronousCall::State::kWithdrawn)
            return;
        inCall->mState = SynchronousCall::State::kRunning;
    }
    std::exception_ptr error;
    try {
        inTask();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(inCall->mMutex);
        inCall->mState = SynchronousCall::State::kDone;
        inCall->mError = error;
    }
    inCall->mChanged.notify_all();
}

} // namespace

bool CallFunctionOnUIThread(boost::function<void()> const& inTask)
{
    if (inTask.empty())
        return false;
    GetUIThread().Queue(inTask);
    return true;
}

void DirectVoidCallOnUIThread(boost::function0<void> const& inTask, int inTimeout)
{
    if (inTask.empty())
        return;
    UIThread& thread = GetUIThread();
    if (thread.IsCurrent()) {
        inTask();
        return;
    }
    auto const call = std::make_shared<SynchronousCall>();
    thread.Queue([call, inTask] { RunSynchronous(call, inTask); });
    std::unique_lock lock(call->mMutex);
    auto const taken = [&call] { return call->mState != SynchronousCall::State::kQueued; };
    if (inTimeout < 0)
        call->mChanged.wait(lock, taken);
    else if (!call->mChanged.wait_for(lock, std::chrono::milliseconds(inTimeout), taken)) {
        call->mState = SynchronousCall::State::kWithdrawn;
        return;
    }
    call->mChanged.wait(lock, [&call] { return call->mState == SynchronousCall::State::kDone; });
    if (call->mError)
        std::rethrow_exception(call->mError);
}

} // namespace qelscripting::threads
