// Launches on the OpenCL queue: sizes, arguments, events, and the timings delivered to aggregators.

#include "opencl/QueueTestSupport.h"

#include <Korrin/PerformanceAggregator.h>

#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace KR::Testing {
namespace {

// The probe adds this to every element's index, so results start at 1000 and cannot be mistaken
// for the 0xEE fill, which reads as a negative int.
constexpr int kBase = 1000;

// Sets the probe's arguments (out, base, 1 KiB of local memory) and launches it.
i32 LaunchProbe(QueueTestDevice& inDevice, Buffer& inOut, i32 inGroupsX, i32 inGroupsY, i32 inLocalX, i32 inLocalY,
                EventPtr* outEvent)
{
    KernelObject* const kernel = &ProbeKernel().mObject;
    ComputeCommandPtr const command = inDevice.Queue().GetComputeCommand(kernel, 0);
    int const base = kBase;
    // SetArgument takes no index: the position follows from the order of the calls, so these must
    // keep the kernel's parameter order of out, base, scratch.
    EXPECT_EQ(command->SetArgument(&inOut.mMem, sizeof(cl_mem), 8), kResult_Success);
    EXPECT_EQ(command->SetArgument(&base, sizeof(base), 4), kResult_Success);
    // The probe needs one int of local memory for each item of a group. 1024 bytes hold 256 ints,
    // enough for the 16 x 8 groups (128 ints) and for the whole 10 x 10 range if the runtime makes
    // it one group.
    EXPECT_EQ(command->SetSharedSize(1024), kResult_Success);
    EXPECT_EQ(command->CommitArguments(), kResult_Success);
    return inDevice.Queue().LaunchKernel(kernel, inGroupsX, inGroupsY, inLocalX, inLocalY, outEvent);
}

// Collects the entries of an aggregator that the test and the queue share, until its last owner lets go.
struct Collected {
    // Guards mEntries and mFlushed, which the aggregator's callbacks may write from another
    // thread.
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::vector<PerformanceAggregator::Entry> mEntries;
    bool mFlushed = false;

    boost::shared_ptr<PerformanceAggregator> MakeAggregator()
    {
        // Both callbacks capture this, so the struct has to outlive the aggregator. Tests ensure
        // that by dropping their own pointer and then waiting in WaitFlushed.
        return boost::make_shared<PerformanceAggregator>(
            [this](PerformanceAggregator::Batch const& inBatch) {
                std::lock_guard<std::mutex> const lock(mMutex);
                mEntries.insert(mEntries.end(), inBatch.begin(), inBatch.end());
            },
            0,
            [this] {
                std::lock_guard<std::mutex> const lock(mMutex);
                mFlushed = true;
                // Notifying under the lock keeps the waiter from returning, and the struct from
                // going out of scope, before notify_all is done.
                mCondition.notify_all();
            });
    }
    bool WaitFlushed()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate covers a flush that came before the wait began, as well as spurious
        // wakeups. A flush that never comes gives false after ten seconds instead of a hang.
        return mCondition.wait_for(lock, std::chrono::seconds(10), [this] { return mFlushed; });
    }
};

// Launch sizes are given in groups, while the kernel sees work items: 4 x 3 groups of 16 x 8 must
// show up as a global size of 64 x 24.
struct LaunchCase {
    i32 mGroupsX, mGroupsY, mLocalX, mLocalY;
    int mGlobalX, mGlobalY;
    int mLocalSeenX, mLocalSeenY; // 0: the runtime's choice
};

TEST(OpenCLQueueLaunch, EnqueuesGroupsTimesLocalSizeAndLeavesOneByOneToTheRuntime)
{
    auto const device = MakeQueueTestDevice();
    // The 1 x 1 case leaves the local size open, so its global size is just the 10 x 10 groups and
    // its expected local size stays 0, unchecked.
    LaunchCase const cases[] = {
        {4, 3, 16, 8, 64, 24, 16, 8}, {10, 10, 1, 1, 10, 10, 0, 0}, {3, 1, 64, 1, 192, 1, 64, 1}};
    for (LaunchCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mGroupsX << " x " << c.mGroupsY << " groups of " << c.mLocalX);
        // Four header ints come before one int per work item: 64 x 24 items need 1540 ints.
        Buffer out(sizeof(int) * (4 + c.mGlobalX * c.mGlobalY));
        out.Write(std::vector<std::uint8_t>(out.mBytes, 0xEE));
        EventPtr event;
        ASSERT_EQ(LaunchProbe(*device, out, c.mGroupsX, c.mGroupsY, c.mLocalX, c.mLocalY, &event), kResult_Success);
        ASSERT_TRUE(event);
        // ReadAs goes through the runtime's queue, not the device's, so nothing orders the read
        // after the launch except this wait.
        event->Wait();
        EXPECT_TRUE(event->IsComplete());
        std::vector<int> const values = out.ReadAs<int>();
        EXPECT_EQ(values[0], c.mGlobalX);
        EXPECT_EQ(values[1], c.mGlobalY);
        if (c.mLocalSeenX != 0) {
            EXPECT_EQ(values[2], c.mLocalSeenX);
            EXPECT_EQ(values[3], c.mLocalSeenY);
        }
        // Elements are in row-major order: with a width of 64, i = 65 is the item at x = 1, y = 1
        // and must hold 1065. ASSERT stops at the first wrong element rather than reporting
        // hundreds.
        for (int i = 0; i < c.mGlobalX * c.mGlobalY; ++i)
            ASSERT_EQ(values[4 + i], kBase + i) << "element " << i;
    }
}

TEST(OpenCLQueueLaunch, ReportsEnqueueFailuresAndKeepsCountingArguments)
{
    auto const device = MakeQueueTestDevice();
    Buffer out(sizeof(int) * 68);
    // A group larger than the device allows cannot be enqueued; no event is handed out.
    EventPtr event;
    // The arguments are set correctly here too, so the failure comes from the launch alone, with
    // 65536 items in one group.
    EXPECT_EQ(LaunchProbe(*device, out, 1, 1, 1 << 16, 1, &event), kResult_Failure);
    EXPECT_FALSE(event);

    // A rejected argument still takes its index: the next one lands on index 1.
    KernelObject* const kernel = &ProbeKernel().mObject;
    ComputeCommandPtr const command = device->Queue().GetComputeCommand(kernel, 0);
    char wrongSize[3] = {};
    // Three bytes do not match the size of a cl_mem, so OpenCL refuses them for the kernel's first
    // parameter.
    EXPECT_EQ(command->SetArgument(wrongSize, sizeof(wrongSize), 0), kResult_Failure);
    int const base = 5;
    // Success proves the index moved on: a 4-byte int fits base at index 1, but would be refused
    // at index 0, where an 8-byte cl_mem is expected.
    EXPECT_EQ(command->SetArgument(&base, sizeof(base), 0), kResult_Success);
    EXPECT_EQ(command->SetBuffer(out.mMem, 0), kResult_NotImplemented);
    EXPECT_EQ(command->SetSharedResource({}), kResult_NotImplemented);
}

TEST(OpenCLQueueLaunch, DeliversTimingsToTheAggregatorsRegisteredAtEnqueue)
{
    auto const device = MakeQueueTestDevice();
    Buffer out(sizeof(int) * (4 + 64 * 8));
    Collected first;
    Collected second;
    auto firstAggregator = first.MakeAggregator();
    auto secondAggregator = second.MakeAggregator();
    OpenCLCommandQueue& queue = device->Queue();
    EXPECT_EQ(queue.AddPerformanceAggregator(firstAggregator), kResult_Success);
    queue.AddPerformanceAggregator(secondAggregator);
    // Registrations are not merged, so the list is now first, second, second. The first launch
    // reports to all three; after the removals below, the second launch reports to one copy of the
    // second and the third launch to none. That makes 1 entry for the first and 2 + 1 = 3 for the
    // second.
    queue.AddPerformanceAggregator(secondAggregator);
    ASSERT_EQ(LaunchProbe(*device, out, 4, 1, 16, 8, nullptr), kResult_Success);

    // Removing one copy of the second, then the first: the launch above still reports to both, as registered.
    queue.RemovePerformanceAggregator(secondAggregator);
    queue.RemovePerformanceAggregator(firstAggregator);
    queue.RemovePerformanceAggregator(firstAggregator); // no longer there: nothing changes
    ASSERT_EQ(LaunchProbe(*device, out, 4, 1, 16, 8, nullptr), kResult_Success);
    queue.RemovePerformanceAggregator(secondAggregator);
    ASSERT_EQ(LaunchProbe(*device, out, 4, 1, 16, 8, nullptr), kResult_Success);
    // This waits for the commands, not for the callbacks that deliver their timings, hence the
    // WaitFlushed calls below.
    CL().clFinish(device->Working());

    // The test lets go first; the pending callbacks keep the aggregators alive until they have reported.
    firstAggregator.reset();
    secondAggregator.reset();
    // The flush follows the last entry, so once both waits succeed the entries can be read without
    // the lock.
    ASSERT_TRUE(first.WaitFlushed());
    ASSERT_TRUE(second.WaitFlushed());
    ASSERT_EQ(first.mEntries.size(), 1u);
    EXPECT_EQ(*first.mEntries[0].first, ProbeKernel().mObject.mName);
    EXPECT_GE(first.mEntries[0].second, 0.0f);
    EXPECT_EQ(second.mEntries.size(), 3u) << "twice for the first launch, once for the second";
}

// The module's kernels go with its unload while their timings are still on their way, and the entries
// are read only when the last of them is delivered: the names must not be the kernel objects' own.
TEST(OpenCLQueueLaunch, TimingsOutliveTheKernelsTheyName)
{
    // At 30 characters the name does not fit the inline buffer of common std::string
    // implementations. Its text lies on the heap, where a pointer kept past the kernel's end would
    // dangle.
    constexpr char kName[] = "TimedFillKernelWhoseNameIsLong";
    constexpr int kLaunches = 8;
    TestModule const module("TTimed", FillKernelSource(kName, "TimingsOutliveTheKernelsTheyName"));
    auto const device = MakeModuleTestDevice();
    OpenCLRuntime const& runtime = GetOpenCLRuntime();
    device->mDefaultCommandQueue = OpenCLCommandQueue::Create(runtime.mDevice, runtime.mContext, false);
    Buffer out(sizeof(int) * 64);
    std::mutex mutex;
    std::vector<std::string> names;
    std::atomic<bool> flushed{false};
    {
        // The limit is one more than the eight launches, so reaching it cannot hand the entries
        // over while the kernels still exist. The callbacks use mutex, names and flushed by
        // reference, which is why those are declared outside this scope.
        ScopedQueuePerformanceCapture const capture(
            device,
            [&](PerformanceAggregator::Batch const& inBatch) {
                std::lock_guard<std::mutex> const lock(mutex);
                for (PerformanceAggregator::Entry const& entry : inBatch)
                    names.push_back(*entry.first);
            },
            kLaunches + 1, [&] { flushed = true; });
        void* const program = device->Manager().FindModule("TTimed");
        auto* const kernel = static_cast<KernelObject*>(device->Manager().GetKernel(nullptr, program, kName, "TTimed"));
        ASSERT_NE(kernel, nullptr);
        CommandQueue& queue = *device->mDefaultCommandQueue;
        for (int launch = 0; launch < kLaunches; ++launch) {
            ComputeCommandPtr const command = queue.GetComputeCommand(kernel, 0);
            EXPECT_EQ(command->SetArgument(&out.mMem, sizeof(cl_mem), 8), kResult_Success);
            EXPECT_EQ(command->SetArgument(&launch, sizeof(launch), 4), kResult_Success);
            EXPECT_EQ(queue.LaunchKernel(kernel, 64, 1, 1, 1, nullptr), kResult_Success);
        }
        // An event recorded after the last launch completes after all eight, so Terminate does not
        // free a kernel that is still running.
        queue.RecordEvent()->Wait();
        device->Manager().Terminate(); // unloads the module and frees its kernels, as a shutdown does
    }
    // Polls for up to ten seconds, 1000 times 10 ms.
    for (int i = 0; i < 1000 && !flushed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Has to come before names is read without the lock, since until the flush a callback may
    // still be adding to it.
    ASSERT_TRUE(flushed);
    EXPECT_EQ(names, std::vector<std::string>(kLaunches, kName));
}

TEST(OpenCLQueueLaunch, ForceSyncFinishesEveryLaunchAndProfilingOffTimesZero)
{
    GetOpenCLRuntime(); // made before the flags change, as every other queue of the program
    auto& database = qelcore::debug::DebugDatabase::Instance();
    database.SetEntry("KR.ForceSync", "true");
    database.SetEntry("KR.EnableOpenCLQueueProfiling", "false");
    auto const device = MakeQueueTestDevice();
    // The queue read both flags when it was made. Removing them at once keeps them from later
    // tests, even if an assertion below ends this one early.
    database.RemoveEntry("KR.ForceSync");
    database.RemoveEntry("KR.EnableOpenCLQueueProfiling");

    Buffer out(sizeof(int) * 2);
    Collected collected;
    auto aggregator = collected.MakeAggregator();
    device->Queue().AddPerformanceAggregator(aggregator);
    // The slow kernel matters: a quick one could be complete by chance when the launch returns,
    // and the check on the event would prove nothing.
    KernelObject* const kernel = &SpinKernel().mObject;
    EventPtr before = device->Queue().RecordEvent();
    ComputeCommandPtr const command = device->Queue().GetComputeCommand(kernel, 0);
    cl_uint const rounds = 200000;
    command->SetArgument(&out.mMem, sizeof(cl_mem), 0);
    command->SetArgument(&rounds, sizeof(rounds), 0);
    EventPtr event;
    ASSERT_EQ(device->Queue().LaunchKernel(kernel, 1, 1, 1, 1, &event), kResult_Success);
    EXPECT_TRUE(event->IsComplete()) << "the launch returns after the queue finished";
    EXPECT_EQ(before->GetElapsedTime(event), 0.0f);

    device->Queue().RemovePerformanceAggregator(aggregator);
    // Dropping the test's pointer lets the last owner go, which is what triggers the flush awaited
    // next.
    aggregator.reset();
    ASSERT_TRUE(collected.WaitFlushed());
    ASSERT_EQ(collected.mEntries.size(), 1u);
    // Without profiling the launch still delivers its entry, only with a time of exactly zero.
    EXPECT_EQ(collected.mEntries[0].second, 0.0f);
}

TEST(OpenCLQueueLaunch, ProfiledEventsMeasureFromOneEndToTheNext)
{
    auto const device = MakeQueueTestDevice();
    Buffer out(sizeof(int) * 2);
    KernelObject* const kernel = &SpinKernel().mObject;
    // Elapsed time runs from the end of this event to the end of the later one, so the launch has
    // to lie between the two.
    EventPtr const before = device->Queue().RecordEvent();
    ComputeCommandPtr const command = device->Queue().GetComputeCommand(kernel, 0);
    cl_uint const rounds = 2000000;
    command->SetArgument(&out.mMem, sizeof(cl_mem), 0);
    command->SetArgument(&rounds, sizeof(rounds), 0);
    ASSERT_EQ(device->Queue().LaunchKernel(kernel, 1, 1, 1, 1, nullptr), kResult_Success);
    EventPtr const after = device->Queue().RecordEvent();
    // No Wait comes first: the next check shows that GetElapsedTime itself waited for the later
    // event.
    float const milliseconds = before->GetElapsedTime(after);
    EXPECT_TRUE(after->IsComplete());
    EXPECT_GT(milliseconds, 0.0f);
    // A generous bound that still catches a wrong unit: in nanoseconds, 60 microseconds of work
    // would already exceed it.
    EXPECT_LT(milliseconds, 60000.0f);
    // The product is formed in 64 bits, because wrapping before the division would give another
    // result. 2000000 * 1999999 / 2 is 1999999000000, which the cast reduces to 2839207360, just
    // as the kernel's uint sum wraps.
    EXPECT_EQ(out.ReadAs<cl_uint>()[0], static_cast<cl_uint>(u64{rounds} * (rounds - 1) / 2));
}

} // namespace
} // namespace KR::Testing
