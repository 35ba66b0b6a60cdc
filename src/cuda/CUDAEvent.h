#pragma once
// The completion events of the CUDA queue and the pool of driver events they are recorded from.
//
// A pooled event is handed out in an EventPtr whose deleter returns it to the pool from any thread; the
// pool takes returned events back into its free list (at most 32, most recent first) at the next record.
// The pool's shared state outlives the queue while events are still held: an event released after the
// pool closed is destroyed at once.

#include <Korrin/CommandQueue.h>

#include "cuda/CUDADriverApi.h"

#include <qelcore/Allocator.h>
#include <qelcore/Threads.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <deque>
#include <vector>

namespace KR {

class CUDAEvent : public qelcore::allocator::Allocated<CUDAEvent>, public Event {
public:
    // Creates the driver event (timing enabled).
    CUDAEvent();
    ~CUDAEvent() override;
    CUDAEvent(CUDAEvent const&) = delete;
    CUDAEvent& operator=(CUDAEvent const&) = delete;

    // A query that fails for any reason counts as not complete.
    bool IsComplete() override;
    // Waits for inLater, then the milliseconds between the two on the device; 0 when inLater is no CUDA event.
    float GetElapsedTime(EventPtr const& inLater) override;
    void Wait() override;
    void* GetPlatformHandle() override { return mEvent; }

    // Clears the completion flag and records the event on inStream; when the driver records nothing, waits
    // for inStream instead.
    void Record(CUstream inStream);

private:
    std::atomic<bool> mComplete{false};
    CUevent mEvent = nullptr;
};

class CUDAEventPool {
public:
    static constexpr std::size_t kMaxFreeEvents = 32;

    CUDAEventPool();
    ~CUDAEventPool();
    CUDAEventPool(CUDAEventPool const&) = delete;
    CUDAEventPool& operator=(CUDAEventPool const&) = delete;

    // An event that completes once the work submitted to inStream before it has finished. Runs on the
    // thread that submits work.
    EventPtr RecordEvent(CUstream inStream);
    // Moves the returned events into the free list, destroying those beyond its capacity.
    void Reclaim();

    std::size_t FreeCount() const { return mFree.size(); }

private:
    struct Returns {
        qelcore::threads::RecursiveMutex mMutex; // guards mEvents and mClosed
        std::vector<CUDAEvent*, qelcore::allocator::STLAllocator<CUDAEvent*>> mEvents;
        bool mClosed = false;
    };
    static void Release(boost::shared_ptr<Returns> const& inReturns, CUDAEvent* inEvent);

    std::deque<CUDAEvent*> mFree; // used by the submitting thread only
    boost::shared_ptr<Returns> mReturns;
};

} // namespace KR
