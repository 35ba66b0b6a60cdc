/*
 * Checks when timing entries are delivered: in full batches while they are added, and the
 * remainder with a final flush when the aggregator is destroyed. The first tests use an aggregator
 * directly; the later ones go through ScopedQueuePerformanceCapture, which registers one with the
 * device's queue. Since the last deliveries happen in a destructor, each test declares its record
 * outside an inner scope and reads it after that scope has closed.
 */
#include "support/FakeDevice.h"

#include <Korrin/PerformanceAggregator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

// What the callbacks saw, in order: the size of each delivered batch, then -1 for the flush.
struct Deliveries {
    std::vector<int> mEvents;
    // The callbacks returned here and by Flushed hold a pointer to this object, so it must outlive
    // the aggregator that calls them.
    PerformanceAggregator::DataReadyCallback DataReady()
    {
        return [this](PerformanceAggregator::Batch const& inBatch) {
            mEvents.push_back(static_cast<int>(inBatch.size()));
        };
    }
    PerformanceAggregator::FlushedCallback Flushed()
    {
        return [this] { mEvents.push_back(-1); };
    }
};

// Entries carry a pointer to the name, not a copy, so the string has to outlive every aggregator
// in these tests.
std::string const kKernelName = "TestKernel";

TEST(PerformanceAggregator, DeliversFullBatchesThenTheRestAndTheFlush)
{
    struct Case {
        unsigned long long mCapacity;
        int mEntries;
        std::vector<int> mWhileAdding, mAtTheEnd;
    };
    // With capacity 3 and 7 entries, two batches of 3 go out during the adds, then 1 and the flush
    // at destruction. An exact fit leaves no empty batch at the end, capacity 0 delivers each
    // entry alone, and with no entries only the flush is seen.
    Case const cases[] = {
        {3, 7, {3, 3}, {3, 3, 1, -1}},
        {3, 3, {3}, {3, -1}},
        {0, 2, {1, 1}, {1, 1, -1}},
        {5, 0, {}, {-1}},
    };
    for (Case const& testCase : cases) {
        Deliveries seen;
        {
            PerformanceAggregator aggregator(seen.DataReady(), testCase.mCapacity, seen.Flushed());
            for (int i = 0; i < testCase.mEntries; ++i)
                aggregator.AddEntry({&kKernelName, static_cast<float>(i)});
            EXPECT_EQ(seen.mEvents, testCase.mWhileAdding) << "capacity " << testCase.mCapacity;
        }
        EXPECT_EQ(seen.mEvents, testCase.mAtTheEnd) << "capacity " << testCase.mCapacity;
    }
}

TEST(PerformanceAggregator, BatchHoldsTheEntriesInOrder)
{
    std::vector<float> times;
    {
        // Capacity 2 splits the three times into a full batch and a rest of one, so the order is
        // checked across batches. The flush callback is left empty.
        PerformanceAggregator aggregator(
            [&](PerformanceAggregator::Batch const& inBatch) {
                for (auto const& entry : inBatch) {
                    EXPECT_EQ(entry.first, &kKernelName);
                    times.push_back(entry.second);
                }
            },
            2, {});
        for (float time : {1.5f, 2.5f, 3.5f})
            aggregator.AddEntry({&kKernelName, time});
    }
    EXPECT_EQ(times, (std::vector<float>{1.5f, 2.5f, 3.5f}));
}

// A queue that keeps its aggregators as the timing queues do.
class TimingQueue : public FakeQueue {
public:
    i32 AddPerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override
    {
        mAggregators.push_back(inAggregator);
        return kResult_Success;
    }
    void RemovePerformanceAggregator(boost::shared_ptr<PerformanceAggregator> const& inAggregator) override
    {
        // An aggregator that is no longer registered is ignored but still counted, since a copied
        // capture removes the same one twice.
        auto const found = std::find(mAggregators.begin(), mAggregators.end(), inAggregator);
        if (found != mAggregators.end())
            mAggregators.erase(found);
        ++mRemovals;
    }
    std::vector<boost::shared_ptr<PerformanceAggregator>> mAggregators;
    int mRemovals = 0;
};

// Copies share one aggregator, and each destructor asks the queue to remove it, hence two
// removals. The single entry stays below the capacity of 2, so it is delivered only when the outer
// capture lets go of the aggregator: a batch of 1, then the flush.
TEST(ScopedQueuePerformanceCapture, RegistersForItsLifetimeAndTheFirstCopyEndsIt)
{
    auto device = MakeFakeDevice(0, 0);
    auto queue = boost::make_shared<TimingQueue>();
    device->mDefaultCommandQueue = queue;
    Deliveries seen;
    {
        ScopedQueuePerformanceCapture capture(device, seen.DataReady(), 2, seen.Flushed());
        ASSERT_EQ(queue->mAggregators.size(), 1u);
        queue->mAggregators[0]->AddEntry({&kKernelName, 1.0f});
        {
            ScopedQueuePerformanceCapture copy(capture);
            EXPECT_EQ(queue->mAggregators.size(), 1u) << "a copy registers nothing";
        }
        EXPECT_TRUE(queue->mAggregators.empty()) << "the first copy destroyed ends the capture";
        EXPECT_TRUE(seen.mEvents.empty()) << "the aggregator lives while a copy holds it";
    }
    EXPECT_EQ(queue->mRemovals, 2);
    EXPECT_EQ(seen.mEvents, (std::vector<int>{1, -1}));
}

// With a device but no usable queue the aggregator is still made and flushed at the end of the
// scope; only a null device yields nothing.
TEST(ScopedQueuePerformanceCapture, DeviceWithoutQueueOrPointer)
{
    Deliveries seen;
    {
        ScopedQueuePerformanceCapture capture(DevicePtr(), seen.DataReady(), 2, seen.Flushed());
    }
    EXPECT_TRUE(seen.mEvents.empty()) << "an empty device pointer captures nothing, not even the flush";

    auto device = MakeFakeDevice(0, 0);
    {
        ScopedQueuePerformanceCapture capture(device, seen.DataReady(), 2, seen.Flushed());
    }
    EXPECT_EQ(seen.mEvents, (std::vector<int>{-1})) << "a device without a queue";

    // Forgets the previous case's flush, so that each case is judged alone.
    seen.mEvents.clear();
    device->mDefaultCommandQueue = boost::make_shared<TimingQueue>();
    {
        ScopedQueuePerformanceCapture capture(device, seen.DataReady(), 2, seen.Flushed());
        device->mDefaultCommandQueue.reset(); // as a shutdown leaves it
    }
    EXPECT_EQ(seen.mEvents, (std::vector<int>{-1})) << "a device shut down under the capture";

    seen.mEvents.clear();
    // A plain FakeQueue answers kResult_NotImplemented when given an aggregator.
    device->mDefaultCommandQueue = boost::make_shared<FakeQueue>();
    {
        ScopedQueuePerformanceCapture capture(device, seen.DataReady(), 2, seen.Flushed());
    }
    EXPECT_EQ(seen.mEvents, (std::vector<int>{-1})) << "a queue that refuses aggregators";
}

} // namespace
} // namespace KR::Testing
