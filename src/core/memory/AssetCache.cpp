#include <Korrin/AssetCache.h>

#include "core/config/Config.h"

namespace KR {
namespace {

using Guid = qelcore::utility::Guid;
using Lock = qelcore::threads::RecursiveMutex::ScopedLock;

constexpr std::size_t kInitialBuckets = 8;

// The 64-bit step of boost::hash_combine.
u64 HashCombine(u64 inSeed, u64 inValue)
{
    constexpr u64 kMultiplier = 0xc6a4a7935bd1e995ull;
    constexpr int kShift = 47;
    inValue *= kMultiplier;
    inValue ^= inValue >> kShift;
    inValue *= kMultiplier;
    inSeed ^= inValue;
    inSeed *= kMultiplier;
    return inSeed + 0xe6546b64ull;
}

u64 Fnv1a(u64 inValue)
{
    u64 hash = 0xcbf29ce484222325ull;
    for (int byte = 0; byte < 8; ++byte) {
        hash ^= (inValue >> (8 * byte)) & 0xff;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

u64 HashGuid(Guid const& inGuid)
{
    u64 combined = 0;
    for (std::uint8_t const byte : inGuid.mBytes)
        combined = HashCombine(combined, byte);
    return Fnv1a(combined);
}

void RunningStatistics::Add(double inValue)
{
    if (count == 0) {
        mean = fastAverage = slowAverage = inValue;
    } else {
        slowAverage = (1.0 - slowAlpha) * slowAverage + slowAlpha * inValue;
        mean += (inValue - mean) / static_cast<double>(count + 1);
        fastAverage = (1.0 - fastAlpha) * fastAverage + fastAlpha * inValue;
    }
    ++count;
}

void RunningStatistics::Reset()
{
    count = 0;
    mean = fastAverage = slowAverage = 0.0;
}

AssetCache::Asset::~Asset() = default;
AssetCache::Asset& AssetCache::Asset::operator=(Asset const&) = default;

AssetCache::AssetCache() : mAssets(kInitialBuckets) { mAssets.max_load_factor(1.0f); }

AssetCache::~AssetCache() = default;

void AssetCache::Insert(Guid inKey, InterfaceRef const& inObject, u64 inSize, Guid inGroup)
{
    Asset asset;
    asset.mSize = inSize;
    asset.mGroup = inGroup;
    asset.mInterface = inObject;
    InsertAsset(inKey, asset);
}

void AssetCache::Insert(Guid inKey, boost::shared_ptr<void> const& inData, u64 inSize, Guid inGroup)
{
    Asset asset;
    asset.mSize = inSize;
    asset.mGroup = inGroup;
    asset.mData = inData;
    InsertAsset(inKey, asset);
}

void AssetCache::InsertAsset(Guid const& inKey, Asset const& inAsset)
{
    if (mMaximumSize == 0)
        return;
    Lock lock(mMutex, "AssetCache::Insert");
    Asset& entry = mAssets[inKey];
    entry = inAsset;
    entry.mLastUsedGeneration = entry.mInsertedGeneration = mGeneration;
    TouchGroup(inAsset.mGroup);
}

AssetCache::Asset* AssetCache::FindEntry(Guid const& inKey)
{
    Lock lock(mMutex, "AssetCache::FindEntry");
    auto const found = mAssets.find(inKey);
    if (found == mAssets.end())
        return nullptr;
    Asset& asset = found->second;
    mAgeSinceInsert.Add(static_cast<double>(mGeneration - asset.mInsertedGeneration));
    mAgeSinceUse.Add(static_cast<double>(mGeneration - asset.mLastUsedGeneration));
    asset.mLastUsedGeneration = mGeneration;
    asset.mGroup = Guid{};
    return &asset;
}

AssetCache::InterfaceRef AssetCache::Find(Guid inKey)
{
    Lock lock(mMutex, "AssetCache::Find(GUID)");
    Asset const* asset = FindEntry(inKey);
    return asset ? asset->mInterface : InterfaceRef();
}

boost::shared_ptr<void> AssetCache::Find(Guid inKey, u64& outSize)
{
    Lock lock(mMutex, "AssetCache::Find(GUID, size_t)");
    Asset const* asset = FindEntry(inKey);
    outSize = asset ? asset->mSize : 0;
    return asset ? asset->mData : boost::shared_ptr<void>();
}

void AssetCache::Erase(Guid inKey)
{
    Lock lock(mMutex, "AssetCache::Erase");
    mAssets.erase(inKey);
}

void AssetCache::TouchGroup(Guid const& inGroup)
{
    if (inGroup.IsNull())
        return;
    mGroups.get<ByGroup>().erase(inGroup);
    mGroups.insert(GroupRecord{inGroup, mGeneration});
}

u64 AssetCache::GetCount()
{
    Lock lock(mMutex, "AssetCache::GetCount");
    return mAssets.size();
}

u64 AssetCache::GetSize()
{
    Lock lock(mMutex, "AssetCache::GetSize");
    return SumSizes();
}

u64 AssetCache::SumSizes() const
{
    u64 total = 0;
    for (auto const& entry : mAssets)
        total += entry.second.mSize;
    return total;
}

void AssetCache::SetMaximumSize(u64 inSize)
{
    mMaximumSize = inSize;
    mLazyPurge = ReadConfigBool("KR.LazyHostCachePurge", true);
}

void AssetCache::GetHitStatistics(u64& outHits, double& outAverageAgeSinceInsert, double& outAverageAgeSinceUse) const
{
    outHits = mAgeSinceInsert.count;
    outAverageAgeSinceInsert = mAgeSinceInsert.fastAverage;
    outAverageAgeSinceUse = mAgeSinceUse.fastAverage;
}

} // namespace KR
