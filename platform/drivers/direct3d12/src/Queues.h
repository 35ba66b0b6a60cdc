#pragma once
// Fences and command queues. Each queue runs its work in order on a thread of its own; every queue
// submits to the one Vulkan queue.
#include "CommandLists.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <variant>

namespace KorrinD3D12 {

class FenceCore {
public:
    UINT64 Value() const;
    void Set(UINT64 inValue);
    // Blocks until the value reaches inValue, or until inGiveUp answers true (checked now and then).
    template <class GiveUp>
    bool WaitFor(UINT64 inValue, GiveUp&& inGiveUp)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (mValue < inValue) {
            if (inGiveUp())
                return false;
            mChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }
    // inEvent is set once the value reaches inValue; false when it is due now and is no live event.
    bool SetEventAt(UINT64 inValue, HANDLE inEvent);

    // Per value signalled on a queue: what that queue knew of all queues' work then, itself included.
    // Guarded by the submission lock (Queues.cpp).
    std::map<UINT64, QueueKnowledge> mSignals;

private:
    mutable std::mutex mMutex; // guards every member below
    std::condition_variable mChanged;
    UINT64 mValue = 0;
    std::vector<std::pair<UINT64, HANDLE>> mEvents;
    friend class Fence;
};

class Fence final : public DeviceChild<ID3D12Fence> {
public:
    Fence(ID3D12Device* inDevice, UINT64 inValue);
    ~Fence() override;
    static Fence* From(ID3D12Fence* inFence);

    UINT64 STDMETHODCALLTYPE GetCompletedValue() override { return mCore->Value(); }
    HRESULT STDMETHODCALLTYPE SetEventOnCompletion(UINT64 Value, HANDLE hEvent) override;
    HRESULT STDMETHODCALLTYPE Signal(UINT64 Value) override;

    std::shared_ptr<FenceCore> const& GetCore() const { return mCore; }

private:
    std::shared_ptr<FenceCore> mCore = std::make_shared<FenceCore>();
};

// A list as a queue runs it: its commands, with the descriptors each dispatch reads.
struct Execution {
    std::shared_ptr<CommandListCore> mList;
    std::vector<Command const*> mCommands;             // those that run
    std::vector<std::vector<Descriptor>> mDescriptors; // per dispatch in mCommands, per place of its pipeline
    std::vector<std::shared_ptr<Tracked>> mUses;       // counted in mGpuUses until the run ends
};

class CommandQueue final : public DeviceChild<ID3D12CommandQueue> {
public:
    CommandQueue(ID3D12Device* inDevice, D3D12_COMMAND_QUEUE_DESC const& inDesc);
    ~CommandQueue() override;

    void STDMETHODCALLTYPE ExecuteCommandLists(UINT NumCommandLists, ID3D12CommandList* const* ppCommandLists) override;
    HRESULT STDMETHODCALLTYPE Signal(ID3D12Fence* pFence, UINT64 Value) override;
    HRESULT STDMETHODCALLTYPE Wait(ID3D12Fence* pFence, UINT64 Value) override;
    D3D12_COMMAND_QUEUE_DESC STDMETHODCALLTYPE GetDesc() override { return mDesc; }

    // Waits until the thread has run everything given to it so far.
    void WaitForIdle();

private:
    struct SignalItem {
        std::shared_ptr<FenceCore> mFence;
        UINT64 mValue;
    };
    struct WaitItem {
        std::shared_ptr<FenceCore> mFence;
        UINT64 mValue;
    };
    using Item = std::variant<std::shared_ptr<Execution>, SignalItem, WaitItem>;

    void Push(Item inItem);
    void Run();
    // Takes in what the signals of the fence values that the queue waits for knew; under the submission lock.
    void LearnFromWaits();

    D3D12_COMMAND_QUEUE_DESC mDesc;
    // Guarded by the submission lock.
    std::shared_ptr<QueueOrder> mOrder = std::make_shared<QueueOrder>();
    std::vector<std::pair<std::shared_ptr<FenceCore>, UINT64>> mUnsignalledWaits;
    std::mutex mMutex; // guards mItems, mBusy and mStopping
    std::condition_variable mChanged;
    std::deque<Item> mItems;
    bool mBusy = false;
    bool mStopping = false;
    std::thread mThread;
};

HRESULT CreateCommandQueue(ID3D12Device* inDevice, D3D12_COMMAND_QUEUE_DESC const* inDesc, REFIID riid,
                           void** outQueue);
HRESULT CreateFence(ID3D12Device* inDevice, UINT64 inValue, D3D12_FENCE_FLAGS inFlags, REFIID riid, void** outFence);

} // namespace KorrinD3D12
