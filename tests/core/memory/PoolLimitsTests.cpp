// What the pool gives back, and when: victim order, trimming between the limits, the miss path and the
// absolute limit.
#include "PoolFixture.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

std::vector<BlockShape> Blocks(std::vector<u64> const& inSizes)
{
    std::vector<BlockShape> blocks;
    for (u64 size : inSizes)
        blocks.push_back({size});
    return blocks;
}

TEST(PoolVictims, KeepTheFirstBlockAboveTheCursorAndTakeTheSmallestLast)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    FillPool(*pool, Blocks({512, 64, 256, 128}));
    pool->mTrimCursor = 100;
    EXPECT_EQ(pool->Purge(~u64{0}), 960u);
    EXPECT_EQ(pool->mFreedSizes, (std::vector<u64>{256, 512, 64, 128}));
}

struct TrimCase {
    char const* mName;
    std::vector<u64> mPooled;
    u64 mCursor;
    std::vector<u64> mFreed;
};

class PoolTrim : public ::testing::TestWithParam<TrimCase> {};

// Soft limit 128, hard limit 192.
TEST_P(PoolTrim, FreesAtMostOneBlockBetweenTheLimitsAndDownToTheHardLimitAbove)
{
    TrimCase const& c = GetParam();
    auto pool = MakeHeapDeviceMemoryManager(128, 192);
    FillPool(*pool, Blocks(c.mPooled));
    pool->mTrimCursor = c.mCursor;
    pool->HeapDeviceMemoryManager::Pool::Trim();
    EXPECT_EQ(pool->mFreedSizes, c.mFreed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolTrim,
                         ::testing::Values(TrimCase{"AtSoftLimit", {64, 64}, 0, {}},
                                           TrimCase{"BetweenLimits", {32, 64, 64}, 0, {64}},
                                           TrimCase{"BetweenLimitsNothingAboveCursor", {32, 64, 64}, 64, {}},
                                           TrimCase{"AtHardLimitSmallest", {64, 128}, 200, {64}},
                                           TrimCase{"AboveHardLimit", {10, 40, 100, 100}, 0, {40, 100}},
                                           TrimCase{"AboveHardLimitSmallestToo", {100, 150}, 200, {100}}),
                         [](auto const& inInfo) { return std::string(inInfo.param.mName); });

TEST(PoolTrim, ManagerTrimAimsAtTheLargestRequestSinceTheLastTrim)
{
    auto pool = MakeHeapDeviceMemoryManager(128, 192);
    FillPool(*pool, Blocks({32, 64, 80}));
    pool->Trim(); // cursor 80: no block above it, and the smallest may not go between the limits
    EXPECT_TRUE(pool->mFreedSizes.empty());
    pool->Trim(); // cursor 0: the block after the first above it
    EXPECT_EQ(pool->mFreedSizes, (std::vector<u64>{64}));
}

TEST(PoolMiss, FreesDownToTheHardLimitBeforeCreating)
{
    auto pool = MakeHeapDeviceMemoryManager(128, 192);
    FillPool(*pool, Blocks({32, 64, 64}));
    ASSERT_NE(pool->Allocate(64, nullptr, 1), nullptr); // other flags: a miss while 160 bytes are held
    EXPECT_EQ(pool->mFreedSizes, (std::vector<u64>{64}));
    EXPECT_EQ(StatisticsOf(*pool).mHeld, 160u);
}

TEST(PoolAbsoluteLimit, NoBlockBeyondItUntilAPurgeMakesRoom)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    pool->SetAbsoluteLimit(200);
    EXPECT_EQ(pool->Allocate(201, nullptr, 0), nullptr);
    EXPECT_EQ(pool->mAllocations, 0);

    FillPool(*pool, {{80, false, 1}});
    u64 size = 7;
    EXPECT_NE(pool->Allocate(150, &size, 0), nullptr);
    EXPECT_EQ(size, 150u);
    EXPECT_EQ(pool->mFreedSizes, (std::vector<u64>{80}));
}

// Held bytes and a request whose sum is past what 64 bits count exceed even the default limit of all
// bytes: the policy is not asked for such a block, and the sum does not wrap into a small one.
TEST(PoolAbsoluteLimit, NoBlockTakesTheBytesHeldPast64Bits)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    ASSERT_NE(pool->Allocate(80, nullptr, 0), nullptr);
    for (u64 const bytes : {kAllBytes, kAllBytes - 79, kAllBytes - 63}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(pool->Allocate(bytes, nullptr, 0), nullptr);
        EXPECT_EQ(pool->mRequests, 1) << "the policy was asked";
        EXPECT_EQ(StatisticsOf(*pool).mHeld, 80u);
    }
}

TEST(PoolRefusal, RetriesAfterEachPurgeAndThenAsksThePartner)
{
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    FillPool(*pool, Blocks({40}));
    pool->mRefuse = true;
    std::vector<u64> partnerCalls;
    pool->mPartnerPurge = [&](u64 inBytes) {
        partnerCalls.push_back(inBytes);
        pool->mRefuse = partnerCalls.size() < 2;
        return u64{1};
    };
    u64 size = 7;
    EXPECT_NE(pool->Allocate(100, &size, 0), nullptr);
    EXPECT_EQ(pool->mFreedSizes, (std::vector<u64>{40}));
    EXPECT_EQ(partnerCalls, (std::vector<u64>{100, 100}));
    EXPECT_EQ(size, 100u);

    pool->mRefuse = true;
    pool->mPartnerPurge = [](u64) { return u64{0}; };
    EXPECT_EQ(pool->Allocate(100, &size, 0), nullptr);
    EXPECT_EQ(size, 100u); // written only on success
}

} // namespace
} // namespace KR::Testing
