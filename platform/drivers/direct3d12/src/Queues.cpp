/*
 * Carries out fence and command queue calls by checking and recording work under one submission
 * lock, then handing it as items to the queue's own thread, which runs them in order. Beside the
 * items runs a bookkeeping of how much of each queue's work the others know to come before theirs,
 * passed on through fence values. That knowledge is recorded when the calls are made, not when the
 * thread reaches the item. Live fences and queues stand in a registry, so that a fence pointer
 * from the caller is looked up before it is used.
 */
#include "Queues.h"

#include "KorrinD3D12Driver.h"
#include "ListChecks.h"
#include "ListRuns.h"

#include <windows.h>

#include <algorithm>
#include <set>

namespace KorrinD3D12 {
namespace {

// The states that executed lists leave resources in change in the order lists are executed.
std::mutex& SubmissionMutex()
{
    // Allocated once and never deleted, so that threads and objects still alive during static
    // destruction can lock it.
    static std::mutex* sMutex = new std::mutex;
    return *sMutex;
}

// The pointers own nothing: constructors insert them and destructors erase them.
struct Registry {
    std::mutex mMutex; // guards every member
    std::set<ID3D12Fence const*> mFences;
    std::set<CommandQueue*> mQueues;
};

Registry& GetRegistry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

// A fence keeps what the signals of its latest values knew; a wait for an older value finds a later one.
constexpr size_t kSignalsKept = 64;

void RecordSignal(FenceCore& ioFence, UINT64 inValue, QueueKnowledge inKnowledge)
{
    ioFence.mSignals[inValue] = std::move(inKnowledge);
    // The map is ordered by value, so the lowest goes first: with 1 to 64 kept, recording 65 drops
    // 1, and a wait for 1 then finds the signal of 2.
    while (ioFence.mSignals.size() > kSignalsKept)
        ioFence.mSignals.erase(ioFence.mSignals.begin());
}

// An event that cannot be set is a handle closed before the fence got there, or none at all.
void SetCompletionEvent(HANDLE inEvent, UINT64 inValue)
{
    if (!SetEvent(inEvent))
        Report("ID3D12Fence::SetEventOnCompletion: the event for value " + std::to_string(inValue) +
               " is no live event when the fence reaches it");
}

} // namespace

UINT64 FenceCore::Value() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mValue;
}

// The value is taken as given, lower or higher than before. Due events are moved out under the
// lock but set after it is released.
void FenceCore::Set(UINT64 inValue)
{
    std::vector<std::pair<UINT64, HANDLE>> reached;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mValue = inValue;
        // Pending events stay in front in their order and due ones go to the back: with events at
        // 3, 7 and 5, setting the value 5 keeps 7 and sets 3 and 5.
        auto const due = std::stable_partition(mEvents.begin(), mEvents.end(),
                                               [&](auto const& inEvent) { return inEvent.first > mValue; });
        reached.assign(due, mEvents.end());
        mEvents.erase(due, mEvents.end());
    }
    mChanged.notify_all();
    for (auto const& [value, event] : reached)
        SetCompletionEvent(event, value);
}

bool FenceCore::SetEventAt(UINT64 inValue, HANDLE inEvent)
{
    {
        // Comparing and queueing share one lock, since a Set between the two would miss the new
        // event. A queued handle is not tested here; SetCompletionEvent reports it later if it is
        // dead.
        std::lock_guard<std::mutex> lock(mMutex);
        if (mValue < inValue) {
            mEvents.push_back({inValue, inEvent});
            return true;
        }
    }
    return SetEvent(inEvent) != FALSE;
}

Fence::Fence(ID3D12Device* inDevice, UINT64 inValue)
    : DeviceChild(inDevice, "fence", {IID_ID3D12Fence, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object})
{
    mCore->mValue = inValue;
    // A nonzero starting value counts as a signal that knows nothing, so a queue's wait for it is
    // settled at once. No lock is needed while nobody else has the core.
    if (inValue)
        RecordSignal(*mCore, inValue, {});
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mFences.insert(this);
}

Fence::~Fence()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mFences.erase(this);
}

Fence* Fence::From(ID3D12Fence* inFence)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // Only the address is compared and nothing is dereferenced, so null or a destroyed fence gives
    // nullptr.
    return registry.mFences.count(inFence) ? static_cast<Fence*>(inFence) : nullptr;
}

HRESULT Fence::SetEventOnCompletion(UINT64 Value, HANDLE hEvent)
{
    if (HRESULT const injected = Injected("SetEventOnCompletion"))
        return injected;
    if (!hEvent) {
        // Without an event the calling thread itself blocks, and it never gives up.
        mCore->WaitFor(Value, [] { return false; });
        return S_OK;
    }
    if (!mCore->SetEventAt(Value, hEvent)) {
        Refuse("ID3D12Fence::SetEventOnCompletion: the handle is no live event");
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT Fence::Signal(UINT64 Value)
{
    if (HRESULT const injected = Injected("Signal"))
        return injected;
    {
        // Recording comes before Set, so that whoever sees the new value and then queues a wait
        // for it finds the signal.
        std::lock_guard<std::mutex> lock(SubmissionMutex());
        RecordSignal(*mCore, Value, {}); // the processor's signal orders no queue's work
    }
    mCore->Set(Value);
    return S_OK;
}

CommandQueue::CommandQueue(ID3D12Device* inDevice, D3D12_COMMAND_QUEUE_DESC const& inDesc)
    : DeviceChild(inDevice, "command queue",
                  {IID_ID3D12CommandQueue, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object}),
      mDesc(inDesc)
{
    static std::atomic<uint64_t> sQueues{0};
    mOrder->mId = ++sQueues;
    // Started in the body, when all members are initialised, because Run uses the mutex and the
    // items immediately.
    mThread = StartThread([this] { Run(); });
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mQueues.insert(this);
}

CommandQueue::~CommandQueue()
{
    {
        // Leaving the registry comes first: KorrinD3D12WaitForIdle holds its lock while it waits,
        // so it cannot be left with a queue that is being destroyed.
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mMutex);
        registry.mQueues.erase(this);
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    // Run still works through the items left, but fence waits give up once mStopping is set, so
    // the join does not hang on a value nobody signals.
    mThread.join();
}

void CommandQueue::ExecuteCommandLists(UINT NumCommandLists, ID3D12CommandList* const* ppCommandLists)
{
    std::string const where =
        "ExecuteCommandLists on " + (Name().empty() ? std::string("a queue") : "'" + Name() + "'") + ": ";
    std::vector<std::shared_ptr<Execution>> executions;
    {
        std::lock_guard<std::mutex> lock(SubmissionMutex());
        // Waits queued earlier may have been signalled since, and the checks below should know of
        // it.
        LearnFromWaits();
        // Counts calls, not lists: the third call makes this 3 whether it brings one list or ten.
        ++mOrder->mSubmissions;
        mOrder->mName = Name().empty() ? std::string("another queue") : "'" + Name() + "'";
        SubmissionOrder order{mOrder, mUnsignalledWaits.empty(), {}};
        for (UINT i = 0; i < NumCommandLists; ++i) {
            CommandList* const list = ppCommandLists ? CommandList::From(ppCommandLists[i]) : nullptr;
            if (!list) {
                Report(where + "list " + std::to_string(i) + " is not a live command list");
                continue;
            }
            std::shared_ptr<CommandListCore> const& core = list->GetCore();
            // A list given twice in one call fails here the second time, because its first entry
            // has already raised mGpuUses.
            if (!core->mClosed || core->mType != mDesc.Type || core->mGpuUses.load() > 0) {
                Report(where + core->Label() + " is open, of another type than the queue, or still running");
                continue;
            }
            auto execution = std::make_shared<Execution>();
            execution->mList = core;
            execution->mUses = {core, core->mAllocator};
            if (core->mAllocator->mReleased)
                Report(where + core->Label() + " was recorded with " + core->mAllocator->Label() +
                       ", which was released");
            CheckList(*execution, where, order);
            // Counted here, before the thread has the item, so the list is in use from submission
            // on. Run takes the same counts back after the run.
            for (std::shared_ptr<Tracked> const& use : execution->mUses)
                ++use->mGpuUses;
            executions.push_back(std::move(execution));
        }
    }
    for (std::shared_ptr<Execution>& execution : executions)
        Push(std::move(execution));
}

HRESULT CommandQueue::Signal(ID3D12Fence* pFence, UINT64 Value)
{
    Fence* const fence = Fence::From(pFence);
    if (!fence)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("Signal"))
        return injected;
    {
        std::lock_guard<std::mutex> lock(SubmissionMutex());
        QueueKnowledge knowledge = mOrder->mKnown;
        // The signal passes on what this queue learnt from others plus its own calls so far: queue
        // 1 after three calls adds {1: 3}.
        knowledge[mOrder->mId] = mOrder->mSubmissions;
        RecordSignal(*fence->GetCore(), Value, std::move(knowledge));
    }
    Push(SignalItem{fence->GetCore(), Value});
    return S_OK;
}

HRESULT CommandQueue::Wait(ID3D12Fence* pFence, UINT64 Value)
{
    Fence* const fence = Fence::From(pFence);
    if (!fence)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("Wait"))
        return injected;
    {
        std::lock_guard<std::mutex> lock(SubmissionMutex());
        // The signal may come after the wait, so the wait is kept until LearnFromWaits finds one;
        // if it is already recorded, the entry goes again at once.
        mUnsignalledWaits.push_back({fence->GetCore(), Value});
        LearnFromWaits();
    }
    Push(WaitItem{fence->GetCore(), Value});
    return S_OK;
}

void CommandQueue::LearnFromWaits()
{
    auto const learnt = [this](std::pair<std::shared_ptr<FenceCore>, UINT64> const& inWait) {
        std::map<UINT64, QueueKnowledge> const& signals = inWait.first->mSignals;
        // The first recorded value at or above the awaited one: waiting for 5 with 4 and 8
        // recorded uses what 8 knew.
        auto const signal = signals.lower_bound(inWait.second);
        if (signal == signals.end())
            return false;
        for (auto const& [queue, submissions] : signal->second) {
            uint64_t& known = mOrder->mKnown[queue];
            // Knowledge only grows: knowing 5 submissions of a queue and learning of 3 leaves 5. A
            // queue not met before starts at 0.
            known = std::max(known, submissions);
        }
        return true;
    };
    // The predicate also does the learning; remove_if calls it exactly once per wait.
    mUnsignalledWaits.erase(std::remove_if(mUnsignalledWaits.begin(), mUnsignalledWaits.end(), learnt),
                            mUnsignalledWaits.end());
}

void CommandQueue::WaitForIdle()
{
    std::unique_lock<std::mutex> lock(mMutex);
    // An empty deque is not enough, since the item being run has already been taken out of it.
    mChanged.wait(lock, [this] { return mItems.empty() && !mBusy; });
}

void CommandQueue::Push(Item inItem)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mItems.push_back(std::move(inItem));
    }
    mChanged.notify_all();
}

void CommandQueue::Run()
{
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return !mItems.empty() || mStopping; });
            // Stopping alone does not end the loop; it ends when no item is left.
            if (mItems.empty())
                return;
            item = std::move(mItems.front());
            mItems.pop_front();
            // Set under the lock that removed the item, so WaitForIdle never sees an empty deque
            // and an idle thread in between.
            mBusy = true;
        }
        if (auto* execution = std::get_if<std::shared_ptr<Execution>>(&item)) {
            RunList(**execution);
            for (std::shared_ptr<Tracked> const& use : (*execution)->mUses)
                --use->mGpuUses;
        } else if (auto* signal = std::get_if<SignalItem>(&item)) {
            signal->mFence->Set(signal->mValue);
        } else if (auto* wait = std::get_if<WaitItem>(&item)) {
            // The test runs with the fence's mutex held and takes the queue's, so code holding the
            // queue's mutex must not lock a fence. It is polled, as the destructor does not wake
            // the fence.
            bool const reached = wait->mFence->WaitFor(wait->mValue, [this] {
                std::lock_guard<std::mutex> lock(mMutex);
                return mStopping;
            });
            if (!reached)
                Report("a command queue was released while it waited for a fence value that was never reached");
        }
        // Drops the item's references before the queue reports itself idle.
        item = {};
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mBusy = false;
        }
        mChanged.notify_all();
    }
}

HRESULT CreateCommandQueue(ID3D12Device* inDevice, D3D12_COMMAND_QUEUE_DESC const* inDesc, REFIID riid, void** outQueue)
{
    if (outQueue)
        *outQueue = nullptr;
    if (!inDesc || inDesc->NodeMask > 1 || inDesc->Flags & ~D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT ||
        (inDesc->Type != D3D12_COMMAND_LIST_TYPE_DIRECT && inDesc->Type != D3D12_COMMAND_LIST_TYPE_COMPUTE &&
         inDesc->Type != D3D12_COMMAND_LIST_TYPE_COPY) ||
        (inDesc->Priority != D3D12_COMMAND_QUEUE_PRIORITY_NORMAL &&
         inDesc->Priority != D3D12_COMMAND_QUEUE_PRIORITY_HIGH))
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("CreateCommandQueue"))
        return injected;
    if (!Vulkan::Get())
        return E_FAIL;
    // With no place for the result, valid arguments give S_FALSE and nothing is created.
    if (!outQueue)
        return S_FALSE;
    return HandOut(new CommandQueue(inDevice, *inDesc), riid, outQueue);
}

HRESULT CreateFence(ID3D12Device* inDevice, UINT64 inValue, D3D12_FENCE_FLAGS inFlags, REFIID riid, void** outFence)
{
    if (outFence)
        *outFence = nullptr;
    if (inFlags != D3D12_FENCE_FLAG_NONE)
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("CreateFence"))
        return injected;
    if (!outFence)
        return S_FALSE;
    return HandOut(new Fence(inDevice, inValue), riid, outFence);
}

} // namespace KorrinD3D12

void KorrinD3D12WaitForIdle(void)
{
    using namespace KorrinD3D12;
    Registry& registry = GetRegistry();
    // Held throughout, so each queue outlives its wait; creating or destroying queues and fences
    // blocks meanwhile. Work pushed to a queue already visited is not waited for.
    std::lock_guard<std::mutex> lock(registry.mMutex);
    for (CommandQueue* queue : registry.mQueues)
        queue->WaitForIdle();
}
