/*
 * Implements the device mostly by forwarding: a creation method wraps the namespace function of
 * the same name in Creating and passes itself as the parent. Capability queries are answered from
 * the adapter configuration kept in the device's core. The two exported functions at the end are
 * the way in. D3D12GetDebugInterface gives an object that sets a process-wide flag, and
 * D3D12CreateDevice copies that flag into the new device, so the debug layer must be enabled
 * before the device is created.
 */
#include "Device.h"

#include "CommandLists.h"
#include "Queues.h"

#include <d3d12sdklayers.h>

#include <array>

namespace KorrinD3D12 {
namespace {

// Shared by all debug objects and read at device creation, possibly from other threads, hence
// atomic. It is only ever turned on; nothing sets it back.
std::atomic<bool> sDebugLayerEnabled{false};

// The info queue of a device made with the debug layer on. Its settings are kept; it has no messages of
// its own (the driver's go to stderr and KorrinD3D12TakeMessages).
class InfoQueue final : public Object<ID3D12InfoQueue> {
public:
    // Holds a counted reference to the device, given back in the destructor, so the device
    // outlives a queue that the caller still keeps.
    explicit InfoQueue(ID3D12Device* inDevice) : Object("info queue", {IID_ID3D12InfoQueue}), mDevice(inDevice)
    {
        mDevice->AddRef();
    }
    ~InfoQueue() override { mDevice->Release(); }

    HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D12_INFO_QUEUE_FILTER* pFilter) override
    {
        // Keeps the message IDs of the deny list, appended to those of earlier calls with
        // duplicates left in.
        if (!pFilter)
            return E_INVALIDARG;
        D3D12_INFO_QUEUE_FILTER_DESC const& deny = pFilter->DenyList;
        // A count without a list would make the insert below read through null. A count of 0 with
        // a null list is fine and adds nothing.
        if (deny.NumIDs && !deny.pIDList)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mMutex);
        mDenied.insert(mDenied.end(), deny.pIDList, deny.pIDList + deny.NumIDs);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY Severity, BOOL bEnable) override
    {
        // Severities run from 0 for corruption to 4 for message, and this bound keeps the index
        // within the five entries of mBreaks.
        if (Severity > D3D12_MESSAGE_SEVERITY_MESSAGE)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mMutex);
        mBreaks[Severity] = bEnable != FALSE;
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY Severity) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The range test must stay first, as it guards the index. There is no error code to
        // return, so an unknown severity simply reads as FALSE.
        return Severity <= D3D12_MESSAGE_SEVERITY_MESSAGE && mBreaks[Severity];
    }

private:
    ID3D12Device* mDevice;
    std::mutex mMutex; // guards mDenied and mBreaks
    std::vector<D3D12_MESSAGE_ID> mDenied;
    // One entry for each severity, 0 to 4, all off at the start.
    std::array<bool, 5> mBreaks{};
};

class Debug final : public Object<ID3D12Debug> {
public:
    Debug() : Object("debug interface", {IID_ID3D12Debug}) {}
    void STDMETHODCALLTYPE EnableDebugLayer() override { sDebugLayerEnabled = true; }
};

// Views the caller's untyped block as a T, or gives null if the pointer is null or the size is not
// exactly that of T. The exact match catches a caller who passes a different structure for the
// feature: ARCHITECTURE1 has five 4-byte fields, so a block of 16 bytes is refused where 20 are
// needed.
template <class T>
T* Data(void* inData, UINT inSize)
{
    return inData && inSize == sizeof(T) ? static_cast<T*>(inData) : nullptr;
}

} // namespace

bool DebugLayerEnabled() { return sDebugLayerEnabled; }

Device::Device(AdapterConfig const& inAdapter, bool inDebugLayer)
    : Object("device", {IID_ID3D12Device, IID_ID3D12Object}), mDebugLayer(inDebugLayer)
{
    // The core already exists, made by the member's initializer, and gets its adapter before the
    // device can be handed out.
    mCore->mAdapter = inAdapter;
}

HRESULT Device::QueryInterface(REFIID riid, void** ppvObject)
{
    // The info queue is a separate object, not a base of Device, so it is answered before the
    // general lookup. With the debug layer off the request goes to the base, which was told only
    // of the device and object interfaces.
    if (mDebugLayer && riid == IID_ID3D12InfoQueue) {
        if (!ppvObject)
            return E_POINTER;
        *ppvObject = static_cast<ID3D12InfoQueue*>(new InfoQueue(this));
        return S_OK;
    }
    return Object::QueryInterface(riid, ppvObject);
}

HRESULT Device::CreateCommandQueue(D3D12_COMMAND_QUEUE_DESC const* pDesc, REFIID riid, void** ppCommandQueue)
{
    // The namespace must be spelled out: inside the class the bare name finds the member first and
    // would not reach the free function. The same holds for the other forwarding methods.
    return Creating([&] { return KorrinD3D12::CreateCommandQueue(this, pDesc, riid, ppCommandQueue); });
}

HRESULT Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** ppCommandAllocator)
{
    return Creating([&] { return KorrinD3D12::CreateCommandAllocator(this, type, riid, ppCommandAllocator); });
}

HRESULT Device::CreateComputePipelineState(D3D12_COMPUTE_PIPELINE_STATE_DESC const* pDesc, REFIID riid,
                                           void** ppPipelineState)
{
    return Creating([&] { return KorrinD3D12::CreateComputePipelineState(this, pDesc, riid, ppPipelineState); });
}

HRESULT Device::CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                  ID3D12CommandAllocator* pCommandAllocator, ID3D12PipelineState* pInitialState,
                                  REFIID riid, void** ppCommandList)
{
    return Creating([&] {
        return KorrinD3D12::CreateCommandList(this, nodeMask, type, pCommandAllocator, pInitialState, riid,
                                              ppCommandList);
    });
}

HRESULT Device::CheckFeatureSupport(D3D12_FEATURE Feature, void* pFeatureSupportData, UINT FeatureSupportDataSize)
{
    // Tested before the feature is even looked at, so an injected failure leaves the caller's
    // block untouched.
    if (HRESULT const injected = Injected("CheckFeatureSupport"))
        return injected;
    AdapterConfig const& adapter = mCore->mAdapter;
    switch (Feature) {
    case D3D12_FEATURE_FEATURE_LEVELS: {
        auto* const levels = Data<D3D12_FEATURE_DATA_FEATURE_LEVELS>(pFeatureSupportData, FeatureSupportDataSize);
        if (!levels || levels->NumFeatureLevels == 0 || !levels->pFeatureLevelsRequested)
            return E_INVALIDARG;
        // MaxSupportedFeatureLevel is an output and may hold anything on entry, so found tells
        // whether it can be compared with yet.
        bool found = false;
        for (UINT i = 0; i < levels->NumFeatureLevels; ++i) {
            D3D_FEATURE_LEVEL const level = levels->pFeatureLevelsRequested[i];
            // Picks the highest requested level within the adapter's, in whatever order they come.
            // For a request of 11_0, 12_1, 12_0 on a 12_0 adapter, 11_0 is taken, 12_1 is skipped
            // and 12_0 replaces 11_0.
            if (level <= adapter.mFeatureLevel && (!found || level > levels->MaxSupportedFeatureLevel)) {
                levels->MaxSupportedFeatureLevel = level;
                found = true;
            }
        }
        // If every requested level is above the adapter's, the output field is left unwritten.
        return found ? S_OK : DXGI_ERROR_UNSUPPORTED;
    }
    case D3D12_FEATURE_SHADER_MODEL: {
        auto* const model = Data<D3D12_FEATURE_DATA_SHADER_MODEL>(pFeatureSupportData, FeatureSupportDataSize);
        // The field is input and output: the caller gives the highest model it knows. One above
        // mKnownShaderModel is an error and not a lower answer, so callers have to retry with a
        // smaller value.
        if (!model || model->HighestShaderModel > adapter.mKnownShaderModel)
            return E_INVALIDARG;
        // The answer is the lower of the two: asked for 6.6 on an adapter with 6.5 it gives 6.5,
        // and asked for 6.0 it gives 6.0.
        model->HighestShaderModel = std::min(model->HighestShaderModel, adapter.mShaderModel);
        return S_OK;
    }
    case D3D12_FEATURE_ARCHITECTURE1: {
        auto* const architecture = Data<D3D12_FEATURE_DATA_ARCHITECTURE1>(pFeatureSupportData, FeatureSupportDataSize);
        // NodeIndex is the input field of this structure, and only node 0 exists.
        if (!architecture || architecture->NodeIndex != 0)
            return E_INVALIDARG;
        architecture->TileBasedRenderer = FALSE;
        // Both memory answers come from one adapter setting, so unified memory is reported as
        // cache-coherent too.
        architecture->UMA = adapter.mUnified;
        architecture->CacheCoherentUMA = adapter.mUnified;
        architecture->IsolatedMMU = FALSE;
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

HRESULT Device::CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_DESC const* pDescriptorHeapDesc, REFIID riid, void** ppvHeap)
{
    return Creating([&] { return KorrinD3D12::CreateDescriptorHeap(this, pDescriptorHeapDesc, riid, ppvHeap); });
}

UINT Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapType)
{
    // The four heap types share one step, and it must equal the size by which FindCpuDescriptor
    // divides: start + 3 * 32 is then slot 3. An unknown type gives 0.
    return DescriptorHeapType <= D3D12_DESCRIPTOR_HEAP_TYPE_DSV ? kDescriptorSize : 0;
}

HRESULT Device::CreateRootSignature(UINT nodeMask, void const* pBlobWithRootSignature, SIZE_T blobLengthInBytes,
                                    REFIID riid, void** ppvRootSignature)
{
    // Checked here because the namespace function is not given the mask.
    if (nodeMask > 1)
        return E_INVALIDARG;
    return Creating([&] {
        return KorrinD3D12::CreateRootSignature(this, pBlobWithRootSignature, blobLengthInBytes, riid,
                                                ppvRootSignature);
    });
}

void Device::CreateConstantBufferView(D3D12_CONSTANT_BUFFER_VIEW_DESC const* pDesc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor)
{
    // The device is not passed on, since the destination heap is found from the handle alone
    // through the registry. The other two view methods work likewise.
    KorrinD3D12::CreateConstantBufferView(pDesc, DestDescriptor);
}

void Device::CreateShaderResourceView(ID3D12Resource* pResource, D3D12_SHADER_RESOURCE_VIEW_DESC const* pDesc,
                                      D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor)
{
    KorrinD3D12::CreateShaderResourceView(pResource, pDesc, DestDescriptor);
}

void Device::CreateUnorderedAccessView(ID3D12Resource* pResource, ID3D12Resource* pCounterResource,
                                       D3D12_UNORDERED_ACCESS_VIEW_DESC const* pDesc,
                                       D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor)
{
    KorrinD3D12::CreateUnorderedAccessView(pResource, pCounterResource, pDesc, DestDescriptor);
}

D3D12_RESOURCE_ALLOCATION_INFO Device::GetResourceAllocationInfo(UINT visibleMask, UINT numResourceDescs,
                                                                 D3D12_RESOURCE_DESC const* pResourceDescs)
{
    D3D12_RESOURCE_ALLOCATION_INFO total{0, D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT};
    // A size of UINT64_MAX is how this call signals an error, as it has no HRESULT. A count of 0
    // is valid even with a null array and gives size 0.
    if (visibleMask > 1 || (numResourceDescs && !pResourceDescs))
        return {UINT64_MAX, 0};
    for (UINT i = 0; i < numResourceDescs; ++i) {
        UINT64 const size = AllocationInfo(pResourceDescs[i]).SizeInBytes;
        // Compares against the room left, because the sum itself could wrap around to a small,
        // plausible size.
        if (size > UINT64_MAX - total.SizeInBytes)
            return {UINT64_MAX, 0}; // no memory holds them all
        total.SizeInBytes += size;
    }
    return total;
}

HRESULT Device::CreateCommittedResource(D3D12_HEAP_PROPERTIES const* pHeapProperties, D3D12_HEAP_FLAGS HeapFlags,
                                        D3D12_RESOURCE_DESC const* pDesc, D3D12_RESOURCE_STATES InitialResourceState,
                                        D3D12_CLEAR_VALUE const* pOptimizedClearValue, REFIID riidResource,
                                        void** ppvResource)
{
    // These two arguments are not passed on, so they are refused here, and the output has to be
    // cleared here as well.
    if (HeapFlags != D3D12_HEAP_FLAG_NONE || pOptimizedClearValue) {
        if (ppvResource)
            *ppvResource = nullptr;
        Refuse("CreateCommittedResource: heap flags and clear values are not supported");
        return E_INVALIDARG;
    }
    // The resource function gets the shared core besides the interface pointer.
    return Creating([&] {
        return KorrinD3D12::CreateCommittedResource(this, mCore, pHeapProperties, pDesc, InitialResourceState,
                                                    riidResource, ppvResource);
    });
}

HRESULT Device::CreateFence(UINT64 InitialValue, D3D12_FENCE_FLAGS Flags, REFIID riid, void** ppFence)
{
    return Creating([&] { return KorrinD3D12::CreateFence(this, InitialValue, Flags, riid, ppFence); });
}

void Device::GetCopyableFootprints(D3D12_RESOURCE_DESC const* pResourceDesc, UINT FirstSubresource,
                                   UINT NumSubresources, UINT64 BaseOffset,
                                   D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts, UINT* pNumRows,
                                   UINT64* pRowSizeInBytes, UINT64* pTotalBytes)
{
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    UINT rows = 0;
    UINT64 rowSize = 0;
    // Stays at UINT64_MAX when the request is turned down before TextureFootprint runs, so the
    // caller sees an impossible size and not 0.
    UINT64 total = UINT64_MAX;
    // The null test comes first because the description is dereferenced in the last operand. After
    // a report the outputs are still written, from the values set above.
    if (!pResourceDesc || FirstSubresource != 0 || NumSubresources != 1 ||
        !TextureFootprint(*pResourceDesc, BaseOffset, layout, rows, rowSize, total))
        Report("GetCopyableFootprints: only subresource 0 of a 2D texture of a supported format has a footprint");
    // Each output is optional, so a caller may ask for the total size alone.
    if (pLayouts)
        *pLayouts = layout;
    if (pNumRows)
        *pNumRows = rows;
    if (pRowSizeInBytes)
        *pRowSizeInBytes = rowSize;
    if (pTotalBytes)
        *pTotalBytes = total;
}

} // namespace KorrinD3D12

using namespace KorrinD3D12;

HRESULT WINAPI D3D12CreateDevice(IUnknown* pAdapter, D3D_FEATURE_LEVEL MinimumFeatureLevel, REFIID riid,
                                 void** ppDevice)
{
    if (ppDevice)
        *ppDevice = nullptr;
    AdapterConfig const* const adapter = FindAdapter(pAdapter);
    if (!adapter) {
        Refuse("D3D12CreateDevice: the adapter is not one of the driver's DXGI factory");
        return E_INVALIDARG;
    }
    // A minimum under 11_0 is turned down like one the adapter cannot reach: on a 12_0 adapter,
    // 11_0 to 12_0 pass and 12_1 does not.
    if (MinimumFeatureLevel < D3D_FEATURE_LEVEL_11_0 || MinimumFeatureLevel > adapter->mFeatureLevel)
        return DXGI_ERROR_UNSUPPORTED;
    if (HRESULT const injected = Injected("D3D12CreateDevice"))
        return injected;
    // Devices rest on Vulkan, so without it even a matching adapter is reported as unsupported.
    if (!Vulkan::Get())
        return DXGI_ERROR_UNSUPPORTED;
    // A null output pointer asks only whether creation would work. It is tested after all the
    // checks, so S_FALSE means that they passed.
    if (!ppDevice)
        return S_FALSE;
    // The debug flag is read at this moment and stays with the device; enabling the layer later
    // does not change it.
    return Creating([&] { return HandOut(new Device(*adapter, DebugLayerEnabled()), riid, ppDevice); });
}

HRESULT WINAPI D3D12GetDebugInterface(REFIID riid, void** ppvDebug)
{
    if (!ppvDebug)
        return E_POINTER;
    *ppvDebug = nullptr;
    if (!DebugLayerAvailable())
        return DXGI_ERROR_SDK_COMPONENT_MISSING;
    if (HRESULT const injected = Injected("D3D12GetDebugInterface"))
        return injected;
    // Each call makes a new object, but they all set the same flag, so it does not matter which
    // one is used or when it is released.
    return HandOut(new Debug, riid, ppvDebug);
}
