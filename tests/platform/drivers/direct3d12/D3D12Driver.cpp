/*
 * Loads the driver library at run time, looks up its entry points once into a shared table, and
 * runs the fixture that the Direct3D 12 tests build on. SetUp checks that the driver loaded and
 * that nothing is left alive. MakeDevice then creates the chain from factory to fence, and tests
 * record on mList and submit it with Run, which waits and opens a new list. TearDown releases
 * everything and fails the test if the driver has messages or live objects to report.
 */
#include "D3D12Driver.h"

#include "support/DriverFiles.h"

#include <dlfcn.h>

namespace KR::Testing {
namespace {

void* Library()
{
    // Opened on the first call, and the result is kept even when it is null, so a failed load is
    // not tried again. RTLD_NOW makes an unresolved symbol fail here instead of at a later call,
    // and RTLD_LOCAL keeps the driver's symbols from resolving those of libraries loaded later.
    static void* const sLibrary = dlopen(KORRIN_D3D12_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
    return sLibrary;
}

// Leaves the pointer null when the library or the symbol is missing, and reports nothing itself;
// SetUp turns a driver that did not load into a test failure.
template <class Function>
void Bind(Function& outFunction, char const* inName)
{
    outFunction = Library() ? reinterpret_cast<Function>(dlsym(Library(), inName)) : nullptr;
}

} // namespace

D3D12Driver const& D3D12Driver::Get()
{
    // Filled once, on the first call, and shared by all callers from then on.
    static D3D12Driver const sDriver = [] {
        D3D12Driver d{};
        Bind(d.CreateFactory, "CreateDXGIFactory2"), Bind(d.CreateDevice, "D3D12CreateDevice");
        Bind(d.GetDebugInterface, "D3D12GetDebugInterface");
        Bind(d.SerializeRootSignature, "D3D12SerializeRootSignature");
        Bind(d.CreateRootSignatureDeserializer, "D3D12CreateRootSignatureDeserializer");
        Bind(d.ReadFileToBlob, "D3DReadFileToBlob"), Bind(d.SetAdapters, "KorrinD3D12SetAdapters");
        Bind(d.FailCall, "KorrinD3D12FailCall"), Bind(d.SetDebugLayerAvailable, "KorrinD3D12SetDebugLayerAvailable");
        Bind(d.TakeMessages, "KorrinD3D12TakeMessages"), Bind(d.ReportLiveObjects, "KorrinD3D12ReportLiveObjects");
        Bind(d.WaitForIdle, "KorrinD3D12WaitForIdle");
        return d;
    }();
    return sDriver;
}

std::vector<std::string> D3D12Driver::Messages() const { return ReportLines(TakeMessages); }
std::vector<std::string> D3D12Driver::LiveObjects() const { return ReportLines(ReportLiveObjects); }

std::string ShaderPath(std::string const& inModule, std::string const& inFile)
{
    return std::string(KORRIN_D3D12_SHADERS) + "/" + inModule + "/" + inFile;
}

// Both files lie side by side in the module's directory: kernel "Box" is read from "Box-cs.cso"
// and "Box.sig".
KernelFiles ReadKernel(std::string const& inModule, std::string const& inKernel)
{
    return {ReadFileBytes(ShaderPath(inModule, inKernel + "-cs.cso")),
            ReadFileBytes(ShaderPath(inModule, inKernel + ".sig"))};
}

// Looks for inPart anywhere within a text, with case respected. An empty list gives false.
bool AnyHolds(std::vector<std::string> const& inTexts, std::string const& inPart)
{
    for (std::string const& text : inTexts)
        if (text.find(inPart) != std::string::npos)
            return true;
    return false;
}

void D3D12Test::SetUp()
{
    ASSERT_NE(mDriver.CreateFactory, nullptr) << "the driver " KORRIN_D3D12_DRIVER_FILE " did not load";
    ASSERT_NE(mDriver.TakeMessages, nullptr);
    // Checked before the adapters are set, because the driver refuses a new list while an object
    // is alive. An object left by an earlier test is thus reported as such.
    ASSERT_EQ(mDriver.LiveObjects(), std::vector<std::string>{});
    // Done before each test, so that one test's adapter list does not carry over to the next.
    ASSERT_EQ(mDriver.SetAdapters(nullptr), 0);
}

void D3D12Test::TearDown()
{
    // Work in flight may still use the allocator and the resources, so the queue has to be idle
    // before they are released. A test that made no device has no queue to wait for.
    if (mQueue)
        mDriver.WaitForIdle();
    mFence.Reset();
    mList.Reset();
    mAllocator.Reset();
    mQueue.Reset();
    mDevice.Reset();
    mAdapter.Reset();
    mFactory.Reset();
    // EXPECT lets the check for live objects run even when there are messages. References held by
    // a derived fixture must be gone by now, or their objects are listed.
    EXPECT_EQ(mDriver.Messages(), std::vector<std::string>{}) << "messages of the driver's checks";
    EXPECT_EQ(mDriver.LiveObjects(), std::vector<std::string>{}) << "objects the test left alive";
}

// Takes the first adapter of the current list, so a test that needs another calls SetAdapters
// beforehand. A failed ASSERT leaves only this function, with the remaining members still empty.
void D3D12Test::MakeDevice()
{
    ASSERT_EQ(mDriver.CreateFactory(0, IID_IDXGIFactory6, mFactory.Out()), S_OK);
    ASSERT_EQ(mFactory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1,
                                                   mAdapter.Out()),
              S_OK);
    // Adapters below level 12_0 fail here; a test for them has to create its device itself.
    ASSERT_EQ(mDriver.CreateDevice(mAdapter.Get(), D3D_FEATURE_LEVEL_12_0, IID_ID3D12Device, mDevice.Out()), S_OK);
    // The allocator and the list below have the same type as the queue, which executes only lists
    // that match it.
    D3D12_COMMAND_QUEUE_DESC const queue{D3D12_COMMAND_LIST_TYPE_DIRECT, D3D12_COMMAND_QUEUE_PRIORITY_HIGH,
                                         D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    ASSERT_EQ(mDevice->CreateCommandQueue(&queue, IID_ID3D12CommandQueue, mQueue.Out()), S_OK);
    ASSERT_EQ(
        mDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, mAllocator.Out()),
        S_OK);
    // A new command list is already open for recording, so tests can record without a Reset.
    ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, mAllocator.Get(), nullptr,
                                         IID_ID3D12GraphicsCommandList, mList.Out()),
              S_OK);
    // Starts at 0, below the first value that Run signals.
    ASSERT_EQ(mDevice->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, mFence.Out()), S_OK);
}

Ref<ID3D12Resource> D3D12Test::Buffer(D3D12_HEAP_TYPE inHeap, UINT64 inBytes, D3D12_RESOURCE_STATES inState)
{
    D3D12_HEAP_PROPERTIES const heap{inHeap, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    // Upload and readback heaps do not permit unordered access, so only default-heap buffers get
    // the flag. A failed creation fails the test and gives an empty reference.
    D3D12_RESOURCE_DESC const desc{D3D12_RESOURCE_DIMENSION_BUFFER,
                                   0,
                                   inBytes,
                                   1,
                                   1,
                                   1,
                                   DXGI_FORMAT_UNKNOWN,
                                   {1, 0},
                                   D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                                   inHeap == D3D12_HEAP_TYPE_DEFAULT ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                                                     : D3D12_RESOURCE_FLAG_NONE};
    Ref<ID3D12Resource> buffer;
    EXPECT_EQ(mDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, inState, nullptr, IID_ID3D12Resource,
                                               buffer.Out()),
              S_OK);
    return buffer;
}

Ref<ID3D12Resource> D3D12Test::Texture(UINT64 inWidth, UINT inHeight, DXGI_FORMAT inFormat,
                                       D3D12_RESOURCE_FLAGS inFlags)
{
    D3D12_HEAP_PROPERTIES const heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    // One mip level and one array slice, created as a copy destination so that it can be filled
    // first. The unknown layout leaves the arrangement of texels to the driver, unlike a buffer,
    // which must be row-major.
    D3D12_RESOURCE_DESC const desc{
        D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0,      inWidth, inHeight, 1, 1, inFormat, {1, 0},
        D3D12_TEXTURE_LAYOUT_UNKNOWN,       inFlags};
    Ref<ID3D12Resource> texture;
    EXPECT_EQ(mDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                               nullptr, IID_ID3D12Resource, texture.Out()),
              S_OK);
    return texture;
}

// As the library does: the description of the serialized signature, serialized again and created.
Ref<ID3D12RootSignature> D3D12Test::RootSignatureOf(std::vector<char> const& inSerialized)
{
    Ref<ID3D12RootSignatureDeserializer> deserializer;
    Ref<ID3DBlob> blob;
    Ref<ID3D12RootSignature> rootSignature;
    EXPECT_EQ(mDriver.CreateRootSignatureDeserializer(inSerialized.data(), inSerialized.size(),
                                                      IID_ID3D12RootSignatureDeserializer, deserializer.Out()),
              S_OK);
    if (!deserializer)
        return rootSignature;
    // The description belongs to the deserializer, which therefore has to stay alive until the
    // serialization is done.
    EXPECT_EQ(mDriver.SerializeRootSignature(deserializer->GetRootSignatureDesc(), D3D_ROOT_SIGNATURE_VERSION_1,
                                             reinterpret_cast<ID3DBlob**>(blob.Out()), nullptr),
              S_OK);
    EXPECT_EQ(mDevice->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                           rootSignature.Out()),
              S_OK);
    return rootSignature;
}

Ref<ID3D12PipelineState> D3D12Test::Pipeline(KernelFiles const& inKernel, Ref<ID3D12RootSignature>& outRootSignature)
{
    // Filled before the description below takes the raw pointer from it. The caller keeps the
    // signature, which it needs again to bind the pipeline.
    outRootSignature = RootSignatureOf(inKernel.mSignature);
    Ref<ID3D12PipelineState> pipeline;
    D3D12_COMPUTE_PIPELINE_STATE_DESC const desc{outRootSignature.Get(),
                                                 {inKernel.mShader.data(), inKernel.mShader.size()},
                                                 0,
                                                 {nullptr, 0},
                                                 D3D12_PIPELINE_STATE_FLAG_NONE};
    EXPECT_EQ(mDevice->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, pipeline.Out()), S_OK);
    return pipeline;
}

// Only records the barrier; it takes effect when Run submits the list. inBefore has to be the
// state that the previous use left the resource in.
void D3D12Test::Transition(ID3D12Resource* inResource, D3D12_RESOURCE_STATES inBefore, D3D12_RESOURCE_STATES inAfter)
{
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition = {inResource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, inBefore, inAfter};
    mList->ResourceBarrier(1, &barrier);
}

void D3D12Test::Run()
{
    // A list must be closed before it can be executed.
    ASSERT_EQ(mList->Close(), S_OK);
    ID3D12CommandList* const lists[] = {mList.Get()};
    mQueue->ExecuteCommandLists(1, lists);
    // Each run signals a value one higher than the last, so a wait cannot be satisfied by an
    // earlier run.
    ASSERT_EQ(mQueue->Signal(mFence.Get(), ++mFenceValue), S_OK);
    // With a null event the call itself blocks until the fence reaches the value, so after Run the
    // results can be read and the resources released.
    ASSERT_EQ(mFence->SetEventOnCompletion(mFenceValue, nullptr), S_OK);
    // Opens a new list on the same allocator, which is allowed because the previous list is
    // closed. The allocator is not reset, so its memory grows with each run until TearDown. Heaps,
    // root signature and pipeline set on the old list do not carry over.
    ASSERT_EQ(mDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, mAllocator.Get(), nullptr,
                                         IID_ID3D12GraphicsCommandList, mList.Out()),
              S_OK);
}

} // namespace KR::Testing
