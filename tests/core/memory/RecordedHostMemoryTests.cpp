// The states of a scoped host block: mapped, record pending, and the event it goes back with.
#include "DeviceFixture.h"

#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

class RecordedHostMemoryTest : public ::testing::Test {
protected:
    explicit RecordedHostMemoryTest(DeviceFramework inFramework = kDeviceFramework_OpenCL) : mHeap(inFramework) {}

    HeapDevice mHeap;
};

TEST_F(RecordedHostMemoryTest, AnUntouchedBlockGoesBackWithNoEvent)
{
    void* address = nullptr;
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 4);
        address = block.GetCPUAddress();
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(address, block.mHostMemory);
    }
    EXPECT_EQ(mHeap.PooledHostEvent(), nullptr);
    EXPECT_EQ(mHeap.mHostMemory->Allocate(64, nullptr, 4), address);
}

TEST_F(RecordedHostMemoryTest, AMappedBlockIsUnmappedAndGoesBackWithARecordedEvent)
{
    mHeap.Queue().mEventsComplete = false;
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        EXPECT_EQ(block.Map(), kResult_Success);
        EXPECT_EQ(block.Map(), kResult_Success);
        EXPECT_EQ(mHeap.Buffers().mMaps, 1);
        EXPECT_EQ(block.GetCPUAddress(), block.mMappedPointer);
        EXPECT_EQ(block.Unmap(), kResult_Success);
        EXPECT_EQ(block.Map(), kResult_Success);
        EXPECT_EQ(mHeap.Buffers().mMaps, 2);
    }
    EXPECT_EQ(mHeap.Buffers().mUnmaps, 2);
    EventPtr const event = mHeap.PooledHostEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(event->IsComplete());
}

TEST_F(RecordedHostMemoryTest, RecordKeepsTheGivenEventOrRecordsTheQueuesPosition)
{
    auto const given = boost::make_shared<FakeEvent>(false);
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        block.Map();
        block.Record(given);
        EXPECT_FALSE(block.mRecordPending);
        EXPECT_NE(block.mMappedPointer, nullptr);
    }
    EXPECT_EQ(mHeap.PooledHostEvent(), given);
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        block.Record({});
        EXPECT_NE(block.mReleaseEvent, nullptr);
        EXPECT_NE(block.mReleaseEvent, given);
    }
}

TEST_F(RecordedHostMemoryTest, AFailedUnmapKeepsTheMappingAndTheBlockStillGoesBack)
{
    mHeap.Buffers().mUnmapResult = kResult_Failure;
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        block.Map();
        EXPECT_EQ(block.Unmap(), kResult_Failure);
        EXPECT_NE(block.mMappedPointer, nullptr);
    }
    EXPECT_EQ(mHeap.Buffers().mUnmaps, 2);
    EXPECT_NE(mHeap.PooledHostEvent(), nullptr);
}

// On a framework whose host blocks are handles, a map without an address leaves nothing to write to.
TEST_F(RecordedHostMemoryTest, AFailedMapGivesNoCPUAddress)
{
    mHeap.Buffers().mMapReturnsNull = true;
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        EXPECT_EQ(block.Map(), kResult_Failure);
        EXPECT_EQ(block.GetCPUAddress(), nullptr);
        mHeap.Buffers().mMapReturnsNull = false;
        EXPECT_EQ(block.Map(), kResult_Success);
        EXPECT_NE(block.GetCPUAddress(), nullptr);
    }
    EXPECT_NE(mHeap.PooledHostEvent(), nullptr);
}

// Without a block, because the pool refused one or because the device has been shut down and has no
// pool, nothing is mapped or released.
TEST_F(RecordedHostMemoryTest, WithoutABlockNothingIsMappedOrReleased)
{
    for (bool const shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "no pool" : "refused");
        mHeap.mHostMemory->mRefuse = !shutDown;
        mHeap.mDevice->mHostMemoryManager = shutDown ? nullptr : mHeap.mHostMemory;
        {
            ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
            EXPECT_EQ(block.GetCPUAddress(), nullptr);
            EXPECT_EQ(block.Map(), kResult_OutOfMemory);
            EXPECT_EQ(block.Unmap(), kResult_Success);
            block.Record({});
        }
        EXPECT_EQ(mHeap.Buffers().mMaps + mHeap.Buffers().mUnmaps, 0);
        EXPECT_TRUE(mHeap.mHostMemory->mPendingReleases.empty());
    }
    mHeap.mDevice->mHostMemoryManager = mHeap.mHostMemory;
}

// A block taken before the device lost its queue and buffer manager (a shut-down device held past it, a
// failed re-initialisation) records no event and maps nothing, and still goes back to its pool.
TEST_F(RecordedHostMemoryTest, ADeviceWithoutItsQueueOrBufferManagerIsNotReached)
{
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        ASSERT_NE(block.mHostMemory, nullptr);
        CommandQueuePtr const queue = mHeap.mDevice->mDefaultCommandQueue;
        boost::shared_ptr<DeviceBufferManager> const buffers = mHeap.mDevice->mBufferManager;
        mHeap.mDevice->mDefaultCommandQueue.reset();
        mHeap.mDevice->mBufferManager.reset();
        EXPECT_EQ(block.Map(), kResult_Failure);
        block.Record({});
        EXPECT_EQ(block.mReleaseEvent, nullptr);
        mHeap.mDevice->mBufferManager = buffers;
        mHeap.mDevice->mDefaultCommandQueue = queue;
    }
    EXPECT_EQ(mHeap.Buffers().mMaps, 0);
    EXPECT_EQ(mHeap.mHostMemory->mPendingReleases.size(), 1u);
    ScopedRecordedHostMemory const withoutDevice(nullptr, 64, 0);
    EXPECT_EQ(withoutDevice.mHostMemory, nullptr);
}

class CUDARecordedHostMemoryTest : public RecordedHostMemoryTest {
protected:
    CUDARecordedHostMemoryTest() : RecordedHostMemoryTest(kDeviceFramework_CUDA) {}
};

// CUDA's map gives no address by design: the block is the CPU address, and there is nothing to unmap.
TEST_F(CUDARecordedHostMemoryTest, TheBlockIsTheCPUAddressAndTheReleaseStillCarriesAnEvent)
{
    mHeap.Buffers().mMapReturnsNull = true;
    {
        ScopedRecordedHostMemory block(mHeap.mDevice, 64, 0);
        EXPECT_EQ(block.Map(), kResult_Success);
        EXPECT_EQ(block.GetCPUAddress(), block.mHostMemory);
        EXPECT_EQ(block.Unmap(), kResult_Success);
    }
    EXPECT_EQ(mHeap.Buffers().mUnmaps, 0);
    EXPECT_NE(mHeap.PooledHostEvent(), nullptr);
}

} // namespace
} // namespace KR::Testing
