#pragma once
// The default command queue of a Direct3D 12 device: one open compute list that launches record into
// and one open copy list that copies record into, submitted to one Direct3D 12 queue, or to a compute
// queue and a copy queue under "KRDX.SeparateCopyQueue" (default false).
//
// Nothing reaches the GPU until a list is submitted: when an event is asked for, after every launch under
// "KR.ForceSync" (default false, which also waits), around every copy, when the compute list runs out of
// descriptors, on Flush and at destruction. Each submission makes a fresh DirectXEvent and a fresh list.
// A submitted list keeps itself, the compute commands it launched and any staging buffer of its copies
// until its work has completed: its own event, or that of a later submission to the same queue (a queue
// runs its lists in order), has completed. An event that could not be made tells nothing, so what such a
// submission keeps waits for a later one. Each submission releases what the earlier ones no longer need;
// event-poll callbacks, which hold the queue weakly, release what no later submission does.
//
// With two queues every copy waits for the compute work submitted before it, and the compute work
// submitted after it waits for the copy; an event the queue hands out completes after the work of both.
// A failure to order them, to close a list or to replace a submitted one fails the launch or the copy.
//
// RecordEvent, Flush and Device::Synchronize return no result. When a list they submit cannot be closed
// (its work is lost), its event cannot follow the work, or the queues cannot be ordered, their event
// still completes, and the queue refuses its next launch or copy with that failure instead, so that
// nothing queued after lost work is reported as done.
//
// mMutex guards mPendingSubmissions only; everything else is used under the device's exclusive access.

#include <Korrin/CommandQueue.h>

#include "core/platform/ComRef.h"
#include "directx/DirectXCommandList.h"
#include "directx/DirectXEvent.h"

#include <d3d12.h>

#include <qelcore/Threads.h>
#include <qelcore/Utility.h>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace KR {

class DirectXComputeCommand;

// E_POINTER without a device; otherwise the device's answer.
HRESULT CreateD3D12CommandQueue(DevicePtr const& inDevice, D3D12_COMMAND_LIST_TYPE inType,
                                ComRef<ID3D12CommandQueue>& outQueue, i32 inPriority,
                                D3D12_COMMAND_QUEUE_FLAGS inFlags);

class DirectXCommandQueue : public CommandQueue, public boost::enable_shared_from_this<DirectXCommandQueue> {
public:
    using CommandList = std::vector<boost::shared_ptr<DirectXComputeCommand>>;

    // Empty, after a trace, when a queue, a list or the sync point cannot be made.
    static boost::shared_ptr<CommandQueue> Create(DevicePtr const& inDevice);

    DirectXCommandQueue(boost::weak_ptr<Device> inDevice, ComRef<ID3D12CommandQueue> inComputeQueue,
                        boost::shared_ptr<DirectXComputeCommandList> inComputeList,
                        ComRef<ID3D12CommandQueue> inCopyQueue, boost::shared_ptr<DirectXCopyCommandList> inCopyList,
                        std::unique_ptr<FenceSyncPoint> inSyncPoint, bool inSeparateCopyQueue);
    ~DirectXCommandQueue() override;
    DirectXCommandQueue(DirectXCommandQueue const&) = delete;
    DirectXCommandQueue& operator=(DirectXCommandQueue const&) = delete;

    void* GetPlatformHandle() override { return mComputeQueue.Get(); }
    // Submits both lists; the event completes after everything submitted so far. Empty only without a device.
    // A submission that fails here fails the next launch or copy.
    EventPtr RecordEvent() override;
    EventPtr WrapPlatformEvent(void*) override { return {}; }
    void WaitForEvent(EventPtr const&) override {}
    // The argument block of one launch; inScalarBytes of constants in one constant buffer.
    ComputeCommandPtr GetComputeCommand(void* inKernel, u64 inScalarBytes) override;
    // inKernel is the module manager's DirectXKernelData; the local size is the shader's own.
    i32 LaunchKernel(void* inKernel, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                     EventPtr* outEvent) override;
    // Submits both lists without waiting; a submission that fails here fails the next launch or copy.
    void Flush() override;
    // Buffers are wrappers of the host and device pools; textures wrappers of pooled images.
    i32 CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inFlag) override;
    // Into host memory of the upload heap (taken without kReadbackHeapFlag), which the GPU cannot write, the
    // bytes go through a readback buffer, and the call waits for the copy to put them in place.
    i32 CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                         bool inKeepInOrder) override;
    // Rows of inPitch bytes at inOffset; the whole texture. Any pitch and offset: the rows go through a
    // staging buffer when Direct3D 12 cannot address them where they are.
    i32 CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch, qelmediatypes::PixelFormat inFormat,
                            void* outTexture, int inWidth, int inHeight, int inDepth) override;
    i32 CopyTextureToBuffer(void const* inTexture, int inOffset, int inPitch, qelmediatypes::PixelFormat inFormat,
                            void* outBuffer, int inWidth, int inHeight, int inDepth) override;
    void* GetHandleToRenderCommandQueue() override;
    i32 AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const&) override
    {
        return kResult_NotImplemented;
    }
    void RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const&) override {}

    // Each returns kResult_Failure when a list could not be closed or replaced, or its event cannot follow
    // its work; with nothing recorded they submit nothing. All but the replacement are also kept in
    // mUnreportedFailure until a launch or copy returns them.
    i32 FlushLists(EventPtr* outEvent, bool inWait);
    i32 FlushComputeList(EventPtr* outEvent, bool inWait);
    i32 FlushCopyList(EventPtr* outEvent);
    // Flushes when the current command's descriptors do not fit in the compute list's heap.
    i32 EnsureDescriptorSpace();
    // inSignalling's work so far comes before inWaiting's later work; success with one queue.
    i32 Order(ComRef<ID3D12CommandQueue> const& inSignalling, ComRef<ID3D12CommandQueue> const& inWaiting);

    boost::weak_ptr<Device> mDevice;
    ComRef<ID3D12CommandQueue> mComputeQueue;
    ComRef<ID3D12CommandQueue> mCopyQueue; // mComputeQueue itself unless the copy queue is separate
    EventPtr mLastCopyEvent;
    EventPtr mLastComputeEvent;
    boost::shared_ptr<DirectXCopyCommandList> mCopyCommandList;       // null only while it cannot be made
    boost::shared_ptr<DirectXComputeCommandList> mComputeCommandList; // null only while it cannot be made
    boost::shared_ptr<DirectXComputeCommand> mComputeCommandPtr;      // made and not yet launched
    CommandList mInFlightCommands;                                    // launched into the open compute list
    std::shared_ptr<DirectXResourceWrapper> mPlaceholderBuffer;       // bound for the null buffers of a launch
    // What a submission uses, kept until its event completes.
    struct PendingSubmission {
        qelcore::utility::Guid mId;
        EventPtr mEvent;
        ID3D12CommandQueue* mQueue = nullptr; // the queue whose work the event follows
        bool mTracked = false;                // the event follows that work (DirectXEvent::IsTracked)
        CommandList mCommands;                // the compute commands, and so the memory they bind
        boost::shared_ptr<void> mKept;        // the submitted list, or a copy's staging buffer
    };
    std::deque<PendingSubmission> mPendingSubmissions; // in the order submitted
    qelcore::threads::RecursiveMutex mMutex;           // guards mPendingSubmissions
    std::unique_ptr<FenceSyncPoint> mSyncPoint;
    // The first failed submission that no launch or copy has returned yet.
    i32 mUnreportedFailure = kResult_Success;
    bool mForceSync;
    bool mUseSeparateCopyQueue;

private:
    // kResult_Failure when the list held work and could not be closed, or its event does not follow it.
    template <class List>
    i32 ExecuteCommandList(List const& inList, ComRef<ID3D12CommandQueue> const& inQueue, EventPtr& outEvent,
                           bool& outSubmitted);
    // Keeps inResult, when it failed, until a launch or copy returns it; returns inResult.
    i32 NoteFailure(i32 inResult);
    // inResult, or else the failure kept since the last launch or copy; nothing is kept afterwards.
    i32 Reported(i32 inResult);
    // A launch or copy: refused with the failure kept from an earlier submission, or else inCall's result,
    // or the failure of a submission made meanwhile.
    template <class Call>
    i32 Reporting(Call const& inCall)
    {
        if (i32 const failed = Reported(kResult_Success); failed < 0)
            return failed;
        return Reported(inCall());
    }
    i32 RecordLaunch(boost::shared_ptr<DirectXComputeCommand> const& inCommand, void* inKernel, i32 inGroupsX,
                     i32 inGroupsY, EventPtr* outEvent);
    // Makes the lists that a failed replacement left missing; false when one still cannot be made.
    bool EnsureLists();
    i32 PrepareCopy();
    i32 ReadBackIntoUploadHeap(DirectXResourceWrapper* inSource, DirectXResourceWrapper* inDest, u64 inBytes,
                               EventPtr* outEvent);
    using StagedCopy = std::function<i32(boost::shared_ptr<void>& outStaging)>;
    i32 CopyWithTexture(char const* inCopy, void const* inSource, void const* inDest, char const* inNoDevice,
                        char const* inSamePointer, StagedCopy const& inRecord);
    i32 CopyBufferToTextureImpl(DirectXResourceWrapper* inBuffer, int inOffset, int inPitch,
                                qelmediatypes::PixelFormat inFormat, DirectX2DTexResourceWrapper* inTexture,
                                int inWidth, int inHeight, boost::shared_ptr<void>& outStaging);
    i32 CopyTextureToBufferImpl(DirectX2DTexResourceWrapper* inTexture, int inOffset, int inPitch,
                                qelmediatypes::PixelFormat inFormat, DirectXResourceWrapper* inBuffer, int inWidth,
                                int inHeight, boost::shared_ptr<void>& outStaging);
    i32 KeepUntilComplete(boost::shared_ptr<void> const& inStaging);
    // Keeps inCommands and inKept until the work before inEvent on inQueue has completed, and releases what
    // earlier submissions kept and no longer need; returns the identifier of the new pending submission.
    qelcore::utility::Guid HoldUntilComplete(ID3D12CommandQueue* inQueue, EventPtr const& inEvent,
                                             CommandList inCommands, boost::shared_ptr<void> inKept);

public:
    // Under mMutex: takes out the pending submissions whose work has completed.
    std::deque<PendingSubmission> TakeCompleted();
};

} // namespace KR
