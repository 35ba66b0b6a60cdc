// What the driver checks in a debug layer's place: each misuse gives a message that the test takes,
// and any message no test takes, or any object alive at exit, fails the process.
#include "D3D12Driver.h"

#include <cstring>
#include <functional>

namespace KR::Testing {
namespace {

// Gives the driver deliberately wrong Direct3D 12 work and checks the text it records for each
// case. The fixture builds a complete, valid setup for the fill kernel, so that a misuse has only
// to spoil one part of it; a correct launch is tested first as the baseline. The misuses are a
// table of functions that take the fixture from outside the class. One parameterised test runs
// each of them, waits until the queues are idle, and then takes the messages. The last two tests
// run in a child process, because what they check is its exit code.
class D3D12DebugLayerTest : public D3D12Test {
public:
    // The members the misuses below reach.
    using D3D12Test::mDevice;
    using D3D12Test::mDriver;
    using D3D12Test::mFence;
    using D3D12Test::mList;
    using D3D12Test::mQueue;
    using D3D12Test::Pipeline;
    using D3D12Test::Transition;

    void SetUp() override
    {
        D3D12Test::SetUp();
        MakeDevice();
        // The heap must be shader visible, or it could not be set on the list or give the GPU
        // handle that DispatchWith binds.
        D3D12_DESCRIPTOR_HEAP_DESC const desc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 64,
                                              D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        ASSERT_EQ(mDevice->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, mHeap.Out()), S_OK);
        // 4096 bytes are the 1024 elements of 4 bytes that ViewImage describes. Fill takes this
        // initial copy destination state as the state before its transition.
        mImage = Buffer(D3D12_HEAP_TYPE_DEFAULT, 4096, D3D12_RESOURCE_STATE_COPY_DEST);
        mConstants = Buffer(D3D12_HEAP_TYPE_UPLOAD, 256, D3D12_RESOURCE_STATE_GENERIC_READ);
        // Pixel (0, 0) of a one-pixel image: the buffer's memory is not set, and constants taken from it
        // would have the kernel write outside the image.
        struct {
            // The two padding words bring the integers to 32 bytes, so that the colour starts on a
            // 16-byte register, where a constant buffer places a four-float vector. The whole
            // block is 48 bytes.
            int32_t mPitch, mFormat, mX, mY, mWidth, mHeight, mPad[2];
            float mColor[4];
        } const constants{1, 0, 0, 0, 1, 1, {0, 0}, {0.25f, 0.5f, 0.75f, 1.0f}};
        void* mapped = nullptr;
        ASSERT_EQ(mConstants->Map(0, nullptr, &mapped), S_OK);
        std::memcpy(mapped, &constants, sizeof(constants));
        mConstants->Unmap(0, nullptr);
        mPipeline = Pipeline(ReadKernel("Fills", "FillWithColorKernel_8"), mRootSignature);
    }
    // The members are released here because their destructors would run only after the base
    // TearDown, which must find no driver object alive.
    void TearDown() override
    {
        mPipeline.Reset();
        mRootSignature.Reset();
        mConstants.Reset();
        mImage.Reset();
        mHeap.Reset();
        D3D12Test::TearDown();
    }

    // Descriptors are counted at 32 bytes each, so slot 2 lies 64 bytes past the start of the
    // heap.
    D3D12_CPU_DESCRIPTOR_HANDLE Cpu(UINT inSlot) const
    {
        return {mHeap->GetCPUDescriptorHandleForHeapStart().ptr + SIZE_T{inSlot} * 32};
    }
    void ViewImage(UINT inSlot)
    {
        D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
        view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        // First element 0, 1024 elements, a stride of 4 bytes and no counter: the view covers the
        // whole image buffer.
        view.Buffer = {0, 1024, 4, 0, D3D12_BUFFER_UAV_FLAG_NONE};
        mDevice->CreateUnorderedAccessView(mImage.Get(), nullptr, &view, Cpu(inSlot));
    }
    void ViewConstants(UINT inSlot)
    {
        // A constant buffer view's size must be a multiple of 256, so the view spans the whole
        // buffer although the constants fill only its first 48 bytes.
        D3D12_CONSTANT_BUFFER_VIEW_DESC const view{mConstants->GetGPUVirtualAddress(), 256};
        mDevice->CreateConstantBufferView(&view, Cpu(inSlot));
    }
    // The order matters: the heap must be set before a table that points into it, and setting a
    // root signature drops the tables bound under the one before. The table starts at slot 0, so a
    // view's slot in the heap is also its slot in the table.
    void DispatchWith(ID3D12RootSignature* inRootSignature, ID3D12PipelineState* inPipeline)
    {
        ID3D12DescriptorHeap* const heaps[] = {mHeap.Get()};
        mList->SetDescriptorHeaps(1, heaps);
        mList->SetComputeRootSignature(inRootSignature);
        mList->SetComputeRootDescriptorTable(0, mHeap->GetGPUDescriptorHandleForHeapStart());
        mList->SetPipelineState(inPipeline);
        mList->Dispatch(1, 1, 1);
    }
    // The fill kernel over one pixel, with the image in inState.
    void Fill(D3D12_RESOURCE_STATES inState)
    {
        // A transition between equal states is not valid, so none is recorded for the copy
        // destination state. The image then reaches the dispatch still in that state, which the
        // first misuse relies on.
        if (inState != D3D12_RESOURCE_STATE_COPY_DEST)
            Transition(mImage.Get(), D3D12_RESOURCE_STATE_COPY_DEST, inState);
        DispatchWith(mRootSignature.Get(), mPipeline.Get());
    }
    // Unlike Run, this neither waits for the list nor opens a new one, so a case can act while the
    // list is still pending.
    void Execute()
    {
        ASSERT_EQ(mList->Close(), S_OK);
        ID3D12CommandList* const lists[] = {mList.Get()};
        mQueue->ExecuteCommandLists(1, lists);
    }
    Ref<ID3D12Resource> Readback() { return Buffer(D3D12_HEAP_TYPE_READBACK, 4096, D3D12_RESOURCE_STATE_COPY_DEST); }
    Ref<ID3D12Resource> Texture4x4() { return Texture(4, 4, DXGI_FORMAT_R32G32B32A32_FLOAT); }

    Ref<ID3D12DescriptorHeap> mHeap;
    Ref<ID3D12Resource> mImage;
    Ref<ID3D12Resource> mConstants;
    Ref<ID3D12RootSignature> mRootSignature;
    Ref<ID3D12PipelineState> mPipeline;
};

TEST_F(D3D12DebugLayerTest, ACorrectLaunchGivesNoMessage)
{
    // The kernel's table has the image in slot 0 and the constants in slot 1; several misuses
    // below break just this arrangement.
    ViewImage(0);
    ViewConstants(1);
    Fill(D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
    Run();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
}

struct Misuse {
    char const* mName;
    std::function<void(D3D12DebugLayerTest&)> mDo;
    char const* mMessage; // a part of the message it gives
};

class D3D12MisuseTest : public D3D12DebugLayerTest, public ::testing::WithParamInterface<Misuse> {};

TEST_P(D3D12MisuseTest, GivesItsMessage)
{
    GetParam().mDo(*this);
    // A fatal assertion inside the misuse returns only from its own function, so the test has to
    // stop here itself.
    if (HasFatalFailure())
        return;
    // A message can come while a queue runs its list. Taking the messages earlier could miss it
    // and leave it to fail the process at exit.
    mDriver.WaitForIdle();
    std::vector<std::string> const messages = TakeMessages();
    EXPECT_TRUE(AnyHolds(messages, GetParam().mMessage)) << ::testing::PrintToString(messages);
}

Misuse const kMisuses[] = {
    {"BufferLaunchedInTheCopyState",
     [](D3D12DebugLayerTest& t) {
         t.ViewImage(0), t.ViewConstants(1), t.Fill(D3D12_RESOURCE_STATE_COPY_DEST), t.Execute();
     },
     "in state 0x00000400, which lacks 0x00000008"},
    // A texture argument of a compute launch must be in the non-pixel-shader state (0x40); 0x80 is the
    // pixel shaders' state.
    {"TextureReadInThePixelShaderState",
     [](D3D12DebugLayerTest& t) {
         Ref<ID3D12Resource> texture = t.Texture4x4();
         Ref<ID3D12RootSignature> rootSignature;
         Ref<ID3D12PipelineState> pipeline = t.Pipeline(ReadKernel("TestTextureRead", "TextureRead"), rootSignature);
         D3D12_SHADER_RESOURCE_VIEW_DESC view{};
         view.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
         view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
         view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
         view.Texture2D.MipLevels = 1;
         t.mDevice->CreateShaderResourceView(texture.Get(), &view, t.Cpu(0));
         // This kernel's table has the texture first, then the image and the constants, so both
         // views move up one slot.
         t.ViewImage(1), t.ViewConstants(2);
         t.Transition(texture.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
         // The image gets its proper state, so the texture's state is the one thing wrong.
         t.Transition(t.mImage.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
         t.DispatchWith(rootSignature.Get(), pipeline.Get());
         t.Execute();
         // The texture, the root signature and the pipeline are released when this function
         // returns, before the test's own wait. Without this wait they could go while the list
         // still runs, which is a different misuse.
         t.mDriver.WaitForIdle();
     },
     "in state 0x00000080, which lacks 0x00000040"},
    {"TransitionFromAStateItIsNotIn",
     [](D3D12DebugLayerTest& t) {
         // The image was created as a copy destination (0x400), but the barrier names unordered
         // access (0x8) as the state before.
         t.Transition(t.mImage.Get(), D3D12_RESOURCE_STATE_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_SOURCE);
         t.Execute();
     },
     "says it is in state 0x00000008, but it is in 0x00000400"},
    {"TableHoldsAConstantBufferWhereTheSignatureHasABuffer",
     [](D3D12DebugLayerTest& t) {
         t.ViewConstants(0), t.ViewConstants(1), t.Fill(D3D12_RESOURCE_STATE_UNORDERED_ACCESS), t.Execute();
     },
     "does not match the root signature: register 0 of space 0 ('kr_outImage'), slot 0 of the table at root "
     "parameter 0 holds constant-buffer view, where the root signature has a unordered-access view"},
    {"TableSlotLeftEmpty",
     [](D3D12DebugLayerTest& t) { t.ViewImage(0), t.Fill(D3D12_RESOURCE_STATE_UNORDERED_ACCESS), t.Execute(); },
     "holds no view, where the root signature has a constant-buffer view"},
    {"ResourceReleasedBeforeItsListRuns",
     [](D3D12DebugLayerTest& t) {
         Ref<ID3D12Resource> readback = t.Readback();
         t.Transition(t.mImage.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
         t.mList->CopyBufferRegion(readback.Get(), 0, t.mImage.Get(), 0, 4096);
         // A command list holds no reference to what it records, so this frees the buffer while
         // the closed list would still name it.
         readback.Reset();
         t.Execute();
     },
     "which was released"},
    {"ResourceReleasedWhileItsListRuns",
     [](D3D12DebugLayerTest& t) {
         Ref<ID3D12Resource> readback = t.Readback();
         t.Transition(t.mImage.Get(), D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_COPY_SOURCE);
         t.mList->CopyBufferRegion(readback.Get(), 0, t.mImage.Get(), 0, 4096);
         ASSERT_EQ(t.mQueue->Wait(t.mFence.Get(), 100), S_OK); // holds the list back until the fence is 100
         t.Execute();
         // The queue is still held at its wait, so the list cannot have finished, whatever the
         // timing.
         readback.Reset();
         // Lets the queue go on; without it the test's wait for idle would not end.
         ASSERT_EQ(t.mFence->Signal(100), S_OK);
     },
     "was released while a queue still runs a list that uses it"},
    {"RecordingIntoAClosedList",
     [](D3D12DebugLayerTest& t) {
         ASSERT_EQ(t.mList->Close(), S_OK);
         t.mList->Dispatch(1, 1, 1);
     },
     "is closed"},
    {"LaunchWithoutATable",
     [](D3D12DebugLayerTest& t) {
         t.mList->SetComputeRootSignature(t.mRootSignature.Get());
         t.mList->SetPipelineState(t.mPipeline.Get());
         t.mList->Dispatch(1, 1, 1);
         // The recording error comes back from Close, so this case has no list to execute.
         EXPECT_EQ(t.mList->Close(), E_INVALIDARG);
     },
     "the descriptor table of root parameter 0 is not set"},
};

INSTANTIATE_TEST_SUITE_P(Misuses, D3D12MisuseTest, ::testing::ValuesIn(kMisuses),
                         [](auto const& inInfo) { return std::string(inInfo.param.mName); });

// An object left alive fails the process at its exit, with a line naming it.
TEST(D3D12DriverExitTest, AnObjectAliveAtExitFailsTheProcess)
{
    // This style starts the test program afresh for the child instead of continuing from a fork of
    // a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            IDXGIFactory6* factory = nullptr;
            D3D12Driver::Get().CreateFactory(0, IID_IDXGIFactory6, reinterpret_cast<void**>(&factory));
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "leak: DXGI factory with 1 references still alive at exit");
}

// A launch with nothing bound, recorded and released cleanly: its message is all that is left.
[[noreturn]] void ExitWithAMessage()
{
    D3D12Driver const& driver = D3D12Driver::Get();
    Ref<IDXGIFactory6> factory;
    Ref<IDXGIAdapter1> adapter;
    Ref<ID3D12Device> device;
    Ref<ID3D12CommandAllocator> allocator;
    Ref<ID3D12GraphicsCommandList> list;
    driver.CreateFactory(0, IID_IDXGIFactory6, factory.Out());
    factory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1, adapter.Out());
    driver.CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_12_0, IID_ID3D12Device, device.Out());
    device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, allocator.Out());
    device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                              IID_ID3D12GraphicsCommandList, list.Out());
    list->Dispatch(1, 1, 1);
    // std::exit does not destroy local objects, so the references must be released by hand, or the
    // exit would report them as leaks too.
    list.Reset(), allocator.Reset(), device.Reset(), adapter.Reset(), factory.Reset();
    std::exit(0);
}

TEST(D3D12DriverExitTest, AMessageNoTestTookFailsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child asks for exit code 0, so the 3 shows that the driver's check at exit replaced it.
    EXPECT_EXIT(ExitWithAMessage(), ::testing::ExitedWithCode(3),
                "at exit, not taken: ID3D12GraphicsCommandList::Dispatch");
}

} // namespace
} // namespace KR::Testing
