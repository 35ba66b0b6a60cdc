#include "Block.h"
#include "Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

namespace KorrinCuda {
namespace {

#ifdef KORRIN_CUDA_TSAN
// Under the thread sanitizer every work item of a running block is a fiber of its own to the sanitizer, with
// state of a size that makes one block per core more than a test machine's memory.
constexpr unsigned kMaxBlockThreads = 2;
#else
constexpr unsigned kMaxBlockThreads = ~0u;
#endif

// The threads that run blocks, one per core, shared by all launches.
class BlockPool {
public:
    static BlockPool& Get()
    {
        static auto* sPool = new BlockPool; // never destroyed: queued launches may outlive static destruction
        return *sPool;
    }

    // The threads running: those of one per core that the system started, the missing ones tried anew.
    size_t Size()
    {
        std::lock_guard lock(mMutex);
        try {
            for (; mStarted < mWanted; ++mStarted)
                StartThread([this] { Run(); }).detach();
        } catch (std::bad_alloc const&) {
        }
        return mStarted;
    }

    // A job that there is no memory to queue runs on the caller's thread.
    template <class Job>
    void Post(Job&& inJob)
    {
        {
            std::lock_guard lock(mMutex);
            try {
                mJobs.emplace_back(inJob);
                mWake.notify_one();
                return;
            } catch (std::bad_alloc const&) {
            }
        }
        inJob();
    }

private:
    BlockPool() : mWanted{std::clamp(std::thread::hardware_concurrency(), 1u, kMaxBlockThreads)} {}

    void Run()
    {
        for (;;) {
            std::unique_lock lock(mMutex);
            mWake.wait(lock, [this] { return !mJobs.empty(); });
            std::function<void()> job = std::move(mJobs.front());
            mJobs.pop_front();
            lock.unlock();
            job();
        }
    }

    size_t const mWanted;
    std::mutex mMutex; // guards the jobs and the count of threads started
    size_t mStarted = 0;
    std::condition_variable mWake;
    std::deque<std::function<void()>> mJobs;
};

} // namespace

size_t BlockThreads() { return BlockPool::Get().Size(); }

CUresult RunGrid(LaunchPlan const& inPlan)
{
    size_t const blocks = size_t(inPlan.mGrid.x) * inPlan.mGrid.y * inPlan.mGrid.z;
    size_t const workers = std::min(blocks, BlockPool::Get().Size());
    if (workers == 0) {
        Driver::Get().SetLastFault("no thread to run the blocks of " + inPlan.mKernel);
        return CUDA_ERROR_OUT_OF_MEMORY;
    }
    std::atomic<size_t> next{0};
    std::mutex mutex; // guards the fault and the count of running workers
    std::condition_variable finished;
    size_t running = workers;
    BlockState fault;
    for (size_t w = 0; w < workers; ++w)
        BlockPool::Get().Post([&] {
            for (size_t b; (b = next++) < blocks;) {
                KorrinCudaDim3 index{unsigned(b % inPlan.mGrid.x), unsigned(b / inPlan.mGrid.x % inPlan.mGrid.y),
                                     unsigned(b / inPlan.mGrid.x / inPlan.mGrid.y)};
                BlockState state;
                try {
                    RunBlock(inPlan, index, state);
                } catch (std::bad_alloc const&) { // no memory for the block's shared memory or fiber stacks
                    state.Fault(CUDA_ERROR_LAUNCH_OUT_OF_RESOURCES, "no memory to run a block of " + inPlan.mKernel);
                }
                if (state.mFault != CUDA_SUCCESS) {
                    std::lock_guard lock(mutex);
                    fault.Fault(state.mFault, state.mFaultText);
                    next = blocks; // the launch has failed: start no further block
                }
            }
            std::lock_guard lock(mutex);
            if (--running == 0)
                finished.notify_all();
        });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return running == 0; });
    if (fault.mFault != CUDA_SUCCESS)
        Driver::Get().SetLastFault(fault.mFaultText);
    return fault.mFault;
}

} // namespace KorrinCuda
