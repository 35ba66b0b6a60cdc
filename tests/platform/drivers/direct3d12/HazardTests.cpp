// Work that reads or writes what earlier work wrote, with nothing that orders the two: a missing UAV
// barrier between dispatches of one submission, and a missing fence wait between two queues (also before
// a queue overwrites what another read). Each is
// reported when the list is executed, whatever the timing, and the same work ordered is not.
#include "D3D12DispatchTest.h"

namespace KR::Testing {
namespace {

constexpr UINT kWords = 7;

uint32_t Word(UINT inIndex) { return 7 * inIndex + 2; }

std::vector<uint8_t> Words()
{
    std::vector<uint8_t> bytes(kWords * 4);
    for (UINT i = 0; i < kWords; ++i) {
        uint32_t const value = Word(i);
        std::memcpy(&bytes[i * 4], &value, 4);
    }
    return bytes;
}

class D3D12HazardTest : public D3D12DispatchTest {
protected:
    void SetUp() override
    {
        D3D12DispatchTest::SetUp();
        mRootSignature = MakeRootSignature(
            {Table({Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 0), Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, 1)})});
        ASSERT_EQ(MakePipeline("Step", mRootSignature.Get(), mPipeline), S_OK);
    }
    void TearDown() override
    {
        mPipeline.Reset();
        mRootSignature.Reset();
        D3D12DispatchTest::TearDown();
    }

    // Records a dispatch of out[i] = 3 * in[i] + 1 with the views at inSlot and the one after.
    void Step(ID3D12Resource* inInput, ID3D12Resource* inOutput, UINT inSlot)
    {
        AddUav(inInput, inSlot);
        AddUav(inOutput, inSlot + 1);
        Bind(mPipeline.Get(), mRootSignature.Get());
        mList->SetComputeRootDescriptorTable(
            0, {mHeap->GetGPUDescriptorHandleForHeapStart().ptr + UINT64{inSlot} * mIncrement});
        mList->Dispatch(kWords, 1, 1);
    }
    void UavBarrier(ID3D12Resource* inResource)
    {
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        barrier.UAV.pResource = inResource;
        mList->ResourceBarrier(1, &barrier);
    }
    // The words of a buffer in the unordered-access state, as 3 * (3 * Word + 1) + 1 should be.
    void ExpectTwoSteps(ID3D12Resource* inBuffer)
    {
        std::vector<uint8_t> const bytes = ReadBack(inBuffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        for (UINT i = 0; i < kWords; ++i) {
            uint32_t value = 0;
            std::memcpy(&value, &bytes[i * 4], 4);
            EXPECT_EQ(value, 3 * (3 * Word(i) + 1) + 1) << "word " << i;
        }
    }

    Ref<ID3D12RootSignature> mRootSignature;
    Ref<ID3D12PipelineState> mPipeline;
};

// The second dispatch reads the buffer that the first wrote; a UAV barrier of that buffer, or of every
// resource, orders them, and so does the end of an ExecuteCommandLists call.
TEST_F(D3D12HazardTest, ADispatchReadingWhatAnotherWroteNeedsABarrierBetween)
{
    enum Between { kNothing, kBarrierOfTheBuffer, kBarrierOfAll, kAnotherSubmission };
    struct Case {
        char const* mName;
        Between mBetween;
        bool mReported;
    };
    Case const cases[] = {
        {"nothing", kNothing, true},
        {"a UAV barrier of the buffer", kBarrierOfTheBuffer, false},
        {"a UAV barrier of every resource", kBarrierOfAll, false},
        {"another ExecuteCommandLists call", kAnotherSubmission, false},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mName);
        Ref<ID3D12Resource> input = Upload(Words());
        Ref<ID3D12Resource> middle = Upload(std::vector<uint8_t>(kWords * 4, kMarker));
        Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(kWords * 4, kMarker));
        middle->SetName(L"Middle");
        for (ID3D12Resource* buffer : {input.Get(), middle.Get(), output.Get()})
            Transition(buffer, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        Step(input.Get(), middle.Get(), 0);
        if (test.mBetween == kBarrierOfTheBuffer)
            UavBarrier(middle.Get());
        else if (test.mBetween == kBarrierOfAll)
            UavBarrier(nullptr);
        else if (test.mBetween == kAnotherSubmission)
            Run();
        Step(middle.Get(), output.Get(), 2);
        Run();
        std::vector<std::string> const messages = TakeMessages();
        if (test.mReported) {
            ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
            EXPECT_TRUE(AnyHolds(messages, "reads or writes resource 'Middle', which dispatch 4 of command list wrote, "
                                           "with no UAV barrier or transition of it between them"))
                << messages[0];
            EXPECT_TRUE(AnyHolds(messages, "dispatch 5 of command list")) << messages[0];
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{});
            ExpectTwoSteps(output.Get());
        }
    }
}

// A buffer that a second queue (a copy queue, as the library may run) wrote is used by the first queue:
// only a wait for a fence value that the second queue signalled after the copy orders the two. The
// copy's list is executed first and the work is short, so that only the rule can find the fault.
TEST_F(D3D12HazardTest, AQueueUsingWhatAnotherQueueWroteWaitsForItsFence)
{
    enum Wait { kNoWait, kWaitAfterTheCopy, kWaitBeforeTheCopy };
    struct Case {
        char const* mName;
        Wait mWait;
        bool mReported;
    };
    Case const cases[] = {
        {"no wait", kNoWait, true},
        {"a wait for the signal after the copy", kWaitAfterTheCopy, false},
        {"a wait for a signal before the copy", kWaitBeforeTheCopy, true},
    };
    D3D12_COMMAND_QUEUE_DESC const desc{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_HIGH,
                                        D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    Ref<ID3D12CommandQueue> copyQueue;
    Ref<ID3D12CommandAllocator> copyAllocator;
    Ref<ID3D12Fence> copied;
    ASSERT_EQ(mDevice->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, copyQueue.Out()), S_OK);
    copyQueue->SetName(L"CopyQueue");
    ASSERT_EQ(mDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                              copyAllocator.Out()),
              S_OK);
    ASSERT_EQ(mDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, copied.Out()), S_OK);
    UINT64 value = 0;
    Ref<ID3D12Resource> upload = Buffer(D3D12_HEAP_TYPE_UPLOAD, kWords * 4, D3D12_RESOURCE_STATE_GENERIC_READ);
    void* mapped = nullptr;
    ASSERT_EQ(upload->Map(0, nullptr, &mapped), S_OK);
    std::memcpy(mapped, Words().data(), kWords * 4);
    upload->Unmap(0, nullptr);
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mName);
        Ref<ID3D12Resource> input = Buffer(D3D12_HEAP_TYPE_DEFAULT, kWords * 4, D3D12_RESOURCE_STATE_COPY_DEST);
        Ref<ID3D12Resource> middle = Upload(std::vector<uint8_t>(kWords * 4, kMarker));
        Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(kWords * 4, kMarker));
        input->SetName(L"Uploaded");
        Ref<ID3D12GraphicsCommandList> copyList;
        ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, copyAllocator.Get(), nullptr,
                                             IID_ID3D12GraphicsCommandList, copyList.Out()),
                  S_OK);
        copyList->CopyBufferRegion(input.Get(), 0, upload.Get(), 0, kWords * 4);
        ASSERT_EQ(copyList->Close(), S_OK);
        ID3D12CommandList* const lists[] = {copyList.Get()};
        if (test.mWait == kWaitBeforeTheCopy) {
            ASSERT_EQ(copyQueue->Signal(copied.Get(), ++value), S_OK);
        }
        copyQueue->ExecuteCommandLists(1, lists);
        if (test.mWait == kWaitAfterTheCopy) {
            ASSERT_EQ(copyQueue->Signal(copied.Get(), ++value), S_OK);
        }
        if (test.mWait != kNoWait) {
            ASSERT_EQ(mQueue->Wait(copied.Get(), value), S_OK);
        }

        for (ID3D12Resource* buffer : {input.Get(), middle.Get(), output.Get()})
            Transition(buffer, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        Step(input.Get(), middle.Get(), 0);
        UavBarrier(middle.Get());
        Step(middle.Get(), output.Get(), 2);
        Run();
        std::vector<std::string> const messages = TakeMessages();
        if (test.mReported) {
            ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
            EXPECT_TRUE(AnyHolds(
                messages,
                "transition 1 of command list transitions resource 'Uploaded', which copy 1 of command list wrote on "
                "'CopyQueue'; this queue has waited for no fence value that queue "
                "signalled after it"))
                << messages[0];
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{});
            ExpectTwoSteps(output.Get()); // unordered, the dispatch may read the buffer before the copy
        }
        mDriver.WaitForIdle();
    }
}

// The second queue overwrites a buffer that a dispatch on the first read: it must wait for a fence value
// that the first signalled after the dispatch, or the copy may run under the dispatch.
TEST_F(D3D12HazardTest, AQueueOverwritingWhatAnotherQueueReadWaitsForItsFence)
{
    D3D12_COMMAND_QUEUE_DESC const desc{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_HIGH,
                                        D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    Ref<ID3D12CommandQueue> copyQueue;
    Ref<ID3D12CommandAllocator> copyAllocator;
    ASSERT_EQ(mDevice->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, copyQueue.Out()), S_OK);
    ASSERT_EQ(mDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                              copyAllocator.Out()),
              S_OK);
    mQueue->SetName(L"ComputeQueue");
    Ref<ID3D12Resource> upload = Buffer(D3D12_HEAP_TYPE_UPLOAD, kWords * 4, D3D12_RESOURCE_STATE_GENERIC_READ);
    for (bool const wait : {false, true}) {
        SCOPED_TRACE(wait ? "a wait for the signal after the dispatch" : "no wait");
        Ref<ID3D12Resource> input = Upload(Words());
        Ref<ID3D12Resource> output = Upload(std::vector<uint8_t>(kWords * 4, kMarker));
        input->SetName(L"Read");
        for (ID3D12Resource* buffer : {input.Get(), output.Get()})
            Transition(buffer, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        Step(input.Get(), output.Get(), 0);
        ASSERT_EQ(mList->Close(), S_OK);
        ID3D12CommandList* const compute[] = {mList.Get()};
        mQueue->ExecuteCommandLists(1, compute);
        ASSERT_EQ(mQueue->Signal(mFence.Get(), ++mFenceValue), S_OK);
        if (wait) {
            ASSERT_EQ(copyQueue->Wait(mFence.Get(), mFenceValue), S_OK);
        }

        Ref<ID3D12GraphicsCommandList> copyList;
        ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, copyAllocator.Get(), nullptr,
                                             IID_ID3D12GraphicsCommandList, copyList.Out()),
                  S_OK);
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition = {input.Get(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                              D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_DEST};
        copyList->ResourceBarrier(1, &barrier);
        copyList->CopyBufferRegion(input.Get(), 0, upload.Get(), 0, kWords * 4);
        ASSERT_EQ(copyList->Close(), S_OK);
        ID3D12CommandList* const copies[] = {copyList.Get()};
        copyQueue->ExecuteCommandLists(1, copies);
        mDriver.WaitForIdle();
        std::vector<std::string> const messages = TakeMessages();
        if (wait) {
            EXPECT_EQ(messages, std::vector<std::string>{});
        } else {
            // The upload that filled the buffer on the first queue is not waited for either.
            ASSERT_EQ(messages.size(), 2u) << ::testing::PrintToString(messages);
            EXPECT_TRUE(AnyHolds(messages, "transition 1 of command list transitions resource 'Read', which dispatch "
                                           "3 of command list read on 'ComputeQueue'; this queue has waited for no "
                                           "fence value that queue signalled after it"))
                << ::testing::PrintToString(messages);
            EXPECT_TRUE(AnyHolds(messages, "'Read', which copy 1 of command list wrote on 'ComputeQueue'"))
                << ::testing::PrintToString(messages);
        }
        ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, mAllocator.Get(), nullptr,
                                             IID_ID3D12GraphicsCommandList, mList.Out()),
                  S_OK);
    }
}

} // namespace
} // namespace KR::Testing
