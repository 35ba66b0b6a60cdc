/*
 * Opens a device's slot in the process-wide asset caches for the lifetime of one object. The
 * constructor hangs two heap managers on a fake device and lifts the maximum of both caches; the
 * destructor purges them and sets the maximum back to 0, so that no asset reaches the next device
 * in the same slot. A device whose index has no slot skips both steps. Tests use the accessors to
 * steer the fakes and to look into the host pool.
 */
#pragma once
// An initialised fake device with heap-backed memory managers and enabled asset caches.

#include "PoolFixture.h"

#include <Korrin/AssetCache.h>

#include <gtest/gtest.h>

namespace KR::Testing {

struct HeapDevice {
    explicit HeapDevice(DeviceFramework inFramework = kDeviceFramework_OpenCL, u32 inIndex = 0)
        : mDevice(MakeFakeDevice(inIndex, 0, inFramework)),
          mDeviceMemory(MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit, mDevice)),
          mHostMemory(MakeHeapHostMemoryManager(kNoLimit, kNoLimit, mDevice))
    {
        mDevice->InitializeResources(0, 0, 0, 0);
        mDevice->mDeviceMemoryManager = mDeviceMemory;
        mDevice->mHostMemoryManager = mHostMemory;
        mDevice->mInitialized = true; // as the library's initialisation leaves it: usable
        if (!HasSlot())
            return;
        GetDeviceAssetCache(mDevice).SetMaximumSize(kNoLimit);
        GetHostAssetCache(mDevice).SetMaximumSize(kNoLimit);
    }
    ~HeapDevice()
    {
        if (!HasSlot())
            return;
        for (AssetCache* cache : {&GetDeviceAssetCache(mDevice), &GetHostAssetCache(mDevice)}) {
            cache->Purge(~u64{0});
            cache->SetMaximumSize(0);
        }
    }

    bool HasSlot() const { return mDevice->mFrameworkIndex < kMaxDevicesPerFramework; }
    FakeQueue& Queue() { return mDevice->Queue(); }
    FakeBufferManager& Buffers() { return static_cast<FakeBufferManager&>(*mDevice->mBufferManager); }
    // The event with which the host pool's only pooled block came back.
    EventPtr PooledHostEvent()
    {
        // Called for its side effect: released blocks wait outside mFreeBlocks until an operation
        // such as this one takes them in.
        mHostMemory->GetBytesInUse();
        EXPECT_EQ(mHostMemory->mFreeBlocks.size(), 1u);
        return mHostMemory->mFreeBlocks.empty() ? EventPtr() : mHostMemory->mFreeBlocks.begin()->second.mReleaseEvent;
    }

    // Stays ahead of the managers, which are built from it in the order of declaration.
    boost::shared_ptr<FakeDevice> mDevice;
    boost::shared_ptr<HeapDeviceMemoryManager> mDeviceMemory;
    boost::shared_ptr<HeapHostMemoryManager> mHostMemory;
};

} // namespace KR::Testing
