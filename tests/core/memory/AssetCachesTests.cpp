// The process-wide caches of the initialised devices.
#include "DeviceFixture.h"

#include "core/device/DeviceRegistry.h"
#include "support/Assertions.h"

#include <qelcore/Utility.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace KR::Testing {
namespace {

class AssetCachesTest : public ::testing::Test {
protected:
    AssetCachesTest()
    {
        mFirst.mDevice->mInitialized = true;
        mSecond.mDevice->mInitialized = true;
        // Half of the first device's memory, so that the two device caches must come out with
        // different sizes.
        mSecond.mDevice->mTotalMemory = u64{1} << 30;
        mUninitialized.mDevice->mInitialized = false;
        DeviceVector() = {mFirst.mDevice, mSecond.mDevice, mUninitialized.mDevice};
    }
    // Termination comes first, while the registry still lists the devices and their managers are
    // alive to have the callbacks removed. The members' own destructors run after this body.
    ~AssetCachesTest() override
    {
        TerminateAssetCaches();
        DeviceVector().clear();
        mUninitialized.mDevice->mInitialized = true; // so that its fixture empties its slot's caches
    }

    // Framework and index together choose the cache slot. The first and third device share a
    // framework and so need different indices.
    HeapDevice mFirst{kDeviceFramework_OpenCL, 0};
    HeapDevice mSecond{kDeviceFramework_CUDA, 1};
    HeapDevice mUninitialized{kDeviceFramework_OpenCL, 2};
};

TEST_F(AssetCachesTest, InitializationSizesTheCachesAndRegistersTheirPurgesOnce)
{
    InitializeAssetCaches();
    // The repeated call must leave the callback counts below at 1; a second registration would
    // make a manager ask the same cache twice in one purge.
    InitializeAssetCaches();
    // A fortieth of the physical memory, capped at 256 MiB: 8 GiB gives about 205 MiB, while 16
    // GiB would give about 410 and is cut to 256.
    u64 const host = std::min(qelcore::utility::TotalPhysicalMemory() / 40, u64{256} << 20);
    // The product is taken in float just as expected of the library, since rounding shows: 0.2f of
    // 2 GiB is 429496736, where an integer fifth would be 429496729.
    EXPECT_EQ(GetDeviceAssetCache(mFirst.mDevice).GetMaximumSize(), static_cast<u64>(float(u64{2} << 30) * 0.2f));
    EXPECT_EQ(GetDeviceAssetCache(mSecond.mDevice).GetMaximumSize(), static_cast<u64>(float(u64{1} << 30) * 0.2f));
    EXPECT_EQ(GetHostAssetCache(mSecond.mDevice).GetMaximumSize(), host);
    EXPECT_EQ(mFirst.mDeviceMemory->mPurgeCallbacks.size(), 1u);
    EXPECT_EQ(mFirst.mHostMemory->mPurgeCallbacks.size(), 1u);
    EXPECT_TRUE(mUninitialized.mDeviceMemory->mPurgeCallbacks.empty());
    EXPECT_NE(&GetDeviceAssetCache(mFirst.mDevice), &GetDeviceAssetCache(mSecond.mDevice));
    EXPECT_NE(&GetDeviceAssetCache(mFirst.mDevice), &GetHostAssetCache(mFirst.mDevice));

    AssetCache& cache = GetDeviceAssetCache(mFirst.mDevice);
    cache.Insert(qelcore::utility::Guid::CreateUnique(), boost::make_shared<int>(1), 100, {});
    // The manager has no pooled block here, so the bytes come from the cache through its purge
    // callback. Assets go whole: 50 bytes asked for free 100.
    EXPECT_EQ(mFirst.mDeviceMemory->Purge(50), 100u);
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST_F(AssetCachesTest, TerminationEmptiesTheCachesThroughTheirManagersAndKeepsTheirSizes)
{
    InitializeAssetCaches();
    AssetCache& cache = GetHostAssetCache(mSecond.mDevice);
    u64 const size = cache.GetMaximumSize();
    cache.Insert(qelcore::utility::Guid::CreateUnique(), boost::make_shared<int>(1), 100, {});
    TerminateAssetCaches();
    // Removing the purges empties the cache, but its maximum stays as initialisation set it.
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetMaximumSize(), size);
    EXPECT_TRUE(mSecond.mHostMemory->mPurgeCallbacks.empty());
    EXPECT_TRUE(mSecond.mDeviceMemory->mPurgeCallbacks.empty());
}

TEST_F(AssetCachesTest, ADeviceWithoutASlotGetsADisabledCache)
{
    HeapDevice fifth(kDeviceFramework_OpenCL, 4);
    // Must exist before the first lookup, because asking for the cache of a device without a slot
    // raises an assertion.
    ExpectAssertions expected;
    AssetCache& cache = GetDeviceAssetCache(fifth.mDevice);
    EXPECT_NE(&cache, &GetDeviceAssetCache(mFirst.mDevice));
    EXPECT_NE(&GetHostAssetCache(fifth.mDevice), &GetHostAssetCache(mFirst.mDevice));
    cache.Insert(qelcore::utility::Guid::CreateUnique(), boost::make_shared<int>(1), 100, {});
    EXPECT_EQ(cache.GetCount(), 0u);
    // A null device is given the same disabled cache as a device whose index is too high, so
    // callers get a usable reference in both cases.
    EXPECT_EQ(&GetDeviceAssetCache(DevicePtr()), &cache);
    EXPECT_GE(expected.Count(), 1u);
}

} // namespace
} // namespace KR::Testing
