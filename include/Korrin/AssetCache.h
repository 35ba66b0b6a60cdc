#pragma once
// Per-device caches of uploaded data.
//
// Each initialised device has a cache of device buffers and one of host buffers. An asset is a shared
// memory object or a counted host interface, registered under a GUID with the bytes it stands for and
// an optional group. The host advances the generation (for instance once per rendered frame); a
// generation step that finds the cache above its maximum size, and a purge from the device's memory
// managers, free memory in a fixed order:
//   1. unless "KR.LazyHostCachePurge" is on (the default), every ungrouped asset not used in the
//      current or the previous generation;
//   2. whole groups, least recently touched first (an insert naming a group touches it);
//   3. ungrouped assets, least recently used first.
// A hit takes an asset out of its group: from then on it goes by its own last use.
//
// Every operation locks the cache, except GetMaximumSize, SetMaximumSize and GetHitStatistics, which
// belong to the thread that configures the cache and to reporting. A cache may be purged from another
// thread's pool allocation while it is in use.

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelcore/Allocator.h>
#include <qelcore/ClassRef.h>
#include <qelcore/Threads.h>
#include <qelcore/Utility.h>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <unordered_map>

namespace KR {

// A 64-bit hash of the GUID's 16 bytes.
KR_EXPORT u64 HashGuid(qelcore::utility::Guid const& inGuid);

struct GuidHasher {
    std::size_t operator()(qelcore::utility::Guid const& inGuid) const { return HashGuid(inGuid); }
};

// Running mean and two exponential averages of a series of values.
struct KR_EXPORT RunningStatistics {
    u64 count = 0;
    double mean = 0.0;
    double fastAverage = 0.0;
    double slowAverage = 0.0;
    double fastAlpha = 0.15;
    double slowAlpha = 0.01;

    void Add(double inValue);
    // Count, mean and averages to 0; the alphas stay.
    void Reset();
};

class KR_EXPORT AssetCache {
public:
    using InterfaceRef = qelcore::classref::InterfaceRef<qelcore::classref::Unknown, qelcore::classref::Unknown>;

    struct KR_EXPORT Asset {
        Asset() = default;
        Asset(Asset const&) = default;
        virtual ~Asset();
        virtual Asset& operator=(Asset const& inOther);

        u64 mSize = 0;               // bytes the asset stands for, as the inserter states them
        u64 mLastUsedGeneration = 0; // of the last hit, or of the insertion
        u64 mInsertedGeneration = 0;
        qelcore::utility::Guid mGroup; // nil: ungrouped
        InterfaceRef mInterface;
        boost::shared_ptr<void> mData;
    };

    AssetCache();
    ~AssetCache();
    AssetCache(AssetCache const&) = delete;
    AssetCache& operator=(AssetCache const&) = delete;

    // Stores the asset under inKey, replacing and releasing an earlier one; nothing while the cache is
    // disabled (maximum size 0). Never evicts: the next generation step or purge does.
    void Insert(qelcore::utility::Guid inKey, InterfaceRef const& inObject, u64 inSize, qelcore::utility::Guid inGroup);
    void Insert(qelcore::utility::Guid inKey, boost::shared_ptr<void> const& inData, u64 inSize,
                qelcore::utility::Guid inGroup);
    // Null when absent.
    InterfaceRef Find(qelcore::utility::Guid inKey);
    // Empty, and outSize 0, when absent.
    boost::shared_ptr<void> Find(qelcore::utility::Guid inKey, u64& outSize);
    void Erase(qelcore::utility::Guid inKey);
    // Frees at least inBytes when it can and returns the bytes freed; kAllBytes empties the cache and resets
    // the hit statistics.
    u64 Purge(u64 inBytes);
    // Evicts down to the maximum size (and, with a non-lazy purge, stale ungrouped assets), then
    // advances the generation.
    void IncrementGeneration();
    u64 GetCount();
    u64 GetSize();
    u64 GetMaximumSize() const { return mMaximumSize; }
    // Also reads "KR.LazyHostCachePurge" (default true). Evicts nothing at once.
    void SetMaximumSize(u64 inSize);
    // Hits since the last full purge, and the fast averages of the ages (in generations) of the hit
    // assets since their insertion and since their previous use.
    void GetHitStatistics(u64& outHits, double& outAverageAgeSinceInsert, double& outAverageAgeSinceUse) const;

private:
    struct GroupRecord {
        qelcore::utility::Guid mGroup;
        u64 mGeneration = 0;
    };
    struct ByGeneration {};
    struct ByGroup {};
    using Groups = boost::multi_index_container<
        GroupRecord,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByGeneration>,
                boost::multi_index::member<GroupRecord, u64, &GroupRecord::mGeneration>>,
            boost::multi_index::ordered_unique<
                boost::multi_index::tag<ByGroup>,
                boost::multi_index::member<GroupRecord, qelcore::utility::Guid, &GroupRecord::mGroup>>>,
        qelcore::allocator::STLAllocator<GroupRecord>>;
    using Assets = std::unordered_map<qelcore::utility::Guid, Asset, GuidHasher, std::equal_to<qelcore::utility::Guid>,
                                      qelcore::allocator::STLAllocator<std::pair<qelcore::utility::Guid const, Asset>>>;

    void InsertAsset(qelcore::utility::Guid const& inKey, Asset const& inAsset);
    Asset* FindEntry(qelcore::utility::Guid const& inKey);
    bool EvictGroup(qelcore::utility::Guid const& inGroup, u64& ioFreed, u64 inBytes);
    void TouchGroup(qelcore::utility::Guid const& inGroup);
    u64 PurgeStaleAssets();
    u64 SumSizes() const;

    qelcore::threads::RecursiveMutex mMutex;
    Assets mAssets;
    Groups mGroups;
    u64 mGeneration = 0;
    std::atomic<u64> mMaximumSize{0}; // 0: disabled
    RunningStatistics mAgeSinceInsert;
    RunningStatistics mAgeSinceUse;
    std::atomic<bool> mLazyPurge{true};
    u32 mPurgeCallbackId = 0; // of the purge registered with the device's memory manager

    friend void InitializeAssetCaches();
    friend void TerminateAssetCaches();
};

// Sizes every initialised device's caches (device: a fifth of its memory; host: a fortieth of the
// machine's memory, at most 256 MiB) and registers their purges with the device's memory managers.
// Done once until TerminateAssetCaches.
KR_EXPORT void InitializeAssetCaches();
// Empties every initialised device's caches through their memory managers and unregisters them.
KR_EXPORT void TerminateAssetCaches();
// The caches of the device's slot. A device without a slot, and one that is empty, not initialised or
// terminated, gets a disabled cache that stores nothing.
KR_EXPORT AssetCache& GetDeviceAssetCache(DevicePtr const& inDevice);
KR_EXPORT AssetCache& GetHostAssetCache(DevicePtr const& inDevice);

} // namespace KR
