#pragma once
// The owners of the backend's GPU memory: one committed Direct3D 12 resource each.
//
// The pools hand wrappers out as opaque pointers (ToResourceHandle), and the queue, the compute commands
// and the buffer manager turn them back (FromResourceHandle). A wrapper is also the TextureImpl of a
// texture that the texture handler binds, and its platform handle is that same pointer. Each wrapper
// tracks the state its resource was last transitioned to; the command lists compare it with the state a
// command needs.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>

#include "core/platform/ComRef.h"

#include <d3d12.h>

#include <qelmediatypes/PixelFormat.h>

#include <memory>
#include <string>

namespace KR {

class DirectXResourceBase : public TextureImpl {
public:
    DirectXResourceBase(ComRef<ID3D12Resource> inResource, u32 inState);
    ~DirectXResourceBase() override;
    DirectXResourceBase(DirectXResourceBase const&) = delete;
    DirectXResourceBase& operator=(DirectXResourceBase const&) = delete;

    void* GetPlatformHandle() override;
    ID3D12Resource* GetResourceHandle() const { return mAllocatedResource.Get(); }

    std::wstring mName;
    ComRef<ID3D12Resource> mAllocatedResource;
    u32 mCurrentState; // D3D12_RESOURCE_STATES
    // Expires when the wrapper goes, for the lists that recorded its transitions.
    std::shared_ptr<void> const mLifetime = std::make_shared<char>();
};

// A committed buffer: on the default heap for device memory, on the upload heap for host memory, on the
// readback heap for host memory allocated with kReadbackHeapFlag.
class DirectXResourceWrapper : public DirectXResourceBase {
public:
    static constexpr u32 kReadbackHeapFlag = 4;

    // Null when Direct3D 12 refuses the buffer or gives less than inSize bytes.
    static DirectXResourceWrapper* Create(DevicePtr inDevice, u32 inFlags, bool inHostVisible, u64 inSize);

    DirectXResourceWrapper(ComRef<ID3D12Resource> inResource, u32 inState) : DirectXResourceBase(inResource, inState) {}
    ~DirectXResourceWrapper() override;

    u64 GetAllocatedSize() const { return mAllocatedSize; }
    // The bytes the buffer was created with: what copies and views may address.
    u64 GetBufferSize() const { return mBufferSize; }
    // The CPU address of the whole buffer; null for a device buffer or a refused map. Not counted.
    void* Map();
    void Unmap();

    u64 mAllocatedSize = 0; // as Direct3D 12 reports it, at least the requested size
    u64 mBufferSize = 0;    // the requested size
    bool mHostVisible = false;
    D3D12_HEAP_TYPE mHeapType = D3D12_HEAP_TYPE_DEFAULT; // the GPU writes no upload-heap buffer
    void* mMappedData = nullptr;
};

// A committed 2D texture on the default heap, created in the copy-destination state.
class DirectX2DTexResourceWrapper : public DirectXResourceBase {
public:
    static DirectX2DTexResourceWrapper* Create(DevicePtr inDevice, u64 inWidth, u64 inHeight, DXGI_FORMAT inFormat,
                                               i32 inMipLevels, D3D12_RESOURCE_FLAGS inFlags);

    using DirectXResourceBase::DirectXResourceBase;

    u64 GetWidth() const { return mWidth; }
    u64 GetHeight() const { return mHeight; }

    u64 mWidth = 0;
    u64 mHeight = 0;
    u32 mFormat = DXGI_FORMAT_UNKNOWN;
    u32 mMipLevels = 1;
};

// The pointer the pools and textures hand out for a wrapper, and back; null for a pointer that is no
// live wrapper of the wanted kind (a host address, a pointer of another framework, one already freed).
void* ToResourceHandle(DirectXResourceBase* inResource);
DirectXResourceBase* FromResourceHandle(void const* inHandle);
DirectXResourceWrapper* BufferFromHandle(void const* inHandle);
DirectX2DTexResourceWrapper* TextureFromHandle(void const* inHandle);
// The ID3D12Device that made the wrapper's resource: a device's lists record only its own resources.
void const* DeviceOf(DirectXResourceBase const& inResource);

// The texel format of a pooled image of inFormat.
DXGI_FORMAT GetDXGIFormat(qelmediatypes::PixelFormat const& inFormat);

// Subresource 0 of a texture laid out in a buffer.
struct TextureDXFootprintLayout {
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT mLayout{};
    u32 mRowCount = 0;
    u64 mRowSizeInBytes = 0;
    u64 mTotalBytes = 0;
};

// Leaves outLayout untouched when either argument is null.
void GetTextureDXFootprintLayout(ID3D12Device* inDevice, DirectX2DTexResourceWrapper const* inTexture,
                                 TextureDXFootprintLayout& outLayout, u64 inBaseOffset);

// The text of a fresh unique identifier: the debug name of a list, heap or resource.
std::wstring NewDirectXObjectName();

} // namespace KR
