#pragma once
// Committed resources: buffers and 2D textures in Vulkan memory, with the state that executed lists
// leave them in.
#include "Hazards.h"
#include "Tracked.h"
#include "Vulkan.h"

#include <atomic>
#include <memory>
#include <vector>

namespace KorrinD3D12 {

// What the resources of one device share: the memory they may take.
struct DeviceCore {
    AdapterConfig mAdapter;
    std::atomic<uint64_t> mMemoryInUse{0}; // bytes of default-heap resources
};

struct FormatInfo {
    DXGI_FORMAT mFormat;
    VkFormat mVulkan;
    uint32_t mBytes; // per texel
};

// Null for a format that textures cannot have.
FormatInfo const* FindFormat(DXGI_FORMAT inFormat);

class ResourceCore : public Tracked {
public:
    ResourceCore() : Tracked("resource") {}
    ~ResourceCore() override;

    bool IsBuffer() const { return mDesc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER; }
    bool Contains(uint64_t inOffset, uint64_t inBytes) const
    {
        return inOffset <= mDesc.Width && inBytes <= mDesc.Width - inOffset;
    }

    std::shared_ptr<DeviceCore> mDevice;
    D3D12_RESOURCE_DESC mDesc{};
    D3D12_HEAP_TYPE mHeap = D3D12_HEAP_TYPE_DEFAULT;
    FormatInfo const* mFormat = nullptr; // textures
    uint64_t mCharged = 0;               // bytes counted against the device's memory
    D3D12_GPU_VIRTUAL_ADDRESS mAddress = 0;
    VkBuffer mBuffer = VK_NULL_HANDLE;
    VkImage mImage = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
    void* mMapped = nullptr; // buffers: the memory, mapped for the life of the resource
    // The state after every list executed so far; guarded by the submission lock (Queues.cpp).
    uint32_t mState = 0;
    LastWrite mLastWrite;             // guarded by the submission lock
    std::vector<LastRead> mLastReads; // one per queue; guarded by the submission lock
};

// The buffer that holds inAddress, with the offset of inAddress in it; null when none does.
std::shared_ptr<ResourceCore> FindBufferAt(D3D12_GPU_VIRTUAL_ADDRESS inAddress, uint64_t& outOffset);

class Resource final : public TrackedChild<ID3D12Resource, ResourceCore> {
public:
    Resource(ID3D12Device* inDevice, std::shared_ptr<ResourceCore> inCore);
    ~Resource() override;

    HRESULT STDMETHODCALLTYPE Map(UINT Subresource, D3D12_RANGE const* pReadRange, void** ppData) override;
    void STDMETHODCALLTYPE Unmap(UINT Subresource, D3D12_RANGE const* pWrittenRange) override;
    D3D12_RESOURCE_DESC STDMETHODCALLTYPE GetDesc() override { return mCore->mDesc; }
    D3D12_GPU_VIRTUAL_ADDRESS STDMETHODCALLTYPE GetGPUVirtualAddress() override
    {
        return mCore->IsBuffer() ? mCore->mAddress : 0;
    }

    // The driver's resource behind an interface; null for anything else.
    static Resource* From(ID3D12Resource* inResource);

private:
    std::atomic<int> mMapCount{0};
};

HRESULT CreateCommittedResource(ID3D12Device* inDevice, std::shared_ptr<DeviceCore> const& inDeviceCore,
                                D3D12_HEAP_PROPERTIES const* inHeap, D3D12_RESOURCE_DESC const* inDesc,
                                D3D12_RESOURCE_STATES inState, REFIID riid, void** outResource);

D3D12_RESOURCE_ALLOCATION_INFO AllocationInfo(D3D12_RESOURCE_DESC const& inDesc);

// The footprint of subresource 0 of a 2D texture at inBaseOffset; false for anything else.
bool TextureFootprint(D3D12_RESOURCE_DESC const& inDesc, UINT64 inBaseOffset,
                      D3D12_PLACED_SUBRESOURCE_FOOTPRINT& outLayout, UINT& outRows, UINT64& outRowSize,
                      UINT64& outTotal);

} // namespace KorrinD3D12
