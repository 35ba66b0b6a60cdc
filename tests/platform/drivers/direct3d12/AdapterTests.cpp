// The driver's adapters as its configuration lists them, and what devices on them answer.
#include "D3D12Driver.h"

#include <boost/locale/encoding_utf.hpp>

#include <algorithm>

namespace KR::Testing {
namespace {

using D3D12AdapterTest = D3D12Test;

// Converts the wide characters, up to their terminating null, to UTF-8, so that a description can
// be compared with a plain string literal.
std::string Name(DXGI_ADAPTER_DESC1 const& inDesc) { return boost::locale::conv::utf_to_utf<char>(inDesc.Description); }

// Sets a list of three adapters, then walks it in both ways the factory offers. The
// high-performance preference must not reorder the list: the software adapter stays at index 0
// although a larger one follows it.
TEST_F(D3D12AdapterTest, AdaptersComeInTheirOrderWithTheirDescriptions)
{
    // Semicolons separate the adapters and commas their fields: name, memory in MiB, then options.
    // The test expects 256 to come back as 256 << 20 = 268435456 bytes, "software" to set the
    // software flag, and "uma" to leave the flags at none.
    ASSERT_EQ(mDriver.SetAdapters("Software Renderer,256,software;Korrin NVIDIA,8192,uma;Third,512"), 0);
    ASSERT_EQ(mDriver.CreateFactory(0, IID_IDXGIFactory6, mFactory.Out()), S_OK);
    struct Expected {
        char const* mName;
        size_t mMemory;
        UINT mFlags;
    } const expected[] = {{"Software Renderer", size_t{256} << 20, DXGI_ADAPTER_FLAG_SOFTWARE},
                          {"Korrin NVIDIA", size_t{8192} << 20, DXGI_ADAPTER_FLAG_NONE},
                          {"Third", size_t{512} << 20, DXGI_ADAPTER_FLAG_NONE}};
    for (UINT i = 0; i < 3; ++i) {
        Ref<IDXGIAdapter1> byPreference, byIndex;
        ASSERT_EQ(mFactory->EnumAdapterByGpuPreference(i, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1,
                                                       byPreference.Out()),
                  S_OK);
        // EnumAdapters1 takes a typed pointer instead of an interface ID and an untyped one, hence
        // the cast.
        ASSERT_EQ(mFactory->EnumAdapters1(i, reinterpret_cast<IDXGIAdapter1**>(byIndex.Out())), S_OK);
        for (IDXGIAdapter1* adapter : {byPreference.Get(), byIndex.Get()}) {
            DXGI_ADAPTER_DESC1 desc{};
            ASSERT_EQ(adapter->GetDesc1(&desc), S_OK);
            EXPECT_EQ(Name(desc), expected[i].mName);
            EXPECT_EQ(desc.DedicatedVideoMemory, expected[i].mMemory);
            EXPECT_EQ(desc.Flags, expected[i].mFlags);
        }
    }
    // With three adapters the last index is 2, so 3 is the first one past the end. A caller that
    // counts upwards relies on this result to stop.
    Ref<IDXGIAdapter1> past;
    EXPECT_EQ(
        mFactory->EnumAdapterByGpuPreference(3, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1, past.Out()),
        DXGI_ERROR_NOT_FOUND);
    // The entry itself is well formed; it is refused because mFactory and the objects behind it
    // are still held.
    EXPECT_EQ(mDriver.SetAdapters("Another,1024"), 1) << "the list changes only while no object is alive";
    EXPECT_EQ(mDriver.SetAdapters("no memory"), 1);
}

// The queries a backend makes when it measures a device: feature levels asked from 12_1 down, shader
// models asked from 6.5 down until one is answered, and the memory architecture.
TEST_F(D3D12AdapterTest, DevicesAnswerTheQueriesOfTheirAdapter)
{
    // One adapter entry and the answers expected from a device on it. In the second case the
    // adapter has 12_2, but 12_1 is the highest level asked for, so 12_1 is the answer; its model
    // request of 6.5 succeeds and is lowered to 6.1. In the third, "known=6_3" makes the requests
    // 6.5 and 6.4 fail with the value left as it was, and 6.3 is the first one answered.
    struct Case {
        char const* mAdapter;
        D3D_FEATURE_LEVEL mLevel;                     // the highest of 12_1, 12_0, 11_1, 11_0 answered
        std::vector<std::pair<HRESULT, int>> mModels; // for the requests 6.5, 6.4, ...: result and model
        // Expected for both UMA and CacheCoherentUMA.
        BOOL mUnified;
    } const cases[] = {
        {"A,1024", D3D_FEATURE_LEVEL_12_1, {{S_OK, 0x65}}, FALSE},
        {"A,1024,fl=12_2,sm=6_1,uma", D3D_FEATURE_LEVEL_12_1, {{S_OK, 0x61}}, TRUE},
        {"A,1024,fl=12_0,sm=6_3,known=6_3",
         D3D_FEATURE_LEVEL_12_0,
         {{E_INVALIDARG, 0x65}, {E_INVALIDARG, 0x64}, {S_OK, 0x63}},
         FALSE},
    };
    for (Case const& test : cases) {
        SCOPED_TRACE(test.mAdapter);
        // The list can change only while no object is alive, which is why each pass ends with
        // TearDown.
        ASSERT_EQ(mDriver.SetAdapters(test.mAdapter), 0);
        MakeDevice();
        D3D_FEATURE_LEVEL const asked[] = {D3D_FEATURE_LEVEL_12_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_11_1,
                                           D3D_FEATURE_LEVEL_11_0};
        // The last field is the output; its initial value only fills the place until the driver
        // writes the answer.
        D3D12_FEATURE_DATA_FEATURE_LEVELS levels{4, asked, D3D_FEATURE_LEVEL_11_0};
        // With 64-bit pointers: the count 4, padding 4, the pointer 8, the level 4 and padding 4
        // make 24 bytes. Another size would mean that the test and the driver disagree about the
        // layout.
        ASSERT_EQ(sizeof(levels), 24u);
        EXPECT_EQ(mDevice->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels)), S_OK);
        EXPECT_EQ(levels.MaxSupportedFeatureLevel, test.mLevel);
        // The major version is in the high four bits and the minor one in the low four, so 0x65 is
        // 6.5 and counting down gives 0x64, then 0x63.
        int requested = 0x65;
        for (auto const& [result, model] : test.mModels) {
            // The single field carries the request in and the answer out, so a fresh structure is
            // needed for each request. The decrement happens after the value is read: the first
            // pass asks for 0x65.
            D3D12_FEATURE_DATA_SHADER_MODEL shaderModel{static_cast<D3D_SHADER_MODEL>(requested--)};
            EXPECT_EQ(mDevice->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &shaderModel, sizeof(shaderModel)),
                      result);
            EXPECT_EQ(shaderModel.HighestShaderModel, model);
        }
        // Zeroed because NodeIndex is an input: node 0 is the one asked about. The structure is
        // five 4-byte fields, which gives the 20 bytes checked below.
        D3D12_FEATURE_DATA_ARCHITECTURE1 architecture{};
        ASSERT_EQ(sizeof(architecture), 20u);
        EXPECT_EQ(mDevice->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE1, &architecture, sizeof(architecture)), S_OK);
        EXPECT_EQ(architecture.UMA, test.mUnified);
        EXPECT_EQ(architecture.CacheCoherentUMA, test.mUnified);
        // Releases the device and its factory so that the next case can set its adapter, and
        // checks the messages and live objects of this case by itself. The fixture calls it again
        // after the test, when the members are already empty.
        TearDown();
    }
}

// Builds the factory and adapter by hand, since MakeDevice insists on level 12_0 and this adapter
// stops at 11_1. A minimum above the adapter's level is refused, and one below it is accepted.
TEST_F(D3D12AdapterTest, ADeviceNeedsTheFeatureLevelAndAnAdapterOfTheFactory)
{
    ASSERT_EQ(mDriver.SetAdapters("Old,1024,fl=11_1"), 0);
    ASSERT_EQ(mDriver.CreateFactory(0, IID_IDXGIFactory6, mFactory.Out()), S_OK);
    ASSERT_EQ(mFactory->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1,
                                                   mAdapter.Out()),
              S_OK);
    EXPECT_EQ(mDriver.CreateDevice(mAdapter.Get(), D3D_FEATURE_LEVEL_12_0, IID_ID3D12Device, mDevice.Out()),
              DXGI_ERROR_UNSUPPORTED);
    EXPECT_EQ(mDriver.CreateDevice(mAdapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, mDevice.Out()), S_OK);
    mDevice.Reset();
    // The adapter parameter accepts any COM interface, so passing the factory compiles; the driver
    // has to find out at run time that it is no adapter.
    EXPECT_EQ(mDriver.CreateDevice(mFactory.Get(), D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, mDevice.Out()),
              E_INVALIDARG);
}

// The validation setting's path: the debug interface, a factory with the debug flag, and the info queue
// of a device made afterwards; a runtime without the layer refuses the interface.
TEST_F(D3D12AdapterTest, TheDebugLayerIsOfferedUnlessTheRuntimeLacksIt)
{
    Ref<ID3D12Debug> debug;
    mDriver.SetDebugLayerAvailable(0);
    EXPECT_TRUE(FAILED(mDriver.GetDebugInterface(IID_ID3D12Debug, debug.Out())));
    // SetUp does not touch this switch, so it is turned on again here, for the rest of this test
    // and for those that follow.
    mDriver.SetDebugLayerAvailable(1);
    ASSERT_EQ(mDriver.GetDebugInterface(IID_ID3D12Debug, debug.Out()), S_OK);
    // The layer has to be enabled before the device is created. The interface is released right
    // after, and the device made below must offer its info queue all the same.
    debug->EnableDebugLayer();
    debug.Reset();
    ASSERT_EQ(mDriver.CreateFactory(DXGI_CREATE_FACTORY_DEBUG, IID_IDXGIFactory4, mFactory.Out()), S_OK);
    // The factory was asked for as IDXGIFactory4, while enumeration by preference belongs to
    // IDXGIFactory6, so that interface is queried first.
    Ref<IDXGIFactory6> factory6;
    ASSERT_EQ(mFactory->QueryInterface(IID_IDXGIFactory6, factory6.Out()), S_OK);
    ASSERT_EQ(factory6->EnumAdapterByGpuPreference(0, DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE, IID_IDXGIAdapter1,
                                                   mAdapter.Out()),
              S_OK);
    ASSERT_EQ(mDriver.CreateDevice(mAdapter.Get(), D3D_FEATURE_LEVEL_12_0, IID_ID3D12Device, mDevice.Out()), S_OK);
    Ref<ID3D12InfoQueue> info;
    ASSERT_EQ(mDevice->QueryInterface(IID_ID3D12InfoQueue, info.Out()), S_OK);
    EXPECT_EQ(info->SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_ERROR, TRUE), S_OK);
    // Each severity has its own setting: turning on the break for errors must leave the one for
    // warnings off.
    EXPECT_TRUE(info->GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_ERROR));
    EXPECT_FALSE(info->GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY_WARNING));
    D3D12_MESSAGE_ID denied[] = {static_cast<D3D12_MESSAGE_ID>(930), static_cast<D3D12_MESSAGE_ID>(931),
                                 static_cast<D3D12_MESSAGE_ID>(907)};
    D3D12_INFO_QUEUE_FILTER filter{};
    // Has to match the length of the array, which the filter only points to; the array must live
    // until the entries are added.
    filter.DenyList.NumIDs = 3;
    filter.DenyList.pIDList = denied;
    EXPECT_EQ(info->AddStorageFilterEntries(&filter), S_OK);
}

// Memory is the adapter's: a default-heap resource past it fails, and comes back when one is released.
// Any creation can be made to fail once.
TEST_F(D3D12AdapterTest, CreationsFailPastTheMemoryAndWhenTold)
{
    // One MiB is 1048576 bytes, or sixteen blocks of 64 KiB, and the sums below rest on it. The
    // first buffer takes 524288 bytes and the second is rounded up from 100 to 65536, together
    // 589824. A further 524288 would make 1114112, which is too much until the first buffer is
    // released.
    ASSERT_EQ(mDriver.SetAdapters("Small,1"), 0);
    MakeDevice();
    Ref<ID3D12Resource> first = Buffer(D3D12_HEAP_TYPE_DEFAULT, 512 << 10, D3D12_RESOURCE_STATE_COPY_DEST);
    Ref<ID3D12Resource> second = Buffer(D3D12_HEAP_TYPE_DEFAULT, 100, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_RESOURCE_DESC const small = second->GetDesc();
    D3D12_RESOURCE_ALLOCATION_INFO const info = mDevice->GetResourceAllocationInfo(0, 1, &small);
    EXPECT_EQ(info.SizeInBytes, 65536u) << "a small buffer takes a whole 64 KiB";
    // The rounding shows in the allocation info only; the description keeps the width that was
    // asked for.
    EXPECT_EQ(second->GetDesc().Width, 100u);
    D3D12_HEAP_PROPERTIES const heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                                     D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
    // A copy of the description, so it can still be used after the first buffer is released.
    D3D12_RESOURCE_DESC desc = first->GetDesc();
    Ref<ID3D12Resource> third;
    EXPECT_EQ(mDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                               nullptr, IID_ID3D12Resource, third.Out()),
              E_OUTOFMEMORY);
    first.Reset();
    EXPECT_EQ(mDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                               nullptr, IID_ID3D12Resource, third.Out()),
              S_OK);
    third.Reset();
    // The count includes the call that fails: with 2, the next creation succeeds and the one after
    // it fails.
    mDriver.FailCall("CreateCommittedResource", 2);
    EXPECT_EQ(mDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                               nullptr, IID_ID3D12Resource, third.Out()),
              S_OK);
    // Without this release the last creation would exceed the 1 MiB anyway, and its E_OUTOFMEMORY
    // would not show that FailCall caused it.
    third.Reset();
    EXPECT_EQ(mDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                               nullptr, IID_ID3D12Resource, third.Out()),
              E_OUTOFMEMORY);
    EXPECT_FALSE(third);
}

// A buffer that no memory holds, also one whose rounding to whole 64 KiB would wrap, is refused with
// E_OUTOFMEMORY on every heap and charges nothing: what fits is still made afterwards.
TEST_F(D3D12AdapterTest, SizesThatNoMemoryHoldsAreOutOfMemory)
{
    MakeDevice();
    // A heap type with the initial state it requires: generic read for upload, copy destination
    // for readback. Unordered access is allowed on the default heap only.
    struct Heap {
        D3D12_HEAP_TYPE mType;
        D3D12_RESOURCE_STATES mState;
        D3D12_RESOURCE_FLAGS mFlags;
    } const heaps[] = {
        {D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS},
        {D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_STATE_GENERIC_READ, D3D12_RESOURCE_FLAG_NONE},
        {D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_FLAG_NONE},
    };
    // Rounding up adds 65535 first. UINT64_MAX - 65534 is 2^64 - 65535, the smallest width for
    // which that sum reaches 2^64 and wraps to 0, which would look like a tiny buffer. The two
    // powers of two are already multiples of 64 KiB and are simply too large.
    UINT64 const widths[] = {UINT64_MAX, UINT64_MAX - 65534, uint64_t{1} << 63, uint64_t{1} << 62};
    for (Heap const& heap : heaps) {
        D3D12_HEAP_PROPERTIES const properties{heap.mType, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN,
                                               1, 1};
        for (UINT64 const width : widths) {
            SCOPED_TRACE("heap " + std::to_string(heap.mType) + ", " + std::to_string(width) + " bytes");
            D3D12_RESOURCE_DESC const desc{
                D3D12_RESOURCE_DIMENSION_BUFFER, 0,          width, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
                D3D12_TEXTURE_LAYOUT_ROW_MAJOR,  heap.mFlags};
            Ref<ID3D12Resource> resource;
            EXPECT_EQ(mDevice->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &desc, heap.mState, nullptr,
                                                       IID_ID3D12Resource, resource.Out()),
                      E_OUTOFMEMORY);
            EXPECT_FALSE(resource);
        }
        // Buffer itself expects S_OK, and the 4 MiB are released again at the end of the
        // statement.
        EXPECT_TRUE(Buffer(heap.mType, 4 << 20, heap.mState)) << "memory was charged for a refused buffer";
    }
    // Each size is valid alone, but 2^63 + 2^63 is 2^64, which wraps to 0 in 64 bits. UINT64_MAX
    // is the answer expected in place of a wrapped total.
    D3D12_RESOURCE_DESC const halves[] = {{D3D12_RESOURCE_DIMENSION_BUFFER,
                                           0,
                                           uint64_t{1} << 63,
                                           1,
                                           1,
                                           1,
                                           DXGI_FORMAT_UNKNOWN,
                                           {1, 0},
                                           D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                                           D3D12_RESOURCE_FLAG_NONE},
                                          {D3D12_RESOURCE_DIMENSION_BUFFER,
                                           0,
                                           uint64_t{1} << 63,
                                           1,
                                           1,
                                           1,
                                           DXGI_FORMAT_UNKNOWN,
                                           {1, 0},
                                           D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                                           D3D12_RESOURCE_FLAG_NONE}};
    // The query only computes sizes and creates nothing, so it answers for a buffer that could
    // never be made.
    EXPECT_EQ(mDevice->GetResourceAllocationInfo(0, 1, &halves[0]).SizeInBytes, uint64_t{1} << 63);
    EXPECT_EQ(mDevice->GetResourceAllocationInfo(0, 2, halves).SizeInBytes, UINT64_MAX) << "the sum wrapped";
    D3D12_RESOURCE_DESC wrapping = halves[0];
    wrapping.Width = UINT64_MAX - 65534;
    EXPECT_EQ(mDevice->GetResourceAllocationInfo(0, 1, &wrapping).SizeInBytes, UINT64_MAX) << "the rounding wrapped";
}

// A queue whose thread the system cannot start is not made: E_OUTOFMEMORY, and nothing of it is left.
TEST_F(D3D12AdapterTest, AQueueWithoutItsThreadIsOutOfMemory)
{
    MakeDevice();
    D3D12_COMMAND_QUEUE_DESC const desc{D3D12_COMMAND_LIST_TYPE_COMPUTE, D3D12_COMMAND_QUEUE_PRIORITY_NORMAL,
                                        D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
    // Counts the command queues in the driver's report of live objects. MakeDevice has already
    // made one, so the test compares with an earlier count and not with zero.
    auto const liveQueues = [this] {
        std::vector<std::string> const live = mDriver.LiveObjects();
        return std::count_if(live.begin(), live.end(), [](std::string const& inLine) {
            return inLine.find("command queue") != std::string::npos;
        });
    };
    auto const before = liveQueues();
    // Armed only after MakeDevice, whose own queue would otherwise use up the failure.
    mDriver.FailCall("thread", 1);
    Ref<ID3D12CommandQueue> queue;
    EXPECT_EQ(mDevice->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, queue.Out()), E_OUTOFMEMORY);
    EXPECT_FALSE(queue);
    EXPECT_EQ(liveQueues(), before) << "a half-made queue is left";
    // The failure applied once, so the same description now gives a queue.
    EXPECT_EQ(mDevice->CreateCommandQueue(&desc, IID_ID3D12CommandQueue, queue.Out()), S_OK);
}

} // namespace
} // namespace KR::Testing
