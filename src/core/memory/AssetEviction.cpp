#include <Korrin/AssetCache.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace KR {
namespace {

using Guid = qelcore::utility::Guid;
using Lock = qelcore::threads::RecursiveMutex::ScopedLock;

} // namespace

void AssetCache::IncrementGeneration()
{
    Lock lock(mMutex, "AssetCache::IncrementGeneration");
    u64 const total = SumSizes();
    u64 const excess = total > mMaximumSize ? total - mMaximumSize : 0;
    if (excess != 0 || !mLazyPurge)
        Purge(excess);
    ++mGeneration;
}

u64 AssetCache::Purge(u64 inBytes)
{
    Lock lock(mMutex, "AssetCache::Purge");
    u64 freed = mLazyPurge ? 0 : PurgeStaleAssets();
    auto& byGeneration = mGroups.get<ByGeneration>();
    while (freed < inBytes && !byGeneration.empty()) {
        Guid const group = byGeneration.begin()->mGroup;
        if (!EvictGroup(group, freed, inBytes))
            break;
        mGroups.get<ByGroup>().erase(group);
    }
    EvictGroup(Guid{}, freed, inBytes);
    if (inBytes == kAllBytes) {
        mAgeSinceInsert.Reset();
        mAgeSinceUse.Reset();
    }
    return freed;
}

// Ungrouped assets not used in the current or the previous generation.
u64 AssetCache::PurgeStaleAssets()
{
    std::vector<Guid> stale;
    for (auto const& [key, asset] : mAssets) {
        if (asset.mGroup.IsNull() && asset.mLastUsedGeneration + 1 < mGeneration)
            stale.push_back(key);
    }
    u64 freed = 0;
    for (Guid const& key : stale) {
        auto const found = mAssets.find(key);
        if (found == mAssets.end())
            continue;
        freed += found->second.mSize;
        mAssets.erase(found);
    }
    return freed;
}

// Removes the group's assets (ungrouped ones least recently used first) until ioFreed reaches
// inBytes. True when none of them is left. Keys are collected rather than iterators, since releasing
// a payload may re-enter the cache.
bool AssetCache::EvictGroup(Guid const& inGroup, u64& ioFreed, u64 inBytes)
{
    if (ioFreed >= inBytes)
        return false;
    std::vector<std::pair<u64, Guid>> victims;
    for (auto const& [key, asset] : mAssets) {
        if (asset.mGroup == inGroup)
            victims.emplace_back(inGroup.IsNull() ? asset.mLastUsedGeneration : 0, key);
    }
    std::stable_sort(victims.begin(), victims.end(),
                     [](auto const& inLeft, auto const& inRight) { return inLeft.first < inRight.first; });
    for (auto const& victim : victims) {
        auto const found = mAssets.find(victim.second);
        if (found == mAssets.end())
            continue;
        ioFreed += found->second.mSize;
        mAssets.erase(found);
        if (ioFreed >= inBytes)
            return false;
    }
    return true;
}

} // namespace KR
