#pragma once
// Completion on Direct3D 12: the event of every submission, and the fence pairs that order the compute
// queue and the copy queue on the GPU.
//
// Each event has a fence of its own that the queue signals to 1 after the work submitted before it.
// Completion tests read the fence; a wait sleeps on an operating-system event that the fence sets, made
// by the first wait that finds the work unfinished. An
// event whose fence could not be made, or whose signal could not be queued, counts as complete, so that
// nothing waits for a signal that never comes; it is not tracked, and tells nothing of the work.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>

#include "core/platform/ComRef.h"

#include <d3d12.h>
#include <windows.h>

#include <qelcore/Allocator.h>
#include <qelcore/Threads.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace KR {

class DirectXEvent : public qelcore::allocator::Allocated<DirectXEvent>, public Event {
public:
    DirectXEvent(DevicePtr inDevice, ComRef<ID3D12CommandQueue> inCommandQueue);
    ~DirectXEvent() override;
    DirectXEvent(DirectXEvent const&) = delete;
    DirectXEvent& operator=(DirectXEvent const&) = delete;

    bool IsComplete() override;
    // No timing is measured: always 0.
    float GetElapsedTime(EventPtr const&) override { return 0.0f; }
    void Wait() override;
    // The event's fence, not counted.
    void* GetPlatformHandle() override { return mFence.Get(); }
    // The fence follows the queue's work: its signal was queued.
    bool IsTracked() const { return mTracked; }

    std::atomic<bool> mCompleted{false}; // never goes back to false; read by the event poll and the pools
    ComRef<ID3D12Fence> mFence;
    u64 mInitialValue = 0;
    u64 mTargetValue = 1;
    HANDLE mCompletionEvent = nullptr; // made by the first wait that has to sleep
    bool mTracked = false;

private:
    bool HasPassed();
    HANDLE MakeCompletionEvent();

    std::mutex mWaitMutex; // guards mCompletionEvent
};

// A signal on one queue and a wait on the other for the same fence value: work submitted to the waiting
// queue afterwards starts only after the work submitted to the signalling queue so far.
class FenceSyncPoint {
public:
    static std::unique_ptr<FenceSyncPoint> CreateFenceSyncPoint(ID3D12Device* inDevice);

    explicit FenceSyncPoint(ComRef<ID3D12Fence> inFence) : mFence(std::move(inFence)) {}

    // kResult_Failure when the queues are one, or the signal or the wait cannot be queued.
    i32 AddQueueSyncPoint(ComRef<ID3D12CommandQueue> const& inSignallingQueue,
                          ComRef<ID3D12CommandQueue> const& inWaitingQueue);

    u64 mValue = 0;                          // the last value used
    qelcore::threads::RecursiveMutex mMutex; // held while a value is taken, signalled and awaited
    ComRef<ID3D12Fence> mFence;
};

} // namespace KR
