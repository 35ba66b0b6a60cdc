// Deferred releases and purge callbacks.
#include "PoolFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace KR::Testing {
namespace {

using Operation = std::function<void(MemoryManager&)>;

struct PendingCase {
    char const* mName;
    Operation mOperation;
    // Whether the operation moves waiting releases into mFreeBlocks.
    bool mTakesReleases;
};

class PoolPendingReleases : public ::testing::TestWithParam<PendingCase> {};

// Release merely notes the block. It becomes reusable when one of the operations marked true in
// the table runs, so reading mFreeBlocks or the statistics straight after a release misses it.
TEST_P(PoolPendingReleases, EnterThePoolOnlyAtAllocatePurgeAndBytesInUse)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    pool->Release(pool->Allocate(64, nullptr, 0), {});
    GetParam().mOperation(*pool);
    EXPECT_EQ(pool->mFreeBlocks.size(), GetParam().mTakesReleases ? 1u : 0u);
}

// Purge(0) frees nothing but still takes the release in. Allocate asks for 1000 bytes so that the
// 64-byte block isn't handed straight out again and can be counted.
INSTANTIATE_TEST_SUITE_P(
    Operations, PoolPendingReleases,
    ::testing::Values(PendingCase{"Release", [](MemoryManager&) {}, false},
                      PendingCase{"Trim", [](MemoryManager& m) { m.Trim(); }, false},
                      PendingCase{"GetStatistics", [](MemoryManager& m) { StatisticsOf(m); }, false},
                      PendingCase{"GetBytesInUse", [](MemoryManager& m) { m.GetBytesInUse(); }, true},
                      PendingCase{"PurgeNothing", [](MemoryManager& m) { m.Purge(0); }, true},
                      PendingCase{"Allocate", [](MemoryManager& m) { m.Allocate(1000, nullptr, 0); }, true}),
    [](auto const& inInfo) { return std::string(inInfo.param.mName); });

TEST(PoolPendingReleases, ABlockReleasedTwiceIsPooledOnce)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    void* const block = pool->Allocate(64, nullptr, 0);
    void* const other = pool->Allocate(32, nullptr, 0);
    pool->Release(block, {});
    // Both releases are still waiting at this point. Taking them in must count the block once: of
    // 96 bytes, 32 stay in use.
    pool->Release(block, {});
    EXPECT_EQ(pool->GetBytesInUse(), 32u);
    pool->Release(block, {}); // already pooled
    int foreign = 0;
    // An address the pool didn't create is ignored, and so is null, even when it comes with an
    // event.
    pool->Release(&foreign, {});
    pool->Release(nullptr, boost::make_shared<FakeEvent>(false));
    EXPECT_EQ(pool->GetBytesInUse(), 32u);
    EXPECT_EQ(pool->mFreeBlocks.size(), 1u);

    EXPECT_EQ(pool->Allocate(64, nullptr, 0), block);
    // A block pooled twice would be handed out twice, giving two owners the same memory. The
    // second request must get a new block, which brings the bytes in use to 64 + 64 + 32 = 160.
    void* const second = pool->Allocate(64, nullptr, 0);
    EXPECT_NE(second, block);
    EXPECT_EQ(pool->GetBytesInUse(), 160u);
    pool->Release(other, {});
}

TEST(PoolPendingReleases, AFutureEventIsReplacedByItsInnerEvent)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    auto inner = boost::make_shared<FakeEvent>(false);
    pool->Release(pool->Allocate(64, nullptr, 0), boost::make_shared<FutureEvent>(inner));
    pool->GetBytesInUse();
    ASSERT_EQ(pool->mFreeBlocks.size(), 1u);
    // The pool keeps the inner event itself, not the wrapper it was released with.
    EXPECT_EQ(pool->mFreeBlocks.begin()->second.mReleaseEvent, inner);
}

class PoolPurgeCallbacks : public ::testing::Test {
protected:
    // A callback that logs (id, bytes asked) and frees inFrees.
    int Add(u64 inFrees, std::function<void()> inAlso = {})
    {
        // The log id is taken at registration and runs beside the pool's own ids: both start at 1
        // and go up by one, so an id in mCalls also names the callback to the pool.
        return mPool->AddPurgeCallback([this, inFrees, inAlso, logId = mNextId++](u64 inBytes) {
            mCalls.emplace_back(logId, inBytes);
            if (inAlso)
                inAlso();
            return inFrees;
        });
    }

    int mNextId = 1;
    std::vector<std::pair<int, u64>> mCalls; // outlives the pool, whose destruction calls back
    boost::shared_ptr<HeapDeviceMemoryManager> mPool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
};

TEST_F(PoolPurgeCallbacks, RunInIdOrderWithTheRemainderUntilItReachesZero)
{
    Add(10);
    Add(50);
    Add(100);
    FillPool(*mPool, {{64}});
    // The first callback frees 10 of 55 and leaves 45; the second frees 50, which covers that. The
    // third is not called and the pooled block stays. The result is 60, what was freed and not
    // what was asked.
    EXPECT_EQ(mPool->Purge(55), 60u);
    EXPECT_EQ(mCalls, (std::vector<std::pair<int, u64>>{{1, 55}, {2, 45}}));
    EXPECT_EQ(mPool->mFreeBlocks.size(), 1u);

    mCalls.clear();
    // The remainder falls from 200 to 190, 140 and 40, so the 64-byte block has to go as well: 160
    // + 64 = 224.
    EXPECT_EQ(mPool->Purge(200), 224u); // the callbacks' 160, then the pooled block
    EXPECT_EQ(mCalls, (std::vector<std::pair<int, u64>>{{1, 200}, {2, 190}, {3, 140}}));
    EXPECT_TRUE(mPool->mFreeBlocks.empty());

    mCalls.clear();
    EXPECT_EQ(mPool->Purge(0), 0u);
    EXPECT_TRUE(mCalls.empty());
}

TEST_F(PoolPurgeCallbacks, MayRemoveLaterCallbacksWhileTheyRun)
{
    // Callback 2 is removed while the purge is walking the list, so it must be skipped and 3 still
    // reached. Passing false leaves out the farewell call, which would otherwise appear in the
    // log.
    Add(0, [this] { mPool->RemovePurgeCallback(2, false); });
    Add(0);
    Add(0);
    mPool->Purge(10);
    EXPECT_EQ(mCalls, (std::vector<std::pair<int, u64>>{{1, 10}, {3, 10}}));
}

TEST_F(PoolPurgeCallbacks, RemovalCallsOnceWithAllBytesWhenAskedAndIgnoresUnknownIds)
{
    int const id = Add(0);
    mPool->RemovePurgeCallback(id + 1, true);
    EXPECT_TRUE(mCalls.empty());
    // With true the callback runs a last time with all bytes, so its owner can free what it holds.
    // The repeated removal finds an unknown id and calls nothing.
    mPool->RemovePurgeCallback(id, true);
    mPool->RemovePurgeCallback(id, true);
    EXPECT_EQ(mCalls, (std::vector<std::pair<int, u64>>{{1, ~u64{0}}}));
    mPool->Purge(10);
    EXPECT_EQ(mCalls.size(), 1u);
}

TEST_F(PoolPurgeCallbacks, DestructionCallsEveryCallbackWithAllBytes)
{
    Add(0);
    Add(0);
    // Drops the last reference, and the destructor makes the same final call to both callbacks in
    // id order.
    mPool.reset();
    EXPECT_EQ(mCalls, (std::vector<std::pair<int, u64>>{{1, ~u64{0}}, {2, ~u64{0}}}));
}

TEST(PoolUsageReporters, SumInIdOrderAndCountIdsApartFromCallbacks)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    EXPECT_EQ(pool->AddPurgeCallback([](u64) { return u64{0}; }), 1);
    // Gets 1 although a purge callback already has that id: the two kinds are numbered apart, so
    // an id is valid only for the matching remove function.
    EXPECT_EQ(pool->AddUsageReporter([] { return u64{5}; }), 1);
    EXPECT_EQ(pool->AddUsageReporter([] { return u64{7}; }), 2);
    EXPECT_EQ(pool->GetReportedUsage(), 12u);
    pool->RemoveUsageReporter(1);
    // No reporter has this id; the removal is ignored and the sum stays at 7.
    pool->RemoveUsageReporter(9);
    EXPECT_EQ(pool->GetReportedUsage(), 7u);
    // Another manager starts again at 1, so ids are unique within one manager and not across the
    // process.
    EXPECT_EQ(MakeHeapHostMemoryManager(kNoLimit, kNoLimit)->AddUsageReporter([] { return u64{0}; }), 1);
}

} // namespace
} // namespace KR::Testing
