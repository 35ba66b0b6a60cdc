#include <Korrin/AssetCache.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>

#include "core/config/Trace.h"
#include "core/device/UsableDevice.h"

#include <qelcore/Utility.h>

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <array>

namespace KR {
namespace {

using Lock = qelcore::threads::RecursiveMutex::ScopedLock;

constexpr float kDeviceCacheShare = 0.2f;
constexpr u64 kHostCacheDivisor = 40;
constexpr u64 kMaximumHostCache = u64{256} << 20;

struct AssetCaches {
    std::array<AssetCache, kDeviceSlotCount> mDevice;
    std::array<AssetCache, kDeviceSlotCount> mHost;
    qelcore::threads::RecursiveMutex mMutex;
    bool mInitialized = false;
};

AssetCaches& Caches()
{
    static AssetCaches sCaches;
    return sCaches;
}

bool HasSlot(Device const& inDevice)
{
    return inDevice.mFramework < kDeviceFramework_None && inDevice.mFrameworkIndex < kMaxDevicesPerFramework;
}

// The initialised devices that have a slot, with their slot.
template <class Function>
void ForEachInitializedDevice(Function inFunction)
{
    for (unsigned int index = 0; index < GetDeviceCount(); ++index) {
        DevicePtr const device = GetDevice(index);
        if (device && device->mInitialized && HasSlot(*device))
            inFunction(*device, DeviceSlotIndex(*device));
    }
}

void Register(AssetCache& ioCache, u32& outId, MemoryManagerPtr const& inManager)
{
    if (inManager)
        outId = static_cast<u32>(
            inManager->AddPurgeCallback(boost::bind(&AssetCache::Purge, &ioCache, boost::placeholders::_1)));
}

void Unregister(u32& ioId, MemoryManagerPtr const& inManager)
{
    if (inManager)
        inManager->RemovePurgeCallback(static_cast<int>(ioId), true);
    ioId = 0;
}

AssetCache& CacheOf(std::array<AssetCache, kDeviceSlotCount>& inTable, DevicePtr const& inDevice)
{
    static AssetCache sDisabled;
    Lock lock(Caches().mMutex, "GetAssetCache");
    // A terminated device's slot may already be a new device's, whose cache must not take its buffers.
    if (!IsUsable(inDevice))
        return sDisabled;
    bool const hasSlot = HasSlot(*inDevice);
    KR_ASSERT(hasSlot, "An asset cache was asked for a device without a slot" << TraceEndl);
    return hasSlot ? inTable[DeviceSlotIndex(*inDevice)] : sDisabled;
}

} // namespace

void InitializeAssetCaches()
{
    AssetCaches& caches = Caches();
    Lock lock(caches.mMutex, "InitializeAssetCaches");
    if (caches.mInitialized)
        return;
    u64 const hostSize = std::min(qelcore::utility::TotalPhysicalMemory() / kHostCacheDivisor, kMaximumHostCache);
    ForEachInitializedDevice([&](Device& inDevice, u32 inSlot) {
        AssetCache& device = caches.mDevice[inSlot];
        AssetCache& host = caches.mHost[inSlot];
        device.SetMaximumSize(static_cast<u64>(static_cast<float>(inDevice.mTotalMemory) * kDeviceCacheShare));
        Register(device, device.mPurgeCallbackId, inDevice.mDeviceMemoryManager);
        host.SetMaximumSize(hostSize);
        Register(host, host.mPurgeCallbackId, inDevice.mHostMemoryManager);
    });
    caches.mInitialized = true;
}

void TerminateAssetCaches()
{
    AssetCaches& caches = Caches();
    Lock lock(caches.mMutex, "TerminateAssetCaches");
    if (!caches.mInitialized)
        return;
    ForEachInitializedDevice([&](Device& inDevice, u32 inSlot) {
        Unregister(caches.mDevice[inSlot].mPurgeCallbackId, inDevice.mDeviceMemoryManager);
        Unregister(caches.mHost[inSlot].mPurgeCallbackId, inDevice.mHostMemoryManager);
    });
    caches.mInitialized = false;
}

AssetCache& GetDeviceAssetCache(DevicePtr const& inDevice) { return CacheOf(Caches().mDevice, inDevice); }

AssetCache& GetHostAssetCache(DevicePtr const& inDevice) { return CacheOf(Caches().mHost, inDevice); }

} // namespace KR
