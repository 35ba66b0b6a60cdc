// Which pooled block a request is given: size factor, busy blocks, flags, images, and the host rule.
#include "PoolFixture.h"

#include <Korrin/PixelFormats.h>

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

struct SizeFactorCase {
    u64 mPooled;
    u64 mLimits; // soft and hard
    bool mReused;
};

class PoolSizeFactor : public ::testing::TestWithParam<SizeFactorCase> {};

// Up to the hard limit a block may be 3 times the request, above it 1.5 times.
TEST_P(PoolSizeFactor, ReusesOnlyBlocksWithinTheFactor)
{
    SizeFactorCase const& c = GetParam();
    auto pool = MakeHeapDeviceMemoryManager(c.mLimits, c.mLimits);
    void* const pooled = FillPool(*pool, {{c.mPooled}})[0];
    u64 size = 0;
    void* const block = pool->Allocate(100, &size, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pool->mAllocations, c.mReused ? 1 : 2);
    EXPECT_EQ(block == pooled, c.mReused);
    EXPECT_EQ(size, c.mReused ? c.mPooled : 100);
    EXPECT_EQ(pool->GetBytesInUse(), size);
}

INSTANTIATE_TEST_SUITE_P(Factors, PoolSizeFactor,
                         ::testing::Values(SizeFactorCase{250, kNoLimit, true}, SizeFactorCase{300, kNoLimit, true},
                                           SizeFactorCase{301, kNoLimit, false}, SizeFactorCase{150, 100, true},
                                           SizeFactorCase{151, 100, false}));

struct BusyCase {
    char const* mName;
    std::vector<BlockShape> mPooled;
    u64 mSoftLimit;
    int mReusedIndex; // -1: a new block
    int mWaits;
};

class PoolBusyBlocks : public ::testing::TestWithParam<BusyCase> {};

TEST_P(PoolBusyBlocks, WaitsForTheFirstBusyBlockOnlyAboveTheSoftLimit)
{
    BusyCase const& c = GetParam();
    auto pool = MakeHeapDeviceMemoryManager(c.mSoftLimit, kNoLimit);
    std::vector<void*> const pooled = FillPool(*pool, c.mPooled);
    int const created = pool->mAllocations;
    void* const block = pool->Allocate(100, nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pool->mWaits, c.mWaits);
    if (c.mReusedIndex < 0) {
        EXPECT_EQ(pool->mAllocations, created + 1);
    } else {
        EXPECT_EQ(block, pooled[c.mReusedIndex]);
        EXPECT_EQ(pool->mAllocations, created);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoolBusyBlocks,
    ::testing::Values(BusyCase{"BelowSoftLimitCreates", {{100, true}, {120, true}}, 1000, -1, 0},
                      BusyCase{"AboveSoftLimitWaitsForFirst", {{120, true}, {100, true}}, 300, 1, 1},
                      BusyCase{"IdleBlockPassesBusyOnes", {{100, true}, {120, false}}, 300, 1, 0},
                      BusyCase{"OtherFlagsEndTheScan", {{100, true}, {110, true, 1}, {120, false}}, 300, -1, 0},
                      BusyCase{"WaitedBlockTooLarge", {{400, true}}, 300, -1, 1}),
    [](auto const& inInfo) { return std::string(inInfo.param.mName); });

TEST(PoolImages, ImageRequestsTakeOnlyTheirExactImageAndLinearOnesNone)
{
    auto const format = kPixelFormat_GPU_BGRA_4444_32f;
    auto const other = kPixelFormat_GPU_BGRX_4444_32f;
    auto pool = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    void* const image = pool->AllocateImage2D(16, 16, format, nullptr, 0);
    u64 const imageBytes = AllocationKey{0, 16, 16, 1, format, 0}.GetByteSize();
    pool->Release(image, {});

    EXPECT_NE(pool->AllocateImage2D(16, 8, format, nullptr, 0), image);
    EXPECT_NE(pool->AllocateImage2D(16, 16, other, nullptr, 0), image);
    EXPECT_NE(pool->AllocateImage3D(16, 16, 2, format, nullptr), image);
    EXPECT_NE(pool->AllocateImage2D(16, 16, format, nullptr, 2), image);
    EXPECT_NE(pool->Allocate(imageBytes, nullptr, 0), image);
    EXPECT_EQ(pool->AllocateImage2D(16, 16, format, nullptr, 0), image);
}

// The host rule compares flags only, and image keys sort before linear ones.
TEST(PoolHostRule, NeverHandsOutLessThanAsked)
{
    auto const format = kPixelFormat_GPU_BGRA_4444_32f;
    auto pool = MakeHeapHostMemoryManager(kNoLimit, kNoLimit);
    u64 const bytes = AllocationKey{0, 16, 16, 1, format, 0}.GetByteSize();
    std::vector<void*> const pooled = FillPool(*pool, {{bytes / 2}, {bytes * 2}});
    void* const wide = pool->AllocateImage2D(64, 1, format, nullptr, 0); // sorts after 16 x 16, fewer bytes
    pool->Release(wide, {});

    u64 size = 0;
    void* const block = pool->AllocateImage2D(16, 16, format, &size, 0);
    EXPECT_EQ(block, pooled[1]);
    EXPECT_EQ(size, bytes * 2);
    EXPECT_NE(pool->AllocateImage2D(16, 16, format, &size, 0), wide);
    EXPECT_EQ(size, bytes);
}

} // namespace
} // namespace KR::Testing
