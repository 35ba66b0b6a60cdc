// The Direct3D 12 queue's launches and submissions: descriptor heaps that run out, lists that cannot be
// closed or replaced, launches without a fresh command, and the order of a separate copy queue.

#include "directx/backend/DirectXTestSupport.h"

#include "core/queue/LaunchKernel.h"
#include "directx/DirectXCommandList.h"
#include "directx/DirectXCommandQueue.h"
#include "directx/DirectXComputeCommand.h"
#include "directx/DirectXResourceWrapper.h"
#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace KR::Testing {
namespace {

constexpr int kWidth = 7;
constexpr int kHeight = 3;
constexpr u64 kImageBytes = kWidth * kHeight * 4 * sizeof(float);
constexpr float kHardCoded[4] = {10.0f, 12.0f, 14.0f, 16.0f}; // what BufferWriteHardCoded writes

std::vector<u8> Pattern(u8 inSeed)
{
    std::vector<u8> bytes(kImageBytes);
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<u8>(index * 7 + inSeed);
    return bytes;
}

std::vector<u8> HardCodedImage()
{
    std::vector<u8> bytes(kImageBytes);
    for (std::size_t pixel = 0; pixel < kWidth * kHeight; ++pixel)
        std::memcpy(bytes.data() + pixel * sizeof(kHardCoded), kHardCoded, sizeof(kHardCoded));
    return bytes;
}

class DirectXQueueTest : public DirectXTest {
protected:
    void SetUp() override
    {
        DirectXTest::SetUp();
        mDevice = std::make_unique<SoftwareDevice>();
        ASSERT_TRUE(mDevice->mDevice);
        mAccess.emplace(mDevice->mDevice);
        mKernel = LoadKernel(mDevice->D3D(), "TestKernelLaunch", "BufferWriteHardCoded");
        ASSERT_TRUE(mKernel);
    }
    void TearDown() override
    {
        mKernel.reset();
        mAccess.reset();
        mDevice.reset();
        DirectXTest::TearDown();
    }

    DevicePtr const& Device() const { return mDevice->mDevice; }
    DirectXCommandQueue& Queue() const { return static_cast<DirectXCommandQueue&>(*Device()->mDefaultCommandQueue); }
    i32 Launch(void* inImage, EventPtr* outEvent = nullptr)
    {
        ComputeCommandPtr const command = Queue().GetComputeCommand(mKernel.get(), ScalarByteCount<int, int, int>());
        if (!command)
            return kResult_Failure;
        if (i32 const bound = BindKernelArguments(Device(), mKernel.get(), command, inImage, kWidth, kWidth, kHeight);
            bound < 0)
            return bound;
        return Queue().LaunchKernel(mKernel.get(), kWidth, kHeight, 1, 1, outEvent);
    }

    std::unique_ptr<SoftwareDevice> mDevice;
    std::optional<ScopedExclusiveDeviceAccess> mAccess;
    std::unique_ptr<DirectXKernelData> mKernel;
};

// Each launch takes two descriptors of a heap of 64: the 33rd goes to a fresh list.
TEST_F(DirectXQueueTest, ALaunchThatDoesNotFitContinuesOnAFreshList)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(1));
    for (int launch = 0; launch < 32; ++launch)
        ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_FALSE(Queue().mComputeCommandList->mDescriptorHeap->HasSpace(1));
    EventPtr const before = Queue().mLastComputeEvent;
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_NE(Queue().mLastComputeEvent, before); // the full list was submitted
    EXPECT_EQ(Queue().mComputeCommandList->mDescriptorHeap->mUsed, 2);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

TEST_F(DirectXQueueTest, ALaunchOfMoreDescriptorsThanAHeapHoldsFails)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(2));
    for (u32 const buffers : {63u, 64u}) {
        SCOPED_TRACE(buffers);
        ComputeCommandPtr const command = Queue().GetComputeCommand(mKernel.get(), 4);
        ASSERT_TRUE(command);
        for (u32 index = 0; index < buffers; ++index)
            ASSERT_EQ(command->SetBuffer(image.get(), 0), kResult_Success);
        ASSERT_EQ(command->SetArgument(&kWidth, 4, 4), kResult_Success);
        EXPECT_EQ(Queue().EnsureDescriptorSpace(), buffers == 63 ? kResult_Success : kResult_Failure);
        // Either way the binding order of the kernel does not match, and nothing is dispatched.
        EXPECT_EQ(Queue().LaunchKernel(mKernel.get(), 1, 1, 1, 1, nullptr), kResult_Failure);
    }
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

TEST_F(DirectXQueueTest, ALaunchNeedsAFreshCommandForItsKernel)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(3));
    EXPECT_EQ(Queue().LaunchKernel(mKernel.get(), 1, 1, 1, 1, nullptr), kResult_Failure);
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_EQ(Queue().LaunchKernel(mKernel.get(), 1, 1, 1, 1, nullptr), kResult_Failure); // already launched
    // A half-bound command is not launched for another kernel.
    ComputeCommandPtr const halfBound = Queue().GetComputeCommand(mKernel.get(), 12);
    ASSERT_TRUE(halfBound);
    ASSERT_EQ(halfBound->SetBuffer(image.get(), 0), kResult_Success);
    auto const other = LoadKernel(mDevice->D3D(), "TestKernelLaunch", "BufferWriteHardCoded");
    EXPECT_EQ(Queue().LaunchKernel(other.get(), 1, 1, 1, 1, nullptr), kResult_Failure);
    // Nor once making its successor failed.
    ComputeCommandPtr const abandoned = Queue().GetComputeCommand(mKernel.get(), 12);
    ASSERT_TRUE(abandoned);
    mDriver.FailCall("CreateCommittedResource", 1);
    EXPECT_FALSE(Queue().GetComputeCommand(mKernel.get(), 12));
    EXPECT_EQ(Queue().LaunchKernel(mKernel.get(), 1, 1, 1, 1, nullptr), kResult_Failure);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// Direct3D 12 dispatches at most 65535 groups each way: a launch of more is refused before anything is
// recorded, and the queue goes on.
TEST_F(DirectXQueueTest, ALaunchOfMoreGroupsThanADispatchTakesIsRefused)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(5));
    for (auto const& [groupsX, groupsY] : {std::pair{65536, 1}, std::pair{1, 65536}, std::pair{-1, 1}}) {
        SCOPED_TRACE(std::to_string(groupsX) + " x " + std::to_string(groupsY));
        ComputeCommandPtr const command = Queue().GetComputeCommand(mKernel.get(), ScalarByteCount<int, int, int>());
        ASSERT_TRUE(command);
        ASSERT_EQ(BindKernelArguments(Device(), mKernel.get(), command, image.get(), kWidth, kWidth, kHeight),
                  kResult_Success);
        EventPtr done;
        EXPECT_EQ(Queue().LaunchKernel(mKernel.get(), groupsX, groupsY, 1, 1, &done), kResult_Failure);
        EXPECT_FALSE(Queue().mComputeCommandList->mHasCommands) << "nothing recorded";
    }
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), Pattern(5));
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// No kernel may access host memory (the upload and readback heaps): a launch that binds it is refused,
// and the driver sees nothing of it.
TEST_F(DirectXQueueTest, ALaunchIntoHostMemoryIsRefused)
{
    for (u32 const flags : {0u, DirectXResourceWrapper::kReadbackHeapFlag}) {
        SCOPED_TRACE(flags);
        boost::shared_ptr<void> const host = AllocateSharedHostMemory(Device(), kImageBytes, flags);
        ASSERT_TRUE(host);
        ExpectAssertions const expected;
        EventPtr done;
        EXPECT_EQ(Launch(host.get(), &done), kResult_Failure);
    }
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(8));
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// A list that cannot be closed is not submitted, and one that cannot be replaced is made again later;
// the launch or copy that met either fails, and the queue goes on.
TEST_F(DirectXQueueTest, AFailedCloseOrReplacementFailsTheLaunchOrCopy)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(4));
    for (char const* entry : {"Close", "CreateCommandList", "CreateDescriptorHeap"}) {
        SCOPED_TRACE(entry);
        ExpectAssertions const expected;
        mDriver.FailCall(entry, 1);
        EventPtr done;
        EXPECT_EQ(Launch(image.get(), &done), kResult_Failure);
        mDriver.FailCall(entry, 0);
        ASSERT_EQ(Launch(image.get(), &done), kResult_Success);
        ASSERT_TRUE(done);
        done->Wait();
    }
    ExpectAssertions const expected;
    mDriver.FailCall("Close", 1);
    boost::shared_ptr<void> const host = AllocateSharedHostMemory(Device(), kImageBytes, 0);
    EXPECT_EQ(Queue().CopyHostToDevice(host.get(), image.get(), kImageBytes, nullptr, false), kResult_Failure);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// A copy through a staging buffer submits its list before its own flush: when that list cannot be closed,
// the copy fails and the texture keeps what it held.
TEST_F(DirectXQueueTest, ACopyThroughAStagingBufferWhoseListCannotBeClosedFails)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(30));
    boost::shared_ptr<void> const texture =
        AllocateSharedDeviceImage(Device(), kWidth, kHeight, kPixelFormat_GPU_BGRA_4444_32f);
    ASSERT_TRUE(texture.get());
    int const pitch = kWidth * 4 * sizeof(float); // 112 bytes, not a multiple of 256
    auto const upload = [&](void const* inBuffer) {
        return Queue().CopyBufferToTexture(inBuffer, 0, pitch, kPixelFormat_GPU_BGRA_4444_32f, texture.get(), kWidth,
                                           kHeight, 1);
    };
    ASSERT_EQ(upload(image.get()), kResult_Success);
    boost::shared_ptr<void> const other = Upload(Device(), Pattern(31));
    {
        ExpectAssertions const expected;
        mDriver.FailCall("Close", 1);
        EXPECT_EQ(upload(other.get()), kResult_Failure);
        mDriver.FailCall("Close", 0);
    }
    boost::shared_ptr<void> const back = Upload(Device(), Pattern(32));
    ASSERT_EQ(Queue().CopyTextureToBuffer(texture.get(), 0, pitch, kPixelFormat_GPU_BGRA_4444_32f, back.get(), kWidth,
                                          kHeight, 1),
              kResult_Success);
    EXPECT_EQ(Download(Device(), back.get(), kImageBytes), Pattern(30));
}

// Under "KR.ForceSync" a launch waits for its event; one that cannot follow the work fails the launch, and
// its command stays until a later event has passed.
TEST_F(DirectXQueueTest, AForcedWaitOnAnEventWithoutASignalKeepsTheCommand)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(33));
    Queue().mForceSync = true;
    {
        ExpectAssertions const expected;
        mDriver.FailCall("Signal", 1);
        EXPECT_EQ(Launch(image.get()), kResult_Failure);
        mDriver.FailCall("Signal", 0);
    }
    ASSERT_EQ(Queue().mPendingSubmissions.size(), 1u);
    EXPECT_EQ(Queue().mPendingSubmissions.front().mCommands.size(), 1u);
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    Queue().mForceSync = false;
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// A read-back into upload memory moves the bytes once an event after the copy has passed: when the event of
// the copy's submission, or the one made to wait for it, cannot follow the copy, the read-back fails
// instead of moving them early.
TEST_F(DirectXQueueTest, AReadBackIntoUploadMemoryFailsWhenItsEventCannotFollowTheCopy)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(34));
    boost::shared_ptr<void> const host = AllocateSharedHostMemory(Device(), kImageBytes, 0);
    ASSERT_TRUE(host);
    for (unsigned const signal : {1u, 2u}) {
        SCOPED_TRACE(signal);
        ExpectAssertions const expected;
        mDriver.FailCall("Signal", signal);
        EXPECT_EQ(Queue().CopyDeviceToHost(image.get(), host.get(), kImageBytes, nullptr, false), kResult_Failure);
        mDriver.FailCall("Signal", 0);
    }
    ASSERT_EQ(Queue().CopyDeviceToHost(image.get(), host.get(), kImageBytes, nullptr, false), kResult_Success);
    void* const mapped = Device()->mBufferManager->MapData(host.get(), kImageBytes, nullptr, false);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<u8>(static_cast<u8*>(mapped), static_cast<u8*>(mapped) + kImageBytes), Pattern(34));
    Device()->mBufferManager->UnmapData(host.get(), mapped, nullptr, false);
}

// A null buffer, which operations pass for an argument their kernel does not read, is bound as the queue's
// placeholder buffer; the placeholder is made when the first null buffer is bound, and a launch whose
// placeholder cannot be made fails.
TEST_F(DirectXQueueTest, ANullBufferIsBoundAsAPlaceholderMadeForTheFirstOne)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(6));
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    EXPECT_FALSE(Queue().mPlaceholderBuffer) << "made for a launch without a null buffer";
    auto const launchIntoNull = [&] {
        ComputeCommandPtr const command = Queue().GetComputeCommand(mKernel.get(), ScalarByteCount<int, int, int>());
        if (!command)
            return kResult_Failure;
        // One pixel: the placeholder holds 256 bytes.
        if (i32 const bound = BindKernelArguments(Device(), mKernel.get(), command, nullptr, 1, 1, 1); bound < 0)
            return bound;
        return Queue().LaunchKernel(mKernel.get(), 1, 1, 1, 1, nullptr);
    };
    {
        ExpectAssertions const expected;
        mDriver.FailCall("CreateCommittedResource", 2); // the first makes the command's constant buffer
        EXPECT_EQ(launchIntoNull(), kResult_OutOfMemory);
        EXPECT_FALSE(Queue().mPlaceholderBuffer);
    }
    mDriver.FailCall("CreateCommittedResource", 0);
    EXPECT_EQ(launchIntoNull(), kResult_Success);
    EXPECT_TRUE(Queue().mPlaceholderBuffer);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// A submission releases the commands of those before it that have completed; the event poll, which
// releases them too, cannot run here (the test holds the device's exclusive access).
TEST_F(DirectXQueueTest, ASubmissionReleasesTheCommandsOfThoseThatHaveCompleted)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(7));
    EventPtr first;
    ASSERT_EQ(Launch(image.get(), &first), kResult_Success);
    ASSERT_EQ(Queue().mPendingSubmissions.size(), 1u);
    first->Wait();
    EventPtr second;
    ASSERT_EQ(Launch(image.get(), &second), kResult_Success);
    ASSERT_EQ(Queue().mPendingSubmissions.size(), 1u);
    EXPECT_EQ(Queue().mPendingSubmissions.front().mEvent, second);
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// A copy at a pitch that Direct3D 12 cannot address keeps its staging buffer, and every submission keeps
// its list, until the work has completed; the next submission releases them too.
TEST_F(DirectXQueueTest, ASubmissionReleasesTheListsAndStagingBuffersOfThoseThatHaveCompleted)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(8));
    boost::shared_ptr<void> const texture =
        AllocateSharedDeviceImage(Device(), kWidth, kHeight, kPixelFormat_GPU_BGRA_4444_32f);
    ASSERT_TRUE(texture.get());
    int const pitch = kWidth * 4 * sizeof(float); // 112 bytes, not a multiple of 256
    ASSERT_EQ(Queue().CopyBufferToTexture(image.get(), 0, pitch, kPixelFormat_GPU_BGRA_4444_32f, texture.get(), kWidth,
                                          kHeight, 1),
              kResult_Success);
    std::vector<boost::weak_ptr<void>> kept;
    for (auto const& pending : Queue().mPendingSubmissions) {
        pending.mEvent->Wait();
        if (pending.mKept)
            kept.push_back(pending.mKept);
    }
    // The staging buffer at least: the copy list may have gone already, released by the staging buffer's
    // own submission once the copy had run.
    ASSERT_FALSE(kept.empty()) << "no staging buffer kept";
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    Queue().Flush();
    for (auto const& released : kept)
        EXPECT_TRUE(released.expired());
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// An event whose fence could not be made reads as complete at once but tells nothing of the work: the
// launch that asked for it fails, and what its submission keeps stays until the event of a later
// submission to the queue has completed.
TEST_F(DirectXQueueTest, WhatASubmissionWithoutAFenceKeepsWaitsForALaterOne)
{
    boost::shared_ptr<void> const image = Upload(Device(), Pattern(9));
    {
        ExpectAssertions const expected;
        mDriver.FailCall("CreateFence", 1);
        EventPtr untracked;
        ASSERT_EQ(Launch(image.get(), &untracked), kResult_Failure);
        mDriver.FailCall("CreateFence", 0);
        ASSERT_TRUE(untracked && untracked->IsComplete());
    }
    ASSERT_EQ(Queue().mPendingSubmissions.size(), 1u);
    boost::weak_ptr<void> const list = Queue().mPendingSubmissions.front().mKept;
    EventPtr tracked;
    ASSERT_EQ(Launch(image.get(), &tracked), kResult_Success);
    EXPECT_FALSE(list.expired()) << "released on the word of an event without a fence";
    tracked->Wait();
    ASSERT_EQ(Launch(image.get()), kResult_Success);
    Queue().Flush();
    EXPECT_TRUE(list.expired());
    EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
}

// A list dropped unsubmitted puts the resources it moved back into the states they had; a wrapper that a
// pool destroyed while the list was open is left alone.
TEST_F(DirectXQueueTest, ADroppedListRestoresTheStatesOfTheResourcesThatStillLive)
{
    auto const list = CreateDirectXCommandList<DirectXComputeCommandList>(Device());
    ASSERT_TRUE(list);
    std::unique_ptr<DirectXResourceWrapper> const kept(DirectXResourceWrapper::Create(Device(), 0, false, 256));
    std::unique_ptr<DirectXResourceWrapper> gone(DirectXResourceWrapper::Create(Device(), 0, false, 256));
    ASSERT_TRUE(kept && gone);
    u32 const before = kept->mCurrentState;
    for (DirectXResourceWrapper* buffer : {kept.get(), gone.get()}) {
        ASSERT_TRUE(list->EnqueueTransitionBarrier(buffer, D3D12_RESOURCE_STATE_COPY_SOURCE));
        ASSERT_TRUE(list->EnqueueTransitionBarrier(buffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS));
    }
    EXPECT_EQ(kept->mCurrentState, u32{D3D12_RESOURCE_STATE_UNORDERED_ACCESS});
    gone.reset(); // the address sanitizer reports a write into it
    list->RestoreTrackedStates();
    EXPECT_EQ(kept->mCurrentState, before);
    EXPECT_TRUE(list->mTransitions.empty());
}

class DirectXCopyQueueTest : public DirectXQueueTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        mFlags.emplace(FlagMap{{"KRDX.SeparateCopyQueue", GetParam() ? "true" : "false"}});
        DirectXQueueTest::SetUp();
    }
    void TearDown() override
    {
        DirectXQueueTest::TearDown();
        mFlags.reset();
    }

    std::optional<ScopedFlags> mFlags;
};

// Uploads wait for the kernels before them, kernels wait for the uploads and downloads before them, and
// an event of the queue covers both queues.
TEST_P(DirectXCopyQueueTest, CopiesAndKernelsRunInTheOrderTheyWereQueued)
{
    EXPECT_EQ(static_cast<bool>(Queue().mSyncPoint), GetParam());
    EXPECT_EQ(Queue().mCopyQueue.Get() != Queue().mComputeQueue.Get(), GetParam());
    boost::shared_ptr<void> const image = AllocateSharedDeviceMemory(Device(), kImageBytes, 0);
    boost::shared_ptr<void> const host = AllocateSharedHostMemory(Device(), kImageBytes, 0);
    boost::shared_ptr<void> const readback =
        AllocateSharedHostMemory(Device(), kImageBytes, DirectXResourceWrapper::kReadbackHeapFlag);
    boost::shared_ptr<void> const readback2 =
        AllocateSharedHostMemory(Device(), kImageBytes, DirectXResourceWrapper::kReadbackHeapFlag);
    std::vector<u8> const pattern = Pattern(5);
    void* const mapped = Device()->mBufferManager->MapData(host.get(), kImageBytes, nullptr, false);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(mapped, pattern.data(), pattern.size());
    Device()->mBufferManager->UnmapData(host.get(), mapped, nullptr, false);
    CommandQueue& queue = Queue();
    for (int round = 0; round < 4; ++round) {
        // kernel, download, upload, download: no event is waited for in between.
        ASSERT_EQ(Launch(image.get()), kResult_Success);
        ASSERT_EQ(queue.CopyDeviceToHost(image.get(), readback.get(), kImageBytes, nullptr, false), kResult_Success);
        ASSERT_EQ(queue.CopyHostToDevice(host.get(), image.get(), kImageBytes, nullptr, false), kResult_Success);
        ASSERT_EQ(queue.CopyDeviceToHost(image.get(), readback2.get(), kImageBytes, nullptr, false), kResult_Success);
        Device()->Synchronize();
        EXPECT_TRUE(Queue().mLastCopyEvent->IsComplete() && Queue().mLastComputeEvent->IsComplete());
        for (auto const& [buffer, expected] :
             {std::pair{readback.get(), HardCodedImage()}, std::pair{readback2.get(), pattern}}) {
            void* const read = Device()->mBufferManager->MapData(buffer, kImageBytes, nullptr, false);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(std::vector<u8>(static_cast<u8*>(read), static_cast<u8*>(read) + kImageBytes), expected)
                << "round " << round;
            Device()->mBufferManager->UnmapData(buffer, read, nullptr, false);
        }
    }
    if (GetParam()) {
        EXPECT_GE(Queue().mSyncPoint->mValue, 4u * 4u);
    }
}

// RecordEvent, Flush and Synchronize return no result: when the list of a batched launch cannot be closed
// there, its event cannot follow it, or (with two queues) the event cannot be ordered after the copy
// queue, the event still completes, the next launch or copy fails in its stead, and the one after goes on.
TEST_P(DirectXCopyQueueTest, ALaunchLostWhereNoResultIsReturnedFailsTheNextLaunchOrCopy)
{
    boost::shared_ptr<void> const readback =
        AllocateSharedHostMemory(Device(), kImageBytes, DirectXResourceWrapper::kReadbackHeapFlag);
    ASSERT_TRUE(readback);
    std::pair<char const*, std::function<void()>> const submitters[] = {
        {"RecordEvent",
         [&] {
             EventPtr const event = Queue().RecordEvent();
             ASSERT_TRUE(event);
             event->Wait();
         }},
        {"Flush", [&] { Queue().Flush(); }},
        {"Synchronize", [&] { Device()->Synchronize(); }},
    };
    std::vector<std::string> entries{"Close", "Signal"};
    if (GetParam())
        entries.emplace_back("Wait");
    u8 seed = 20;
    for (std::string const& entry : entries) {
        for (auto const& [name, submit] : submitters) {
            if (entry == "Wait" && std::string(name) == "Flush")
                continue; // makes no event, so orders nothing
            for (bool const nextIsCopy : {false, true}) {
                SCOPED_TRACE(entry + " at " + name + (nextIsCopy ? ", then a copy" : ", then a launch"));
                boost::shared_ptr<void> const image = Upload(Device(), Pattern(++seed));
                ASSERT_EQ(Launch(image.get()), kResult_Success);
                {
                    ExpectAssertions const expected;
                    mDriver.FailCall(entry.c_str(), 1);
                    submit();
                    mDriver.FailCall(entry.c_str(), 0);
                }
                EventPtr done;
                if (nextIsCopy) {
                    EXPECT_EQ(Queue().CopyDeviceToHost(image.get(), readback.get(), kImageBytes, &done, false),
                              kResult_Failure);
                } else {
                    EXPECT_EQ(Launch(image.get(), &done), kResult_Failure);
                }
                ASSERT_EQ(Launch(image.get(), &done), kResult_Success);
                ASSERT_TRUE(done);
                done->Wait();
                EXPECT_EQ(Download(Device(), image.get(), kImageBytes), HardCodedImage());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SeparateCopyQueue, DirectXCopyQueueTest, ::testing::Bool());

} // namespace
} // namespace KR::Testing
