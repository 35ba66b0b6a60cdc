// Loading data into host and device memory through the caches.
#include "DeviceFixture.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace KR::Testing {
namespace {

using qelcore::utility::Guid;

class MemoryLoadingTest : public ::testing::Test {
protected:
    explicit MemoryLoadingTest(DeviceFramework inFramework = kDeviceFramework_OpenCL) : mHeap(inFramework) {}

    // The buffer goes both ways. An empty one asks for memory from mAllocator or the cache; one
    // that is set is written in place. After a failed load it comes back null, even if the caller
    // supplied it.
    int LoadDevice(boost::shared_ptr<void>& ioBuffer, Guid const& inGuid, u64 inSize = 16)
    {
        return LoadDeviceMemory(mHeap.mDevice, ioBuffer, mSource.data(), inSize, inGuid, mAllocator);
    }
    int LoadHost(boost::shared_ptr<void>& outBuffer, Guid const& inGuid)
    {
        // Loads the whole 32 bytes of mSource, unlike LoadDevice with its default of 16. mFills
        // counts how often the library really asked for the data, so a hit leaves it unchanged.
        return LoadHostMemory(
            mHeap.mDevice,
            [this](void* outTarget, unsigned long long inBytes) {
                ++mFills;
                std::memcpy(outTarget, mSource.data(), inBytes);
            },
            outBuffer, mSource.size(), inGuid);
    }
    std::vector<char> Contents(boost::shared_ptr<void> const& inBuffer, u64 inSize = 16) const
    {
        // Device memory can be read directly here because the fake device's blocks lie on the
        // heap.
        auto const* bytes = static_cast<char const*>(inBuffer.get());
        return std::vector<char>(bytes, bytes + inSize);
    }
    std::vector<char> Source(u64 inSize = 16) const { return {mSource.begin(), mSource.begin() + inSize}; }
    int Copies() { return mHeap.Queue().mCopies; }

    HeapDevice mHeap;
    // Longer than the default load, so that a test can ask for 24 bytes of the same source. Tests
    // that assign new contents keep the 32 bytes.
    std::vector<char> mSource = std::vector<char>(32, 'a');
    Guid const mGuid = Guid::CreateUnique();
    int mAllocations = 0;
    int mFills = 0;
    // Held as a member so that a test can replace it, for example with one that gives no memory.
    MemoryAllocator mAllocator = [this](DevicePtr const& inDevice, unsigned long long inSize) {
        ++mAllocations;
        return AllocateSharedDeviceMemory(inDevice, inSize, 0);
    };
};

TEST_F(MemoryLoadingTest, ANullGuidAlwaysLoadsAnewAndCachesNothing)
{
    boost::shared_ptr<void> first, second;
    ASSERT_EQ(LoadDevice(first, Guid{}), kResult_Success);
    ASSERT_EQ(LoadDevice(second, Guid{}), kResult_Success);
    // The first buffer is still held, so the second load cannot have been given the same block
    // again.
    EXPECT_NE(first, second);
    EXPECT_EQ(Contents(second), Source());
    EXPECT_EQ(Copies(), 2);
    EXPECT_EQ(GetDeviceAssetCache(mHeap.mDevice).GetCount() + GetHostAssetCache(mHeap.mDevice).GetCount(), 0u);
}

TEST_F(MemoryLoadingTest, AKnownGuidOfTheSameSizeReturnsTheCachedBufferWithoutReadingTheSource)
{
    boost::shared_ptr<void> first, second, resized;
    ASSERT_EQ(LoadDevice(first, mGuid), kResult_Success);
    // Changing the source makes a hit visible: the second load must still show 'a', and the copy
    // count must stay at 1.
    mSource.assign(32, 'b');
    ASSERT_EQ(LoadDevice(second, mGuid), kResult_Success);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Contents(second), std::vector<char>(16, 'a'));
    EXPECT_EQ(Copies(), 1);

    // The guid matches but 24 bytes are not 16, so neither the cached buffer nor its staging may
    // serve. The load reads the current source, now 'b', and its buffer takes over the cache
    // entry.
    ASSERT_EQ(LoadDevice(resized, mGuid, 24), kResult_Success);
    EXPECT_NE(resized, first);
    EXPECT_EQ(Contents(resized, 24), Source(24));
    u64 size = 0;
    EXPECT_EQ(GetDeviceAssetCache(mHeap.mDevice).Find(mGuid, size), resized);
    EXPECT_EQ(size, 24u);
}

TEST_F(MemoryLoadingTest, AnEvictedDeviceBufferIsReloadedFromTheCachedStaging)
{
    boost::shared_ptr<void> first, again;
    ASSERT_EQ(LoadDevice(first, mGuid), kResult_Success);
    // Drops the device entry alone. The staging block stays in the host cache under the same guid,
    // which is why the reload gives 'a' although the source now holds 'b'.
    GetDeviceAssetCache(mHeap.mDevice).Erase(mGuid);
    mSource.assign(32, 'b');
    ASSERT_EQ(LoadDevice(again, mGuid), kResult_Success);
    EXPECT_NE(again, first);
    EXPECT_EQ(Contents(again), std::vector<char>(16, 'a'));
    // The reload needs a second copy to the device but no second host block.
    EXPECT_EQ(Copies(), 2);
    EXPECT_EQ(mHeap.mHostMemory->mAllocations, 1);
}

TEST_F(MemoryLoadingTest, ACallersBufferIsWrittenEvenForAKnownGuidAndNotCached)
{
    boost::shared_ptr<void> cached;
    ASSERT_EQ(LoadDevice(cached, mGuid), kResult_Success);
    boost::shared_ptr<void> own = AllocateSharedDeviceMemory(mHeap.mDevice, 16, 0);
    // Keeps the original buffer alive and its address known, so the check below can tell writing
    // in place from a swap for another buffer.
    boost::shared_ptr<void> const held = own;
    ASSERT_EQ(LoadDevice(own, mGuid), kResult_Success);
    EXPECT_EQ(own, held);
    EXPECT_EQ(Contents(own), Source());
    // One copy for the cached load and one for the caller's buffer: a known guid doesn't excuse
    // the load from writing memory it was handed. The cache entry still names the earlier buffer.
    EXPECT_EQ(Copies(), 2);
    u64 size = 0;
    EXPECT_EQ(GetDeviceAssetCache(mHeap.mDevice).Find(mGuid, size), cached);
}

TEST_F(MemoryLoadingTest, AHostLoadReplacesTheCallersBufferAndFillsOnlyWhatItAllocated)
{
    // An int is far smaller than the 32 bytes loaded, so the host load has to replace this
    // pointer; filling it would write past its end.
    boost::shared_ptr<void> buffer = boost::make_shared<int>(5);
    ASSERT_EQ(LoadHost(buffer, mGuid), kResult_Success);
    EXPECT_EQ(mHeap.mHostMemory->mAllocations, 1);
    boost::shared_ptr<void> again = boost::make_shared<int>(6);
    ASSERT_EQ(LoadHost(again, mGuid), kResult_Success);
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(mFills, 1);
    EXPECT_EQ(Contents(again, 32), Source(32));
}

TEST_F(MemoryLoadingTest, TheStagingBlockReturnsBehindTheCopysEvent)
{
    mHeap.Queue().mEventsComplete = false;
    boost::shared_ptr<void> buffer;
    // With a null guid the cache keeps no staging, so the block goes back to the host pool at
    // once, while the copy is still reading it. The event it carries tells the pool when that copy
    // is done.
    ASSERT_EQ(LoadDevice(buffer, Guid{}), kResult_Success);
    EventPtr const event = mHeap.PooledHostEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->IsComplete());
}

TEST_F(MemoryLoadingTest, NoBufferIsOutOfMemory)
{
    boost::shared_ptr<void> buffer;
    // Leaves the host side working, so this failure comes from the device buffer; mRefuse below
    // then makes the host manager the one that gives nothing.
    mAllocator = [](DevicePtr const&, unsigned long long) { return boost::shared_ptr<void>(); };
    EXPECT_EQ(LoadDevice(buffer, mGuid), kResult_OutOfMemory);
    EXPECT_EQ(buffer, nullptr);
    mHeap.mHostMemory->mRefuse = true;
    EXPECT_EQ(LoadHost(buffer, mGuid), kResult_OutOfMemory);
    EXPECT_EQ(buffer, nullptr);
    // The fill callback must not run when there is no block to fill.
    EXPECT_EQ(mFills, 0);
}

TEST_F(MemoryLoadingTest, AFailedCopyLeavesNoBufferAndTheStagingEventUnchanged)
{
    mHeap.Queue().mCopyResult = kResult_Failure;
    boost::shared_ptr<void> own = AllocateSharedDeviceMemory(mHeap.mDevice, 16, 0);
    EXPECT_EQ(LoadDevice(own, Guid{}), kResult_Failure);
    // The caller's own buffer is let go too, so a failed copy can't be mistaken for loaded data.
    EXPECT_EQ(own, nullptr);
    // No copy was started, so the staging block returns without an event to wait for.
    EXPECT_EQ(mHeap.PooledHostEvent(), nullptr);
}

TEST_F(MemoryLoadingTest, AFailedUnmapIsReturnedAndTheDeviceBufferDropped)
{
    mHeap.Buffers().mUnmapResult = kResult_Failure;
    boost::shared_ptr<void> host, device;
    EXPECT_EQ(LoadHost(host, Guid{}), kResult_Failure);
    // The host buffer is handed out in spite of the failure, so callers have to check the result
    // and not just the pointer. The device load below gives none.
    EXPECT_NE(host, nullptr);
    EXPECT_EQ(LoadDevice(device, mGuid), kResult_Failure);
    EXPECT_EQ(device, nullptr);
    // Staging is unmapped before the copy is queued, so a failed unmap ends the load with no copy
    // made. Neither cache keeps anything of it.
    EXPECT_EQ(Copies(), 0);
    EXPECT_EQ(GetDeviceAssetCache(mHeap.mDevice).GetCount() + GetHostAssetCache(mHeap.mDevice).GetCount(), 0u);
}

// Where a host block is a handle, a map that gives no address must not lead to writing through it.
TEST_F(MemoryLoadingTest, AFailedMapWritesNothing)
{
    mHeap.Buffers().mMapReturnsNull = true;
    boost::shared_ptr<void> host, device;
    EXPECT_EQ(LoadHost(host, mGuid), kResult_Failure);
    // Unlike after a failed unmap, the host buffer is dropped here, since nothing was written to
    // it.
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(mFills, 0);
    EXPECT_EQ(LoadDevice(device, mGuid), kResult_Failure);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(Copies(), 0);
    EXPECT_EQ(GetHostAssetCache(mHeap.mDevice).GetCount(), 0u);
}

// A device that lost its queue, its host pool or its buffer manager (held past a shutdown, or left by a
// failed re-initialisation), or none at all: nothing is loaded and no buffer is given.
TEST_F(MemoryLoadingTest, ADeviceWithoutItsQueueOrManagersLoadsNothing)
{
    struct Case {
        char const* mName;
        // Takes one part away from the device; the loop puts it back before the next case.
        std::function<void(Device&)> mTake;
        bool mHostLoads; // the host load needs no queue
    };
    Case const cases[] = {
        {"no queue", [](Device& ioDevice) { ioDevice.mDefaultCommandQueue.reset(); }, true},
        {"no host pool", [](Device& ioDevice) { ioDevice.mHostMemoryManager.reset(); }, false},
        {"no buffer manager", [](Device& ioDevice) { ioDevice.mBufferManager.reset(); }, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mName);
        Device& device = *mHeap.mDevice;
        // Copies of the three pointers keep the parts alive while the case runs, so that each case
        // lacks exactly one of them.
        CommandQueuePtr const queue = device.mDefaultCommandQueue;
        MemoryManagerPtr const host = device.mHostMemoryManager;
        boost::shared_ptr<DeviceBufferManager> const buffers = device.mBufferManager;
        c.mTake(device);
        // Starts with a buffer that is set, so the null check after the load shows that it was
        // reset and not merely left empty.
        boost::shared_ptr<void> loaded = AllocateSharedDeviceMemory(mHeap.mDevice, 16, 0);
        EXPECT_EQ(LoadDevice(loaded, Guid{}), kResult_Failure);
        EXPECT_EQ(loaded, nullptr);
        boost::shared_ptr<void> staged;
        // A host load takes a block from the host pool and maps it through the buffer manager, so
        // it fails without either of these but succeeds without the queue.
        EXPECT_EQ(LoadHost(staged, Guid{}), c.mHostLoads ? kResult_Success : kResult_Failure);
        EXPECT_EQ(staged != nullptr, c.mHostLoads);
        staged.reset();
        device.mDefaultCommandQueue = queue;
        device.mHostMemoryManager = host;
        device.mBufferManager = buffers;
    }
    EXPECT_EQ(Copies(), 0);
    boost::shared_ptr<void> none;
    EXPECT_EQ(LoadDeviceMemory(nullptr, none, mSource.data(), 16, Guid{}, mAllocator), kResult_Failure);
    EXPECT_EQ(LoadHostMemory(
                  nullptr, [](void*, unsigned long long) {}, none, 16, Guid{}),
              kResult_Failure);
}

// Runs the same helpers on a CUDA device, where a null map has a different meaning.
class CUDAMemoryLoadingTest : public MemoryLoadingTest {
protected:
    CUDAMemoryLoadingTest() : MemoryLoadingTest(kDeviceFramework_CUDA) {}
};

// CUDA's map returns null by design: its host blocks are host addresses.
TEST_F(CUDAMemoryLoadingTest, ANullMapWritesTheBlockItself)
{
    // The same setting makes the load fail on the OpenCL device above. Here the data must go
    // through the block's own address.
    mHeap.Buffers().mMapReturnsNull = true;
    boost::shared_ptr<void> device;
    ASSERT_EQ(LoadDevice(device, mGuid), kResult_Success);
    EXPECT_EQ(Contents(device), Source());
    // The unmap is still called once, although the map gave no address.
    EXPECT_EQ(mHeap.Buffers().mUnmaps, 1);
}

} // namespace
} // namespace KR::Testing
