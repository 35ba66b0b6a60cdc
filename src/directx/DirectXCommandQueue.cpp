#include "directx/DirectXCommandQueue.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "directx/DirectXComputeCommand.h"
#include "directx/DirectXResults.h"

#include <Korrin/EventPoll.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <utility>
#include <vector>

namespace KR {
namespace {

using QueueRef = ComRef<ID3D12CommandQueue>;

QueueRef MakeQueue(DevicePtr const& inDevice, char const* inWhat, wchar_t const* inName)
{
    QueueRef queue;
    HRESULT const result = CreateD3D12CommandQueue(inDevice, D3D12_COMMAND_LIST_TYPE_DIRECT, queue,
                                                   D3D12_COMMAND_QUEUE_PRIORITY_HIGH, D3D12_COMMAND_QUEUE_FLAG_NONE);
    if (FAILED(result)) {
        KR_TRACE("DirectXCommandQueue", 1,
                 inWhat << " D3D12CommandQueue creation failed " << DirectXErrorText(result) << TraceEndl);
        return {};
    }
    queue->SetName(inName);
    return queue;
}

// Event-poll callbacks: each releases what the queue's completed submissions kept, its own among them
// when its event follows the work. What is released goes outside the lock: commands return their memory to
// the pools, which take their own locks.
std::size_t ReleaseCompleted(boost::weak_ptr<DirectXCommandQueue> const& inQueue)
{
    boost::shared_ptr<DirectXCommandQueue> const queue = inQueue.lock();
    if (!queue)
        return 0;
    std::deque<DirectXCommandQueue::PendingSubmission> released;
    {
        qelcore::threads::RecursiveMutex::ScopedLock const lock(queue->mMutex, "DirectXCommandQueue::ReleasePending");
        released = queue->TakeCompleted();
    }
    return released.size();
}

void ReleasePendingSubmission(boost::weak_ptr<DirectXCommandQueue> const& inQueue, qelcore::utility::Guid const& inId)
{
    std::size_t const erased = ReleaseCompleted(inQueue);
    KR_TRACE("DirectX", 6, "Element erased. ID : " << inId.AsString() << ", count: " << erased << TraceEndl);
}

void ReleaseCopyList(boost::weak_ptr<DirectXCommandQueue> const& inQueue)
{
    ReleaseCompleted(inQueue);
    KR_TRACE("DirectXCommandQueue", 1, "Associated Event has completed" << TraceEndl);
}

} // namespace

HRESULT CreateD3D12CommandQueue(DevicePtr const& inDevice, D3D12_COMMAND_LIST_TYPE inType,
                                ComRef<ID3D12CommandQueue>& outQueue, i32 inPriority, D3D12_COMMAND_QUEUE_FLAGS inFlags)
{
    auto* const device = static_cast<ID3D12Device*>(inDevice ? inDevice->GetDeviceHandle() : nullptr);
    if (!device)
        return E_POINTER;
    D3D12_COMMAND_QUEUE_DESC const desc{inType, inPriority, inFlags, 0};
    return device->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, outQueue.Out());
}

boost::shared_ptr<CommandQueue> DirectXCommandQueue::Create(DevicePtr const& inDevice)
{
    auto* const dxDevice = static_cast<ID3D12Device*>(inDevice ? inDevice->GetDeviceHandle() : nullptr);
    if (!dxDevice)
        return {};
    bool const separate = ReadConfigBool("KRDX.SeparateCopyQueue", false);
    QueueRef const compute = MakeQueue(inDevice, "Compute", separate ? L"ComputeCommandQueue" : L"SharedCommandQueue");
    if (!compute)
        return {};
    QueueRef const copy = separate ? MakeQueue(inDevice, "Copy", L"CopyCommandQueue") : compute;
    if (!copy)
        return {};
    auto copyList = CreateDirectXCommandList<DirectXCopyCommandList>(inDevice);
    if (!copyList) {
        KR_TRACE("DirectXCommandQueue", 1, "Copy Command List creation failed " << TraceEndl);
        return {};
    }
    auto computeList = CreateDirectXCommandList<DirectXComputeCommandList>(inDevice);
    if (!computeList) {
        KR_TRACE("DirectXCommandQueue", 1, "Compute Command List creation failed " << TraceEndl);
        return {};
    }
    std::unique_ptr<FenceSyncPoint> syncPoint;
    if (separate) {
        syncPoint = FenceSyncPoint::CreateFenceSyncPoint(dxDevice);
        if (!syncPoint) {
            KR_TRACE("DirectXCommandQueue", 1, "Sync point fence creation failed " << TraceEndl);
            return {};
        }
    }
    return boost::make_shared<DirectXCommandQueue>(inDevice, compute, std::move(computeList), copy, std::move(copyList),
                                                   std::move(syncPoint), separate);
}

DirectXCommandQueue::DirectXCommandQueue(boost::weak_ptr<Device> inDevice, ComRef<ID3D12CommandQueue> inComputeQueue,
                                         boost::shared_ptr<DirectXComputeCommandList> inComputeList,
                                         ComRef<ID3D12CommandQueue> inCopyQueue,
                                         boost::shared_ptr<DirectXCopyCommandList> inCopyList,
                                         std::unique_ptr<FenceSyncPoint> inSyncPoint, bool inSeparateCopyQueue)
    : mDevice(std::move(inDevice)), mComputeQueue(std::move(inComputeQueue)), mCopyQueue(std::move(inCopyQueue)),
      mCopyCommandList(std::move(inCopyList)), mComputeCommandList(std::move(inComputeList)),
      mSyncPoint(std::move(inSyncPoint)), mForceSync(ReadConfigBool("KR.ForceSync", false)),
      mUseSeparateCopyQueue(inSeparateCopyQueue)
{
    KR_TRACE("DirectXCommandQueue", 6,
             "Flags: "
                 << "ForceSync: " << (mForceSync ? 1 : 0) << ", "
                 << "UseSeparateCopyQueue: " << (mUseSeparateCopyQueue ? 1 : 0) << TraceEndl);
}

DirectXCommandQueue::~DirectXCommandQueue()
{
    FlushComputeList(nullptr, false);
    FlushCopyList(nullptr);
    if (mLastComputeEvent)
        mLastComputeEvent->Wait();
    if (mLastCopyEvent)
        mLastCopyEvent->Wait();
    // What a submission whose event could not be made keeps goes once a fresh event on each queue has passed.
    bool const untracked = std::any_of(mPendingSubmissions.begin(), mPendingSubmissions.end(),
                                       [](PendingSubmission const& inPending) { return !inPending.mTracked; });
    if (DevicePtr const device = mDevice.lock(); untracked && device && device->GetDeviceHandle()) {
        DirectXEvent(device, mComputeQueue).Wait();
        if (mCopyQueue.Get() != mComputeQueue.Get())
            DirectXEvent(device, mCopyQueue).Wait();
    }
}

EventPtr DirectXCommandQueue::RecordEvent()
{
    EventPtr event;
    FlushLists(&event, false);
    return event;
}

void DirectXCommandQueue::Flush()
{
    FlushComputeList(nullptr, false);
    FlushCopyList(nullptr);
}

void* DirectXCommandQueue::GetHandleToRenderCommandQueue()
{
    KR_ASSERT(false, "Direct Command Queue unimplemented" << TraceEndl);
    return nullptr;
}

i32 DirectXCommandQueue::Order(QueueRef const& inSignalling, QueueRef const& inWaiting)
{
    if (!mUseSeparateCopyQueue)
        return kResult_Success;
    return mSyncPoint ? mSyncPoint->AddQueueSyncPoint(inSignalling, inWaiting) : kResult_Failure;
}

// A list that cannot be closed is not submitted: what it recorded is lost. An event that does not follow the
// work before it would tell of work as done that may not be.
template <class List>
i32 DirectXCommandQueue::ExecuteCommandList(List const& inList, QueueRef const& inQueue, EventPtr& outEvent,
                                            bool& outSubmitted)
{
    outSubmitted = false;
    if (!inList || inList->mIsClosed || !inList->mHasCommands)
        return kResult_Success;
    if (!inList->Close()) {
        inList->RestoreTrackedStates();
        return kResult_Failure;
    }
    ID3D12CommandList* const lists[] = {inList->mCommandList.Get()};
    inQueue->ExecuteCommandLists(1, lists);
    auto* const event = new DirectXEvent(mDevice.lock(), inQueue);
    outEvent = EventPtr(event);
    outSubmitted = true;
    return event->IsTracked() ? kResult_Success : kResult_Failure;
}

i32 DirectXCommandQueue::NoteFailure(i32 inResult)
{
    if (inResult < 0 && mUnreportedFailure >= 0)
        mUnreportedFailure = inResult;
    return inResult;
}

i32 DirectXCommandQueue::Reported(i32 inResult)
{
    i32 const kept = std::exchange(mUnreportedFailure, kResult_Success);
    return inResult < 0 ? inResult : kept;
}

bool DirectXCommandQueue::EnsureLists()
{
    DevicePtr const device = mDevice.lock();
    if (!mComputeCommandList && device)
        mComputeCommandList = CreateDirectXCommandList<DirectXComputeCommandList>(device);
    if (!mCopyCommandList && device)
        mCopyCommandList = CreateDirectXCommandList<DirectXCopyCommandList>(device);
    return mComputeCommandList && mCopyCommandList;
}

i32 DirectXCommandQueue::FlushComputeList(EventPtr* outEvent, bool inWait)
{
    bool submitted = false;
    boost::shared_ptr<DirectXComputeCommandList> const list = mComputeCommandList;
    i32 const executed = NoteFailure(ExecuteCommandList(list, mComputeQueue, mLastComputeEvent, submitted));
    if (!submitted) {
        if (executed >= 0)
            return kResult_Success;
        // Never submitted, so nothing on the GPU uses the commands or the list.
        mInFlightCommands.clear();
        mComputeCommandList = CreateDirectXCommandList<DirectXComputeCommandList>(mDevice.lock());
        return executed;
    }
    if (outEvent)
        *outEvent = mLastComputeEvent;
    DevicePtr const device = mDevice.lock();
    if (inWait)
        mLastComputeEvent->Wait();
    // After a wait on an event that does not follow the work, the commands may still be in use.
    if (inWait && executed >= 0) {
        mInFlightCommands.clear();
    } else {
        qelcore::utility::Guid const id =
            HoldUntilComplete(mComputeQueue.Get(), mLastComputeEvent, std::move(mInFlightCommands), list);
        mInFlightCommands.clear();
        AddEventPoll(device, mLastComputeEvent, boost::bind(ReleasePendingSubmission, weak_from_this(), id));
    }
    mComputeCommandList = device ? CreateDirectXCommandList<DirectXComputeCommandList>(device) : nullptr;
    return mComputeCommandList ? executed : kResult_Failure;
}

i32 DirectXCommandQueue::FlushCopyList(EventPtr* outEvent)
{
    bool submitted = false;
    boost::shared_ptr<DirectXCopyCommandList> const list = mCopyCommandList;
    i32 const executed = NoteFailure(ExecuteCommandList(list, mCopyQueue, mLastCopyEvent, submitted));
    if (!submitted) {
        if (executed < 0)
            mCopyCommandList = CreateDirectXCommandList<DirectXCopyCommandList>(mDevice.lock());
        return executed;
    }
    if (outEvent)
        *outEvent = mLastCopyEvent;
    DevicePtr const device = mDevice.lock();
    HoldUntilComplete(mCopyQueue.Get(), mLastCopyEvent, {}, list);
    AddEventPoll(device, mLastCopyEvent, boost::bind(ReleaseCopyList, weak_from_this()));
    mCopyCommandList = device ? CreateDirectXCommandList<DirectXCopyCommandList>(device) : nullptr;
    return mCopyCommandList ? executed : kResult_Failure;
}

// With two queues the event is made on the compute queue after it has waited for the copy queue, so that
// it completes after the work of both.
i32 DirectXCommandQueue::FlushLists(EventPtr* outEvent, bool inWait)
{
    i32 result = FlushComputeList(outEvent, inWait);
    if (i32 const copied = FlushCopyList(outEvent); result >= 0)
        result = copied;
    if (!outEvent)
        return result;
    if (mUseSeparateCopyQueue) {
        if (i32 const ordered = NoteFailure(Order(mCopyQueue, mComputeQueue)); result >= 0)
            result = ordered;
        outEvent->reset();
    }
    if (!*outEvent) {
        auto* const event = new DirectXEvent(mDevice.lock(), mComputeQueue);
        *outEvent = EventPtr(event);
        if (!event->IsTracked() && result >= 0)
            result = NoteFailure(kResult_Failure);
    }
    return result;
}

i32 DirectXCommandQueue::KeepUntilComplete(boost::shared_ptr<void> const& inStaging)
{
    if (!inStaging)
        return kResult_Success;
    EventPtr event;
    i32 const flushed = FlushLists(&event, false);
    DevicePtr const device = mDevice.lock();
    // Without polling nothing would hold the buffer until the copy has run.
    if (!device || device->mTerminated) {
        if (event)
            event->Wait();
        return flushed;
    }
    // The event is made on the compute queue, after the copy queue's work when that is separate.
    qelcore::utility::Guid const id = HoldUntilComplete(mComputeQueue.Get(), event, {}, inStaging);
    AddEventPoll(device, event, boost::bind(ReleasePendingSubmission, weak_from_this(), id));
    return flushed;
}

// What the submissions that have completed kept goes at each submission, not only when the event poll
// comes to it: the poll takes the device's exclusive access, which threads rendering frame after frame can
// keep from it for many frames, and the pools and the process would grow meanwhile.
qelcore::utility::Guid DirectXCommandQueue::HoldUntilComplete(ID3D12CommandQueue* inQueue, EventPtr const& inEvent,
                                                              CommandList inCommands, boost::shared_ptr<void> inKept)
{
    auto const* const event = dynamic_cast<DirectXEvent const*>(inEvent.get());
    qelcore::utility::Guid const id = qelcore::utility::Guid::CreateUnique();
    std::deque<PendingSubmission> completed;
    {
        qelcore::threads::RecursiveMutex::ScopedLock const lock(mMutex, "DirectXCommandQueue::HoldUntilComplete");
        completed = TakeCompleted();
        mPendingSubmissions.push_back(
            {id, inEvent, inQueue, event && event->IsTracked(), std::move(inCommands), std::move(inKept)});
    }
    return id;
}

// From the newest back: once a tracked event of a queue has completed, the work of every earlier
// submission to that queue has too.
std::deque<DirectXCommandQueue::PendingSubmission> DirectXCommandQueue::TakeCompleted()
{
    std::vector<bool> completed(mPendingSubmissions.size(), false);
    std::vector<ID3D12CommandQueue*> passed;
    for (std::size_t index = mPendingSubmissions.size(); index-- > 0;) {
        PendingSubmission const& pending = mPendingSubmissions[index];
        bool queuePassed = std::find(passed.begin(), passed.end(), pending.mQueue) != passed.end();
        if (!queuePassed && pending.mTracked && pending.mEvent->IsComplete()) {
            passed.push_back(pending.mQueue);
            queuePassed = true;
        }
        completed[index] = queuePassed;
    }
    std::deque<PendingSubmission> taken;
    std::deque<PendingSubmission> left;
    for (std::size_t index = 0; index < mPendingSubmissions.size(); ++index)
        (completed[index] ? taken : left).push_back(std::move(mPendingSubmissions[index]));
    mPendingSubmissions.swap(left);
    return taken;
}

} // namespace KR
