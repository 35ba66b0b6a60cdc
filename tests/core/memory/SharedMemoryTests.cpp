// Shared scratch allocations and the one-shot gate.
#include "DeviceFixture.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <thread>
#include <tuple>

namespace KR::Testing {
namespace {

TEST(SharedMemory, ARefusedAllocationTestsEmptyAndReturnsNothing)
{
    HeapDevice heap;
    heap.mDeviceMemory->mRefuse = true;
    boost::shared_ptr<void> block = AllocateSharedDeviceMemory(heap.mDevice, 64, 0);
    EXPECT_EQ(block, nullptr);
    block.reset();
    EXPECT_TRUE(heap.mDeviceMemory->mPendingReleases.empty());
}

TEST(SharedMemory, ADroppedBlockReturnsAtOnceForTheSameFlagsOnly)
{
    HeapDevice heap;
    void* const plain = AllocateSharedHostMemory(heap.mDevice, 64, 0).get(); // each dropped at once
    void* const flagged = AllocateSharedHostMemory(heap.mDevice, 64, 4).get();
    EXPECT_EQ(heap.mHostMemory->mAllocations, 2);
    EXPECT_EQ(AllocateSharedHostMemory(heap.mDevice, 64, 0).get(), plain);
    EXPECT_EQ(AllocateSharedHostMemory(heap.mDevice, 64, 4).get(), flagged);
    EXPECT_EQ(heap.mHostMemory->mAllocations, 2);
}

TEST(SharedMemory, ABlockKeepsItsManagerAlive)
{
    HeapDevice heap;
    boost::shared_ptr<void> block = AllocateSharedDeviceMemory(heap.mDevice, 64, 0);
    boost::weak_ptr<HeapDeviceMemoryManager> const manager = heap.mDeviceMemory;
    heap.mDeviceMemory.reset();
    heap.mDevice->mDeviceMemoryManager.reset();
    EXPECT_FALSE(manager.expired());
    block.reset();
    EXPECT_TRUE(manager.expired());
}

TEST(SharedMemory, ADroppedImageReturnsAtOnceForTheSameShapeOnly)
{
    HeapDevice heap;
    qelmediatypes::PixelFormat const format = kPixelFormat_GPU_BGRA_4444_32f;
    void* const image = AllocateSharedDeviceImage(heap.mDevice, 19, 17, format).get(); // dropped at once
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(heap.mDeviceMemory->mAllocations, 1);
    EXPECT_EQ(AllocateSharedDeviceImage(heap.mDevice, 19, 17, format).get(), image);
    EXPECT_EQ(heap.mDeviceMemory->mAllocations, 1);
    boost::shared_ptr<void> const held = AllocateSharedDeviceImage(heap.mDevice, 19, 17, format);
    for (auto const& [width, height, other] :
         {std::tuple{17, 19, format}, std::tuple{19, 17, kPixelFormat_GPU_BGRA_4444_16f}})
        EXPECT_NE(AllocateSharedDeviceImage(heap.mDevice, width, height, other).get(), held.get());
    EXPECT_EQ(heap.mDeviceMemory->mAllocations, 3);

    heap.mDeviceMemory->mRefuse = true;
    boost::shared_ptr<void> refused = AllocateSharedDeviceImage(heap.mDevice, 23, 5, format);
    EXPECT_EQ(refused, nullptr);
    refused.reset();
    EXPECT_TRUE(heap.mDeviceMemory->mPendingReleases.empty());
}

TEST(OpenGate, ReleasesWaitersOnceAndLetsLaterOnesPass)
{
    qelcore::threads::OpenOnceGate gate;
    boost::shared_ptr<qelcore::threads::Gate> const held = gate.mWeakGate.lock();
    bool passed = false;
    std::thread waiter([&] { passed = held->PassThrough(10000); });
    OpenGate(gate);
    waiter.join();
    EXPECT_TRUE(passed);
    EXPECT_EQ(gate.mGate, nullptr);
    OpenGate(gate);
    EXPECT_TRUE(held->PassThrough(0));
}

} // namespace
} // namespace KR::Testing
