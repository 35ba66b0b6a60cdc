#include "directx/DirectXEvent.h"

#include "core/config/Trace.h"
#include "directx/DirectXResults.h"

namespace KR {

DirectXEvent::DirectXEvent(DevicePtr inDevice, ComRef<ID3D12CommandQueue> inCommandQueue)
{
    auto* const dxDevice = static_cast<ID3D12Device*>(inDevice ? inDevice->GetDeviceHandle() : nullptr);
    KR_ASSERT(dxDevice, "" << TraceEndl);
    KR_ASSERT(inCommandQueue, "" << TraceEndl);
    if (!dxDevice || !inCommandQueue) {
        mCompleted = true;
        return;
    }
    HRESULT res = dxDevice->CreateFence(mInitialValue, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, mFence.Out());
    if (FAILED(res)) {
        KR_ASSERT(SUCCEEDED(res), "" << TraceEndl);
        KR_TRACE("DirectXEvent", 1, "Event Creation Failed : " << DirectXErrorText(res) << TraceEndl);
        mFence.Reset();
        mCompleted = true;
        return;
    }
    res = inCommandQueue->Signal(mFence.Get(), mTargetValue);
    KR_ASSERT(SUCCEEDED(res), "" << TraceEndl);
    if (FAILED(res)) {
        mCompleted = true; // the fence will never reach the target
        return;
    }
    mTracked = true;
    if (HasPassed())
        mCompleted = true;
}

DirectXEvent::~DirectXEvent()
{
    if (mCompletionEvent)
        CloseHandle(mCompletionEvent);
}

bool DirectXEvent::HasPassed() { return mFence && mFence->GetCompletedValue() >= mTargetValue; }

bool DirectXEvent::IsComplete()
{
    if (!mCompleted && HasPassed())
        mCompleted = true;
    return mCompleted;
}

// The completion event is made by the first wait, so that no event that is never waited for is left for
// the fence to set after the DirectXEvent has gone. Without one the fence is polled; that happens only
// when the notification could not be set up.
void DirectXEvent::Wait()
{
    if (mCompleted || HasPassed())
        return;
    HANDLE completion = nullptr;
    {
        std::lock_guard<std::mutex> const lock(mWaitMutex);
        if (!mCompletionEvent)
            mCompletionEvent = MakeCompletionEvent();
        completion = mCompletionEvent;
    }
    if (completion) {
        WaitForSingleObject(completion, INFINITE);
        return;
    }
    while (!HasPassed())
        Sleep(1);
}

// Manual-reset, so that every thread that waits is let through.
HANDLE DirectXEvent::MakeCompletionEvent()
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        HRESULT const res = event ? mFence->SetEventOnCompletion(mTargetValue, event) : E_FAIL;
        KR_ASSERT(SUCCEEDED(res), "" << TraceEndl);
        if (FAILED(res) && event) {
            CloseHandle(event);
            event = nullptr;
        }
    }
    return event;
}

std::unique_ptr<FenceSyncPoint> FenceSyncPoint::CreateFenceSyncPoint(ID3D12Device* inDevice)
{
    ComRef<ID3D12Fence> fence;
    HRESULT const result =
        inDevice ? inDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, fence.Out()) : E_POINTER;
    if (FAILED(result)) {
        KR_ASSERT(false, "Failed to create fence. Error : " << DirectXErrorText(result) << TraceEndl);
        return {};
    }
    return std::make_unique<FenceSyncPoint>(std::move(fence));
}

i32 FenceSyncPoint::AddQueueSyncPoint(ComRef<ID3D12CommandQueue> const& inSignallingQueue,
                                      ComRef<ID3D12CommandQueue> const& inWaitingQueue)
{
    if (!mFence || !inSignallingQueue || !inWaitingQueue)
        return kResult_Failure;
    if (inSignallingQueue.Get() == inWaitingQueue.Get()) {
        KR_ASSERT_AS("inSignallingQueue != inWaitingQueue", false,
                     "Creating a signal-wait pair in the same queue is not supported / meaningful" << TraceEndl);
        return kResult_Failure;
    }
    qelcore::threads::RecursiveMutex::ScopedLock const lock(mMutex, "FenceSyncPoint::AddQueueSyncPoint");
    u64 const value = ++mValue;
    HRESULT res = inSignallingQueue->Signal(mFence.Get(), value);
    if (FAILED(res)) {
        KR_ASSERT(SUCCEEDED(res), "Signal enqueue on queue failed. Err: " << DirectXErrorText(res) << TraceEndl);
        return kResult_Failure;
    }
    res = inWaitingQueue->Wait(mFence.Get(), value);
    if (FAILED(res)) {
        KR_ASSERT(SUCCEEDED(res), "Wait enqueue on queue failed. Err : " << DirectXErrorText(res) << TraceEndl);
        return kResult_Failure;
    }
    return kResult_Success;
}

} // namespace KR
