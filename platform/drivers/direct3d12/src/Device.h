/*
 * Declares the device that applications call through ID3D12Device, and the helpers that
 * D3D12CreateDevice needs to pick an adapter and the debug setting. The object itself holds
 * little: a shared core with the adapter's configuration and a flag fixed at construction.
 * Creation methods return an HRESULT, while view methods return nothing and can only report their
 * errors.
 */
#pragma once
// The device: the creator of everything else, on one adapter of the driver's DXGI factory.
#include "Resources.h"

namespace KorrinD3D12 {

class Device final : public Object<ID3D12Device> {
public:
    // The debug setting is passed in and not read from the global flag, so it cannot change during
    // the device's life.
    Device(AdapterConfig const& inAdapter, bool inDebugLayer);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override;
    // The name is converted from wide characters and given to the base object; the result is S_OK
    // whatever the name.
    HRESULT STDMETHODCALLTYPE SetName(LPCWSTR Name) override
    {
        Rename(Narrow(Name));
        return S_OK;
    }
    // One node only, which is why the methods that check a node mask accept 0 and 1 and refuse
    // anything above.
    UINT STDMETHODCALLTYPE GetNodeCount() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateCommandQueue(D3D12_COMMAND_QUEUE_DESC const* pDesc, REFIID riid,
                                                 void** ppCommandQueue) override;
    HRESULT STDMETHODCALLTYPE CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid,
                                                     void** ppCommandAllocator) override;
    HRESULT STDMETHODCALLTYPE CreateComputePipelineState(D3D12_COMPUTE_PIPELINE_STATE_DESC const* pDesc, REFIID riid,
                                                         void** ppPipelineState) override;
    HRESULT STDMETHODCALLTYPE CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                                ID3D12CommandAllocator* pCommandAllocator,
                                                ID3D12PipelineState* pInitialState, REFIID riid,
                                                void** ppCommandList) override;
    // The data block is read as well as written: requested levels, the highest known shader model
    // or the node index must be filled in before the call, and the size must match the feature's
    // structure exactly.
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D12_FEATURE Feature, void* pFeatureSupportData,
                                                  UINT FeatureSupportDataSize) override;
    HRESULT STDMETHODCALLTYPE CreateDescriptorHeap(D3D12_DESCRIPTOR_HEAP_DESC const* pDescriptorHeapDesc, REFIID riid,
                                                   void** ppvHeap) override;
    // Callers must step handles by this value; any other step lands between slots, and the view is
    // refused.
    UINT STDMETHODCALLTYPE GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE DescriptorHeapType) override;
    HRESULT STDMETHODCALLTYPE CreateRootSignature(UINT nodeMask, void const* pBlobWithRootSignature,
                                                  SIZE_T blobLengthInBytes, REFIID riid,
                                                  void** ppvRootSignature) override;
    // DestDescriptor must lie in a live heap of the CBV, SRV and UAV type, as for the two methods
    // below.
    void STDMETHODCALLTYPE CreateConstantBufferView(D3D12_CONSTANT_BUFFER_VIEW_DESC const* pDesc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE CreateShaderResourceView(ID3D12Resource* pResource,
                                                    D3D12_SHADER_RESOURCE_VIEW_DESC const* pDesc,
                                                    D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    void STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D12Resource* pResource, ID3D12Resource* pCounterResource,
                                                     D3D12_UNORDERED_ACCESS_VIEW_DESC const* pDesc,
                                                     D3D12_CPU_DESCRIPTOR_HANDLE DestDescriptor) override;
    // Gives the sum of the sizes, or UINT64_MAX with alignment 0 if the mask or array is invalid
    // or the sum would overflow.
    D3D12_RESOURCE_ALLOCATION_INFO STDMETHODCALLTYPE GetResourceAllocationInfo(
        UINT visibleMask, UINT numResourceDescs, D3D12_RESOURCE_DESC const* pResourceDescs) override;
    HRESULT STDMETHODCALLTYPE CreateCommittedResource(D3D12_HEAP_PROPERTIES const* pHeapProperties,
                                                      D3D12_HEAP_FLAGS HeapFlags, D3D12_RESOURCE_DESC const* pDesc,
                                                      D3D12_RESOURCE_STATES InitialResourceState,
                                                      D3D12_CLEAR_VALUE const* pOptimizedClearValue,
                                                      REFIID riidResource, void** ppvResource) override;
    HRESULT STDMETHODCALLTYPE CreateFence(UINT64 InitialValue, D3D12_FENCE_FLAGS Flags, REFIID riid,
                                          void** ppFence) override;
    // Covers a single subresource: FirstSubresource must be 0 and NumSubresources 1. Any of the
    // four output pointers may be null.
    void STDMETHODCALLTYPE GetCopyableFootprints(D3D12_RESOURCE_DESC const* pResourceDesc, UINT FirstSubresource,
                                                 UINT NumSubresources, UINT64 BaseOffset,
                                                 D3D12_PLACED_SUBRESOURCE_FOOTPRINT* pLayouts, UINT* pNumRows,
                                                 UINT64* pRowSizeInBytes, UINT64* pTotalBytes) override;

private:
    // Shared and not held by value, because CreateCommittedResource passes it on. It is created
    // before the constructor's body runs, which then fills in the adapter.
    std::shared_ptr<DeviceCore> mCore = std::make_shared<DeviceCore>();
    // Decides whether QueryInterface offers ID3D12InfoQueue.
    bool mDebugLayer;
};

// The adapter behind an interface of the driver's factory; null for anything else.
AdapterConfig const* FindAdapter(IUnknown* inAdapter);
// Whether ID3D12Debug::EnableDebugLayer was called in this process.
bool DebugLayerEnabled();

} // namespace KorrinD3D12
