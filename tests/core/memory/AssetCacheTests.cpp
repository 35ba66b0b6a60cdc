// One asset cache: storage, hits, generations, groups and the eviction order.
#include <Korrin/AssetCache.h>

#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <numeric>

namespace KR::Testing {
namespace {

using qelcore::utility::Guid;

// Repeats one byte through the whole guid, so a test can name an asset by a small number and get
// the same key again for every lookup.
Guid MakeGuid(std::uint8_t inValue)
{
    Guid guid;
    guid.mBytes.fill(inValue);
    return guid;
}

Guid const kG1 = MakeGuid(0xA1);
Guid const kG2 = MakeGuid(0xA2);

class AssetCacheTest : public ::testing::Test {
protected:
    AssetCacheTest()
    {
        // Goes before SetMaximumSize because that call is where the cache takes the flag in: an
        // entry left behind by another test would otherwise decide whether unused assets are
        // evicted here.
        qelcore::debug::DebugDatabase::Instance().RemoveEntry("KR.LazyHostCachePurge");
        mCache.SetMaximumSize(1000);
    }

    // Inserts a data asset under key inKey; the payload counts its releases in mReleased.
    void Put(std::uint8_t inKey, u64 inSize, Guid inGroup = {})
    {
        // The payload holds its own key as an int, so a test can tell which insert it came from.
        // The deleter has to cast back to int because the pointer is held as void. Put keeps no
        // reference after it returns, so a count in mReleased means the cache let the asset go.
        boost::shared_ptr<void> data(new int(inKey), [this](void* inData) {
            ++mReleased;
            delete static_cast<int*>(inData);
        });
        mCache.Insert(MakeGuid(inKey), data, inSize, inGroup);
    }
    // A lookup: a hit counts and moves the asset's last use.
    bool Has(std::uint8_t inKey)
    {
        u64 size = 0;
        return mCache.Find(MakeGuid(inKey), size) != nullptr;
    }
    // Whether the asset was still there; erases it.
    bool Stored(std::uint8_t inKey)
    {
        // Compares counts instead of calling Find, because a hit would change the statistics and
        // the order of eviction. As the asset is erased, a second call for the same key gives
        // false, and later counts are lower by one.
        u64 const before = mCache.GetCount();
        mCache.Erase(MakeGuid(inKey));
        return mCache.GetCount() != before;
    }
    u64 Hits()
    {
        u64 hits = 0;
        double a = 0, b = 0;
        mCache.GetHitStatistics(hits, a, b);
        return hits;
    }
    void Steps(int inCount)
    {
        for (int step = 0; step < inCount; ++step)
            mCache.IncrementGeneration();
    }

    AssetCache mCache;
    int mReleased = 0;
};

TEST_F(AssetCacheTest, ADisabledCacheStoresNothing)
{
    AssetCache disabled;
    disabled.Insert(MakeGuid(1), boost::make_shared<int>(1), 10, {});
    // Starts at a value other than zero to show that a miss writes the size as well: Find sets it
    // to 0.
    u64 size = 7;
    EXPECT_EQ(disabled.GetCount(), 0u);
    EXPECT_EQ(disabled.Find(MakeGuid(1), size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(AssetCacheTest, InsertReplacesAndReleasesAndFindReturnsEitherPayload)
{
    Put(1, 10);
    // Both payloads hold the value 1, so the size tells them apart. The total must be 20 and not
    // 30: the replaced entry's 10 bytes are taken off and its payload is released at once.
    Put(1, 20);
    EXPECT_EQ(mReleased, 1);
    u64 size = 0;
    EXPECT_EQ(*static_cast<int*>(mCache.Find(MakeGuid(1), size).get()), 1);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(mCache.GetSize(), 20u);

    struct Object : qelcore::utility::RefCountedObject<qelcore::classref::Unknown> {
        qelcore::Result QueryInterface(Guid const&, void**) override { return {}; }
    };
    auto const object = AssetCache::InterfaceRef::Adopt(new Object);
    mCache.Insert(MakeGuid(1), object, 30, {});
    EXPECT_EQ(mReleased, 2);
    EXPECT_EQ(mCache.Find(MakeGuid(1)).Get(), object.Get());
    // The entry now holds an interface, so the lookup for data gives null, yet it still reports
    // the entry's size of 30. A null result with a size other than 0 thus means the other kind of
    // payload.
    EXPECT_EQ(mCache.Find(MakeGuid(1), size), nullptr);
    EXPECT_EQ(size, 30u);
    mCache.Erase(MakeGuid(1));
    EXPECT_EQ(mCache.GetCount(), 0u);
}

TEST_F(AssetCacheTest, AGenerationStepEvictsTheLeastRecentlyUsedDownToTheMaximum)
{
    Put(1, 60);
    Put(2, 60);
    Steps(1);
    // The hit moves asset 1's last use to generation 1, while asset 2 stays at 0. At the next step
    // 120 bytes stand against a maximum of 100, so asset 2 goes, and the remaining 60 bytes fit.
    EXPECT_TRUE(Has(1));
    mCache.SetMaximumSize(100);
    Steps(1);
    EXPECT_FALSE(Stored(2));
    EXPECT_TRUE(Stored(1));
}

TEST_F(AssetCacheTest, GroupsGoLeastRecentlyTouchedFirstAndOnlyAsFarAsNeeded)
{
    Put(9, 10); // ungrouped, generation 0
    Steps(1);
    Put(3, 10, kG2);
    Steps(2);
    Put(1, 10, kG1);
    Put(2, 10, kG1);
    Steps(2);
    Put(4, 10, kG2); // touches G2 again: generation 5
    // G1 was last touched at generation 3 and G2 at 5, although asset 3 in G2 dates from
    // generation 1: the group's last touch counts. Asset 9 is older than both but has no group,
    // and groups go first. One asset covers the single byte asked for. Which of G1's two goes is
    // left open, hence the sum.
    EXPECT_EQ(mCache.Purge(1), 10u);
    EXPECT_EQ(Stored(1) + Stored(2), 1);
    EXPECT_TRUE(Stored(3) && Stored(4) && Stored(9));
}

TEST_F(AssetCacheTest, AHitAssetLeavesItsGroupAndGoesByItsLastUse)
{
    Put(1, 10, kG1);
    Put(2, 10, kG1);
    EXPECT_TRUE(Has(1));
    Steps(1);
    Put(3, 10);
    EXPECT_EQ(mCache.Purge(10), 10u); // group G1 is now asset 2 alone
    EXPECT_EQ(mCache.Purge(1), 10u);  // then asset 1, used before asset 3
    // Stored erases asset 3, so the count of 0 on the next line proves that assets 1 and 2 were
    // already gone.
    EXPECT_TRUE(Stored(3));
    EXPECT_EQ(mCache.GetCount(), 0u);
}

TEST_F(AssetCacheTest, PurgingEverythingEmptiesTheCacheAndResetsTheStatistics)
{
    Put(1, 10, kG1);
    Put(2, 10);
    EXPECT_TRUE(Has(1));
    // The result is the bytes freed, 10 + 10, and not the number asked for.
    EXPECT_EQ(mCache.Purge(~u64{0}), 20u);
    EXPECT_EQ(mCache.GetCount(), 0u);
    EXPECT_EQ(mReleased, 2);
    EXPECT_EQ(Hits(), 0u);
}

struct LazyCase {
    char const* mFlag; // nullptr: unset
    // Whether the ungrouped asset is still there after three generation steps without a use.
    bool mKept;
};

class AssetCacheLazyPurge : public AssetCacheTest, public ::testing::WithParamInterface<LazyCase> {};

TEST_P(AssetCacheLazyPurge, DecidesWhetherUnusedAssetsGoBelowTheMaximum)
{
    if (GetParam().mFlag)
        qelcore::debug::DebugDatabase::Instance().SetEntry("KR.LazyHostCachePurge", GetParam().mFlag);
    // The flag is set just for the length of this call and removed before any step, yet the
    // outcome still follows it: the cache keeps the value it saw here.
    mCache.SetMaximumSize(1000);
    qelcore::debug::DebugDatabase::Instance().RemoveEntry("KR.LazyHostCachePurge");
    Put(1, 10);
    Put(2, 10, kG1);
    // Two unused steps leave both assets in place. With "false" the third drops asset 1, though 20
    // bytes are far below the maximum of 1000. Asset 2 belongs to a group and stays in each case.
    Steps(2);
    EXPECT_EQ(mCache.GetCount(), 2u);
    Steps(1);
    EXPECT_EQ(Stored(1), GetParam().mKept);
    EXPECT_TRUE(Stored(2));
}

INSTANTIATE_TEST_SUITE_P(Flags, AssetCacheLazyPurge,
                         ::testing::Values(LazyCase{nullptr, true}, LazyCase{"true", true}, LazyCase{"false", false}));

TEST_F(AssetCacheTest, HitStatisticsAverageTheAgesOfTheHits)
{
    Put(1, 10);
    EXPECT_TRUE(Has(1));
    Steps(2);
    EXPECT_TRUE(Has(1));
    Steps(1);
    EXPECT_TRUE(Has(1));
    u64 hits = 0;
    double sinceInsert = 0, sinceUse = 0;
    mCache.GetHitStatistics(hits, sinceInsert, sinceUse);
    EXPECT_EQ(hits, 3u);
    // The hits come at generations 0, 2 and 3. Ages since the insert are 0, 2, 3, which blend to
    // 0, 0.3 and 0.705; ages since the last use are 0, 2, 1, which end at 0.405. The first hit
    // sets the average instead of being blended in.
    EXPECT_DOUBLE_EQ(sinceInsert, 0.85 * (0.85 * 0 + 0.15 * 2) + 0.15 * 3);
    EXPECT_DOUBLE_EQ(sinceUse, 0.85 * (0.85 * 0 + 0.15 * 2) + 0.15 * 1);
}

TEST(RunningStatistics, TheFirstValueSetsEverythingAndLaterOnesBlend)
{
    RunningStatistics statistics;
    statistics.Add(4);
    EXPECT_EQ(statistics.mean, 4);
    EXPECT_EQ(statistics.slowAverage, 4);
    statistics.Add(8);
    EXPECT_EQ(statistics.count, 2u);
    // The mean weighs both values alike, (4 + 8) / 2 = 6, while the fast average moves to 4.6 and
    // the slow one to 4.04.
    EXPECT_DOUBLE_EQ(statistics.mean, 6);
    EXPECT_DOUBLE_EQ(statistics.fastAverage, 0.85 * 4 + 0.15 * 8);
    EXPECT_DOUBLE_EQ(statistics.slowAverage, 0.99 * 4 + 0.01 * 8);
}

TEST(HashGuid, CombinesTheBytesAndHashesTheResult)
{
    Guid counting;
    // Gives neighbouring bytes different values, so a change in the order in which they are
    // combined shows up in the pinned result.
    std::iota(counting.mBytes.begin(), counting.mBytes.end(), std::uint8_t{0});
    EXPECT_EQ(HashGuid(counting), 0x27edefea95aac090ull);
    EXPECT_EQ(HashGuid(Guid{}), 0xf95e48d18ee8323dull);
}

} // namespace
} // namespace KR::Testing
