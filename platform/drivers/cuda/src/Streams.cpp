/*
 * Runs each stream's work in order on that stream's own thread and gives every task a Marker that
 * others can wait for. Enqueue first queues waits where the null stream and the blocking streams
 * must follow one another, then Submit queues the task and Run executes it. A stream's first
 * failure stays in mError: later tasks are skipped unless submitted with inAlways, and Synchronize
 * and Query report it. Callbacks run on one further thread shared by all streams, while the thread
 * that asked for them waits.
 */
#include "Streams.h"

#include "Contexts.h"

#include <cstdio>

namespace KorrinCuda {
namespace {

thread_local bool sOnCallbackThread = false;

// The one thread that runs stream callbacks, in the order their streams reach them.
class CallbackThread {
public:
    CallbackThread() : mThread(StartThread([this] { Run(); })) { mThread.detach(); }

    void Post(std::function<void()> inCallback)
    {
        std::lock_guard lock(mMutex);
        mQueue.push_back(std::move(inCallback));
        mWake.notify_one();
    }

private:
    void Run()
    {
        sOnCallbackThread = true;
        for (;;) {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return !mQueue.empty(); });
            std::function<void()> callback = std::move(mQueue.front());
            mQueue.pop_front();
            // Released before the call, so other threads can post while a callback runs.
            lock.unlock();
            callback();
        }
    }

    std::mutex mMutex; // guards the queue
    std::condition_variable mWake;
    std::deque<std::function<void()>> mQueue;
    // Declared last: the thread starts in the constructor and uses the mutex, the condition and
    // the queue at once.
    std::thread mThread;
};

// Work that runs out of memory fails its stream instead of the process.
CUresult RunTask(Work const& inWork, CUresult inStatus)
{
    try {
        return inWork(inStatus);
    } catch (std::bad_alloc const&) {
        return CUDA_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return CUDA_ERROR_UNKNOWN;
    }
}

CallbackThread& TheCallbackThread()
{
    static CallbackThread* sThread = new CallbackThread; // never destroyed, like the driver
    return *sThread;
}

} // namespace

bool OnCallbackThread() { return sOnCallbackThread; }

void StartCallbackThread() { TheCallbackThread(); }

// Blocks until the callback has returned. Calling it on the callback thread would wait for itself
// forever; OnCallbackThread tells.
void RunOnCallbackThread(std::function<void()> inCallback)
{
    auto done = std::make_shared<Marker>();
    TheCallbackThread().Post([inCallback = std::move(inCallback), done] {
        inCallback();
        done->Complete(CUDA_SUCCESS);
    });
    done->Wait();
}

void Marker::Complete(CUresult inStatus)
{
    std::lock_guard lock(mMutex);
    mStatus = inStatus;
    mTime = std::chrono::steady_clock::now();
    mIsDone = true;
    mDone.notify_all();
}

CUresult Marker::Wait()
{
    std::unique_lock lock(mMutex);
    mDone.wait(lock, [this] { return mIsDone; });
    return mStatus;
}

bool Marker::IsDone() const
{
    std::lock_guard lock(mMutex);
    return mIsDone;
}

CUresult Marker::Status() const
{
    std::lock_guard lock(mMutex);
    return mStatus;
}

std::chrono::steady_clock::time_point Marker::Time() const
{
    std::lock_guard lock(mMutex);
    return mTime;
}

Stream::Stream(uintptr_t inContext, unsigned inFlags, bool inIsNull)
    : mFlags{inFlags}, mIsNull{inIsNull}, mWorker(StartThread([this] { Run(); }))
{
    mContext = inContext;
}

Stream::~Stream()
{
    {
        std::lock_guard lock(mMutex);
        mStop = true;
        mWake.notify_all();
    }
    // Run returns only once the queue is empty, so this blocks for as long as the remaining work
    // takes.
    mWorker.join();
}

std::string Stream::Describe() const
{
    std::lock_guard lock(mMutex);
    return "stream (" + std::to_string(mQueue.size()) + " commands queued)";
}

MarkerPtr Stream::Submit(Work inWork, bool inAlways)
{
    auto done = std::make_shared<Marker>();
    std::lock_guard lock(mMutex);
    mQueue.push_back({std::move(inWork), inAlways, done});
    mTail = done;
    mWake.notify_one();
    return done;
}

MarkerPtr Stream::Tail() const
{
    std::lock_guard lock(mMutex);
    return mTail;
}

CUresult Stream::Synchronize()
{
    // Covers work queued up to this moment; tasks that other threads submit during the wait are
    // not waited for.
    if (MarkerPtr tail = Tail())
        tail->Wait();
    std::lock_guard lock(mMutex);
    return mError;
}

CUresult Stream::Query() const
{
    std::lock_guard lock(mMutex);
    if (mError != CUDA_SUCCESS)
        return mError;
    // The marker is asked, not the queue, because a running task has already left the queue.
    return mTail == nullptr || mTail->IsDone() ? CUDA_SUCCESS : CUDA_ERROR_NOT_READY;
}

// Work left in the queue at destruction still runs: destroying a stream does not cancel its work.
void Stream::Run()
{
    for (;;) {
        std::unique_lock lock(mMutex);
        mWake.wait(lock, [this] { return mStop || !mQueue.empty(); });
        if (mQueue.empty())
            return;
        Task task = std::move(mQueue.front());
        mQueue.pop_front();
        CUresult error = mError;
        lock.unlock();
        // On a failed stream an ordinary task is skipped and its marker gets the old error, while
        // an inAlways task runs and receives that error as its status.
        CUresult result = error != CUDA_SUCCESS && !task.mAlways ? error : RunTask(task.mWork, error);
        lock.lock();
        // Only the first failure is kept. It is stored before Complete, so a thread woken in
        // Synchronize finds it in mError.
        if (result != CUDA_SUCCESS && mError == CUDA_SUCCESS && !task.mAlways)
            mError = result;
        lock.unlock();
        task.mDone->Complete(result);
    }
}

CUresult ResolveStream(CUstream inHandle, StreamPtr& outStream)
{
    ContextPtr context;
    if (CUresult result = CurrentContext(context))
        return result;
    if (inHandle == nullptr) {
        outStream = context->NullStream();
        return CUDA_SUCCESS;
    }
    outStream = Find<Stream>(inHandle);
    return outStream == nullptr ? CUDA_ERROR_INVALID_HANDLE : CUDA_SUCCESS;
}

MarkerPtr Enqueue(StreamPtr const& inStream, Work inWork, bool inAlways)
{
    std::vector<MarkerPtr> waits;
    // Work on the null stream follows the last task of each blocking stream in its context, and
    // work on a blocking stream follows the null stream's last task.
    if (inStream->IsNull()) {
        for (std::shared_ptr<Object> const& object : Driver::Get().Owned(inStream->mContext))
            if (auto other = std::dynamic_pointer_cast<Stream>(object); other != nullptr && other->IsBlocking())
                waits.push_back(other->Tail());
    } else if (inStream->IsBlocking()) {
        if (ContextPtr context = Find<Context>(ToHandle<CUcontext>(inStream->mContext)))
            waits.push_back(context->NullStream()->Tail());
    }
    // The waits are inAlways tasks, so a failed stream keeps its order too, and they return
    // CUDA_SUCCESS, so another stream's failure does not spread. With two busy blocking streams,
    // null-stream work is queued behind two waits.
    for (MarkerPtr const& wait : waits)
        if (wait != nullptr && !wait->IsDone())
            inStream->Submit([wait](CUresult) { return wait->Wait(), CUDA_SUCCESS; }, true);
    return inStream->Submit(std::move(inWork), inAlways);
}

} // namespace KorrinCuda
