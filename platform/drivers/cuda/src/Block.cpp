#include "Block.h"

#include "Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <boost/context/fiber.hpp>
#include <boost/context/fixedsize_stack.hpp>
#include <numeric>
#include <random>

#ifdef KORRIN_CUDA_TSAN
#include <sanitizer/tsan_interface.h>
// The sanitizer's own hook at every function's exit.
extern "C" void __tsan_func_exit();
#endif
#ifdef KORRIN_CUDA_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace KorrinCuda {
namespace {

constexpr size_t kFiberStackBytes = 256 * 1024;
constexpr size_t kMaxSpareStacks = 1024; // the most work items of a block
#ifdef KORRIN_CUDA_ASAN
constexpr bool kReuseStacks = false;
#else
constexpr bool kReuseStacks = true;
#endif

enum class ItemState { Running, AtBarrier, Done };

struct AbortKernel {};

struct Item {
    KorrinCudaWorkItem mIds{};
    ItemState mState = ItemState::Running;
    boost::context::fiber mFiber; // the work item, while it is suspended
    boost::context::fiber mSink;  // the scheduler, while the work item runs
    void* mSanitizerFiber = nullptr;
    void* mSanitizerScheduler = nullptr;
    void const* mStackBottom = nullptr; // the work item's stack, and the scheduler's while the item runs
    size_t mStackSize = 0;
    void const* mSchedulerBottom = nullptr;
    size_t mSchedulerSize = 0;
};

// The stacks of the work items that ended on this thread, for the next block's work items: making them anew
// for every block costs a launch much of its time, and under the thread sanitizer much memory. Under the
// address sanitizer every fiber gets a fresh stack, so that nothing a work item left poisoned reaches the next.
thread_local std::vector<boost::context::stack_context> sSpareStacks;

// The fiber's stack, recorded for the address sanitizer.
struct RecordingStack {
    Item* mItem;
    boost::context::fixedsize_stack mStack{kFiberStackBytes};

    boost::context::stack_context allocate()
    {
        boost::context::stack_context context;
        if (kReuseStacks && !sSpareStacks.empty()) {
            context = sSpareStacks.back();
            sSpareStacks.pop_back();
        } else {
            context = mStack.allocate();
        }
        mItem->mStackBottom = static_cast<char const*>(context.sp) - context.size;
        mItem->mStackSize = context.size;
        return context;
    }
    void deallocate(boost::context::stack_context& ioContext) noexcept
    {
        if (kReuseStacks && sSpareStacks.size() < kMaxSpareStacks) {
            try {
                sSpareStacks.push_back(ioContext);
                return;
            } catch (...) {
            }
        }
        mStack.deallocate(ioContext);
    }
};

#ifdef KORRIN_CUDA_TSAN
// The thread sanitizer's fibers of this thread, one per work item of the largest block it ran, kept for the
// next blocks: the sanitizer's state of a fiber is large, and a fiber made and destroyed per work item and
// block left gigabytes behind. A work item's entry never returns, so each use leaves its frames on the
// sanitizer's fiber: a fiber is made anew after kSanitizerFiberUses uses, well before its stack is full.
constexpr unsigned kSanitizerFiberUses = 1024;

struct SanitizerFiberSlot {
    void* mFiber = nullptr;
    unsigned mUses = 0;
};

thread_local std::vector<SanitizerFiberSlot> sSanitizerFibers;

void* SanitizerFiber(size_t inItem)
{
    if (sSanitizerFibers.size() <= inItem)
        sSanitizerFibers.resize(inItem + 1);
    SanitizerFiberSlot& slot = sSanitizerFibers[inItem];
    if (slot.mFiber != nullptr && slot.mUses == kSanitizerFiberUses) {
        __tsan_destroy_fiber(slot.mFiber);
        slot = {};
    }
    if (slot.mFiber == nullptr)
        slot.mFiber = __tsan_create_fiber(0);
    ++slot.mUses;
    return slot.mFiber;
}
#endif

// The address sanitizer follows the stack switches only when told of them: before each switch the
// stack switched to, after it the stack switched from. A null fake stack marks a fiber that ends.
void StartSwitch([[maybe_unused]] void** ioFakeStack, [[maybe_unused]] void const* inBottom,
                 [[maybe_unused]] size_t inSize)
{
#ifdef KORRIN_CUDA_ASAN
    __sanitizer_start_switch_fiber(ioFakeStack, inBottom, inSize);
#endif
}

void FinishSwitch([[maybe_unused]] void* inFakeStack, [[maybe_unused]] void const** outBottom,
                  [[maybe_unused]] size_t* outSize)
{
#ifdef KORRIN_CUDA_ASAN
    __sanitizer_finish_switch_fiber(inFakeStack, outBottom, outSize);
#endif
}

thread_local BlockState* sBlock = nullptr;
thread_local Item* sItem = nullptr;

// Thread sanitizer follows the stack switches only when told of them.
void SwitchingTo([[maybe_unused]] void* inFiber)
{
#ifdef KORRIN_CUDA_TSAN
    __tsan_switch_to_fiber(inFiber, 0);
#endif
}

// A work item that ended came back without telling the thread sanitizer, so that its frames left its own
// fiber: the sanitizer switches here, and the frame of the resume that returned on the work item's fiber
// leaves the scheduler's. Inlined, so that no frame of its own enters the count.
__attribute__((always_inline)) inline void EndedItemReturned([[maybe_unused]] Item& ioItem)
{
#ifdef KORRIN_CUDA_TSAN
    SwitchingTo(ioItem.mSanitizerScheduler);
    __tsan_func_exit();
#endif
}

void Resume(Item& ioItem)
{
    sItem = &ioItem;
#ifdef KORRIN_CUDA_TSAN
    ioItem.mSanitizerScheduler = __tsan_get_current_fiber();
#endif
    SwitchingTo(ioItem.mSanitizerFiber);
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, ioItem.mStackBottom, ioItem.mStackSize);
    ioItem.mFiber = std::move(ioItem.mFiber).resume();
    if (ioItem.mState == ItemState::Done)
        EndedItemReturned(ioItem);
    FinishSwitch(fakeStack, nullptr, nullptr);
    sItem = nullptr;
}

void SyncThreads()
{
    Item* self = sItem;
    self->mState = ItemState::AtBarrier;
    SwitchingTo(self->mSanitizerScheduler);
    void* fakeStack = nullptr;
    StartSwitch(&fakeStack, self->mSchedulerBottom, self->mSchedulerSize);
    self->mSink = std::move(self->mSink).resume();
    FinishSwitch(fakeStack, &self->mSchedulerBottom, &self->mSchedulerSize);
    if (sBlock->mAbort)
        throw AbortKernel{};
}

KorrinCudaWorkItem const* CurrentWorkItem() { return &sItem->mIds; }

void* DynamicShared() { return sBlock->mDynamic.empty() ? nullptr : sBlock->mDynamic.data(); }

void* StaticShared(char const* inName, size_t inBytes)
{
    auto [entry, added] = sBlock->mStatic.try_emplace(inName);
    size_t chunks = (inBytes + sizeof(ParameterChunk) - 1) / sizeof(ParameterChunk);
    if (added)
        entry->second.assign(std::max<size_t>(chunks, 1), ParameterChunk{});
    else if (entry->second.size() < chunks)
        sBlock->Fault(CUDA_ERROR_LAUNCH_FAILED, std::string("shared array ") + inName + " asked with two sizes");
    return entry->second.data();
}

void* Global(char const* inName)
{
    void* address = sBlock->mPlan->mImage->Variable(inName);
    if (address == nullptr)
        sBlock->Fault(CUDA_ERROR_LAUNCH_FAILED, std::string("the module has no variable ") + inName);
    return address;
}

KorrinCudaFloat4 Fetch(char const* inName, float inX, float inY, float inZ)
{
    return FetchTexture(inName, inX, inY, inZ);
}

std::string Triple(KorrinCudaDim3 inValue)
{
    return "(" + std::to_string(inValue.x) + "," + std::to_string(inValue.y) + "," + std::to_string(inValue.z) + ")";
}

// The access that leaves its buffer's allocation is never made: the work item ends here.
void CheckAccess(void const* inBuffer, long long inFirstByte, size_t inBytes, int inWrite)
{
    LaunchPlan const& plan = *sBlock->mPlan;
    if (!plan.mChecked)
        return;
    for (BufferArgument const& buffer : plan.mBuffers)
        if (buffer.mAddress == reinterpret_cast<uintptr_t>(inBuffer) && Holds(buffer, inFirstByte, inBytes))
            return;
    std::string fault = AccessFault(plan.mBuffers, inBuffer, inFirstByte, inBytes);
    if (fault.empty())
        return;
    sBlock->Fault(CUDA_ERROR_ILLEGAL_ADDRESS,
                  std::string("invalid ") + (inWrite != 0 ? "write" : "read") + " of " + std::to_string(inBytes) +
                      (inBytes == 1 ? " byte" : " bytes") + " in kernel " + plan.mKernel + " block " +
                      Triple(sItem->mIds.blockIdx) + " thread " + Triple(sItem->mIds.threadIdx) + ": " + fault);
    throw AbortKernel{};
}

std::string Where(LaunchPlan const& inPlan, KorrinCudaDim3 inBlock)
{
    return "kernel " + inPlan.mKernel + " block " + Triple(inBlock);
}

std::vector<Item> MakeItems(LaunchPlan const& inPlan, KorrinCudaDim3 inBlock)
{
    KorrinCudaDim3 const& size = inPlan.mBlock;
    std::vector<Item> items(size_t(size.x) * size.y * size.z);
    for (size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        item.mIds = {{unsigned(i % size.x), unsigned(i / size.x % size.y), unsigned(i / size.x / size.y)},
                     inBlock,
                     size,
                     inPlan.mGrid};
#ifdef KORRIN_CUDA_TSAN
        item.mSanitizerFiber = SanitizerFiber(i);
#endif
        void const* parameters = inPlan.mParameters.data();
        item.mFiber = boost::context::fiber(std::allocator_arg, RecordingStack{&item},
                                            [&item, &inPlan, parameters](boost::context::fiber&& inSink) {
                                                FinishSwitch(nullptr, &item.mSchedulerBottom, &item.mSchedulerSize);
                                                item.mSink = std::move(inSink);
                                                try {
                                                    inPlan.mEntry(parameters);
                                                } catch (AbortKernel const&) {
                                                } catch (...) {
                                                    sBlock->Fault(CUDA_ERROR_LAUNCH_FAILED, "a work item threw");
                                                }
                                                item.mState = ItemState::Done;
                                                StartSwitch(nullptr, item.mSchedulerBottom, item.mSchedulerSize);
                                                return std::move(item.mSink);
                                            });
    }
    return items;
}

// The order of the work items in each round: by thread index, reversed, or shuffled anew every round from
// the seed and the block's index, so that a block runs alike on whichever thread and in whichever launch.
class RoundOrder {
public:
    RoundOrder(ItemOrder const& inOrder, KorrinCudaDim3 inBlock, size_t inItems) : mKind(inOrder.mKind), mItems(inItems)
    {
        std::seed_seq seeds{unsigned(inOrder.mSeed), unsigned(inOrder.mSeed >> 32), inBlock.x, inBlock.y, inBlock.z};
        mRandom.seed(seeds);
        std::iota(mItems.begin(), mItems.end(), size_t{0});
        if (mKind == ItemOrder::Kind::Reverse)
            std::reverse(mItems.begin(), mItems.end());
    }

    std::vector<size_t> const& Next()
    {
        if (mKind == ItemOrder::Kind::Shuffle)
            std::shuffle(mItems.begin(), mItems.end(), mRandom);
        return mItems;
    }

private:
    ItemOrder::Kind const mKind;
    std::vector<size_t> mItems;
    std::mt19937_64 mRandom;
};

// Runs every work item to its next barrier or its end, round after round; a round that ends with some
// work items done and others at a barrier is a barrier mismatch.
void RunItems(std::vector<Item>& ioItems, BlockState& ioBlock, RoundOrder& ioOrder, std::string const& inWhere)
{
    for (;;) {
        size_t done = 0, waiting = 0;
        for (size_t index : ioOrder.Next()) {
            Item& item = ioItems[index];
            if (item.mState == ItemState::Running)
                Resume(item);
            (item.mState == ItemState::Done ? done : waiting) += 1;
        }
        if (waiting == 0 || ioBlock.mAbort)
            break;
        if (done > 0 || ioBlock.mFault != CUDA_SUCCESS) {
            if (done > 0)
                ioBlock.Fault(CUDA_ERROR_LAUNCH_FAILED, "barrier mismatch in " + inWhere + ": " + std::to_string(done) +
                                                            " work items returned while " + std::to_string(waiting) +
                                                            " wait at a barrier");
            ioBlock.mAbort = true;
        }
        for (Item& item : ioItems)
            if (item.mState == ItemState::AtBarrier)
                item.mState = ItemState::Running;
    }
}

} // namespace

void RunBlock(LaunchPlan const& inPlan, KorrinCudaDim3 inBlock, BlockState& outState)
{
    outState.mPlan = &inPlan;
    outState.mDynamic.assign((inPlan.mShared + sizeof(ParameterChunk) - 1) / sizeof(ParameterChunk), ParameterChunk{});
    sBlock = &outState;
    std::vector<Item> items = MakeItems(inPlan, inBlock);
    RoundOrder order(inPlan.mOrder, inBlock, items.size());
    RunItems(items, outState, order, Where(inPlan, inBlock));
    sBlock = nullptr;
    if (outState.mFault != CUDA_SUCCESS && outState.mFaultText.find(" in kernel ") == std::string::npos)
        outState.mFaultText += " (" + Where(inPlan, inBlock) + ")";
}

void BlockState::Fault(CUresult inCode, std::string inText)
{
    if (mFault == CUDA_SUCCESS) {
        mFault = inCode;
        mFaultText = std::move(inText);
    }
}

BlockState& CurrentBlock() { return *sBlock; }

KorrinCudaRuntime const& Runtime()
{
    static KorrinCudaRuntime const sRuntime{KORRIN_CUDA_CPU_ABI_VERSION,
                                            CurrentWorkItem,
                                            SyncThreads,
                                            DynamicShared,
                                            StaticShared,
                                            Fetch,
                                            Global,
                                            CheckAccess};
    return sRuntime;
}

} // namespace KorrinCuda
