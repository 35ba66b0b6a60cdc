#pragma once
// Streams run their work in order on a worker thread each; markers tell when a piece of work is done.
#include "Driver.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

namespace KorrinCuda {

// The completion of one piece of stream work, with its result and the time it finished.
class Marker {
public:
    void Complete(CUresult inStatus);
    CUresult Wait();
    bool IsDone() const;
    CUresult Status() const;
    std::chrono::steady_clock::time_point Time() const;

private:
    mutable std::mutex mMutex; // guards the three fields below
    std::condition_variable mDone;
    bool mIsDone = false;
    CUresult mStatus = CUDA_SUCCESS;
    std::chrono::steady_clock::time_point mTime;
};

using MarkerPtr = std::shared_ptr<Marker>;
// A piece of work; receives the stream's sticky error (CUDA_SUCCESS while none) and returns its result.
using Work = std::function<CUresult(CUresult inStreamStatus)>;

class Stream : public Object {
public:
    Stream(uintptr_t inContext, unsigned inFlags, bool inIsNull);
    ~Stream() override; // drains the queue, then ends the worker
    std::string Describe() const override;

    // Queues work. Work that is not inAlways is skipped once the stream has failed.
    MarkerPtr Submit(Work inWork, bool inAlways = false);
    MarkerPtr Tail() const;
    CUresult Synchronize();
    CUresult Query() const;
    bool IsBlocking() const { return (mFlags & CU_STREAM_NON_BLOCKING) == 0; }
    bool IsNull() const { return mIsNull; }
    void SetHandle(uintptr_t inHandle) { mHandle = inHandle; }
    uintptr_t Handle() const { return mHandle; }

private:
    struct Task {
        Work mWork;
        bool mAlways;
        MarkerPtr mDone;
    };
    void Run();

    unsigned const mFlags;
    bool const mIsNull;
    uintptr_t mHandle = 0;
    mutable std::mutex mMutex; // guards the queue, the tail, the error and the stop flag
    std::condition_variable mWake;
    std::deque<Task> mQueue;
    MarkerPtr mTail;
    CUresult mError = CUDA_SUCCESS;
    bool mStop = false;
    std::thread mWorker;
};

using StreamPtr = std::shared_ptr<Stream>;

// The stream a call names: its own, or for a null handle the null stream of the current context.
CUresult ResolveStream(CUstream inHandle, StreamPtr& outStream);
// Queues work with the ordering of the null stream: work on it waits for all blocking streams of its
// context, and work on a blocking stream waits for the null stream.
MarkerPtr Enqueue(StreamPtr const& inStream, Work inWork, bool inAlways = false);
// Starts the driver's callback thread unless it runs; throws std::bad_alloc while it cannot start.
void StartCallbackThread();
// Runs a callback on the driver's callback thread and waits for it.
void RunOnCallbackThread(std::function<void()> inCallback);

} // namespace KorrinCuda
