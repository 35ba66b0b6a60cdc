#pragma once
// The single-use command lists of the Direct3D 12 queue, and the shader-visible descriptor heap of each
// compute list from which every launch takes one descriptor table.
//
// A list is created open, recorded, closed and submitted once, kept alive until its submission has
// completed and then dropped; no list, allocator or heap is reset. A transition barrier is recorded only
// when the resource's tracked state lacks a bit of the requested one; the tracked state belongs to the
// resource, so two lists that touch one resource share it. Nothing here locks: the queue's lists are used
// under the device's exclusive access.

#include <Korrin/Device.h>

#include "core/platform/ComRef.h"
#include "directx/DirectXResourceWrapper.h"

#include <d3d12.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KR {

// A run of consecutive descriptors of one heap, written front to back. It does not keep its heap alive.
class DirectXBufferDescriptorTable {
public:
    // kResult_Failure once the table is full, or for a null resource of a UAV.
    i32 AddCBV(D3D12_CONSTANT_BUFFER_VIEW_DESC const* inDesc);
    i32 AddSRV(ID3D12Resource* inResource, D3D12_SHADER_RESOURCE_VIEW_DESC const* inDesc);
    i32 AddUAV(ID3D12Resource* inResource, D3D12_UNORDERED_ACCESS_VIEW_DESC const* inDesc);

    ID3D12Device* mDevice = nullptr;
    i32 mUsed = 0;
    u32 mCapacity = 0;
    u32 mDescriptorSize = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE mCpuStart{};
    D3D12_GPU_DESCRIPTOR_HANDLE mGpuStart{};

private:
    D3D12_CPU_DESCRIPTOR_HANDLE Next() const;
};

// One shader-visible CBV_SRV_UAV heap, handed out as consecutive tables by a bump counter.
class DirectXBufferDescriptorHeap {
public:
    static i32 Create(ID3D12Device* inDevice, boost::shared_ptr<DirectXBufferDescriptorHeap>& outHeap, u32 inCapacity);

    // kResult_Failure, with outTable empty, when inCount descriptors are not left.
    i32 AllocateTable(u32 inCount, boost::shared_ptr<DirectXBufferDescriptorTable>& outTable);
    bool HasSpace(u32 inCount) const { return u64{inCount} + static_cast<u32>(mUsed) <= mCapacity; }

    ID3D12Device* mDevice = nullptr; // the device outlives every list
    ComRef<ID3D12DescriptorHeap> mHeap;
    u32 mDescriptorSize = 0;
    u32 mCapacity = 0;
    i32 mUsed = 0;
    std::wstring mName;
};

class DirectXCommandListBase {
public:
    DirectXCommandListBase(ComRef<ID3D12GraphicsCommandList> inList, ComRef<ID3D12CommandAllocator> inAllocator);
    ~DirectXCommandListBase();
    DirectXCommandListBase(DirectXCommandListBase const&) = delete;
    DirectXCommandListBase& operator=(DirectXCommandListBase const&) = delete;

    // False, with the list left open, when Direct3D 12 refuses it.
    bool Close();
    // Records a transition to inState unless the tracked state holds all its bits; false on a closed list or
    // without a resource.
    bool EnqueueTransitionBarrier(DirectXResourceBase* inResource, u32 inState);
    bool EnqueueUAVBarrier(DirectXResourceBase* inResource);
    // The list holds a reference to the resource until it goes, so that a pooled block freed meanwhile
    // does not take the resource away from a submission that names it.
    void Keep(DirectXResourceBase const* inResource);
    // For a list that is dropped unsubmitted: the resources go back to the states they had before it.
    void RestoreTrackedStates();

    ComRef<ID3D12GraphicsCommandList> mCommandList;
    ComRef<ID3D12CommandAllocator> mCommandAllocator;
    std::wstring mName;
    bool mIsClosed = false;
    bool mHasCommands = false; // set by every recorded command; the queue submits only lists that have one
    std::vector<ComRef<ID3D12Resource>> mKeptResources;
    // Each transition recorded, with the state before it. A pool may destroy a wrapper while the list is still
    // open (the list keeps only the Direct3D 12 resource): a state is restored only while its wrapper lives.
    struct Transition {
        DirectXResourceBase* mResource;
        std::weak_ptr<void> mLifetime; // the wrapper's
        u32 mStateBefore;
    };
    std::vector<Transition> mTransitions;
};

class DirectXComputeCommandList : public DirectXCommandListBase {
public:
    static constexpr u32 kDescriptorCount = 64;

    static boost::shared_ptr<DirectXComputeCommandList>
    CreateCommandListImpl(ID3D12Device* inDevice, ComRef<ID3D12GraphicsCommandList> inList,
                          ComRef<ID3D12CommandAllocator> inAllocator);

    DirectXComputeCommandList(ComRef<ID3D12GraphicsCommandList> inList, ComRef<ID3D12CommandAllocator> inAllocator,
                              boost::shared_ptr<DirectXBufferDescriptorHeap> inHeap);

    i32 AllocateDescriptorTable(u32 inCount, boost::shared_ptr<DirectXBufferDescriptorTable>& outTable)
    {
        return mDescriptorHeap->AllocateTable(inCount, outTable);
    }
    void SetComputeRootDescriptorTable(u32 inRootIndex, DirectXBufferDescriptorTable const& inTable);

    boost::shared_ptr<DirectXBufferDescriptorHeap> mDescriptorHeap; // bound to the list at creation
};

class DirectXCopyCommandList : public DirectXCommandListBase {
public:
    static boost::shared_ptr<DirectXCopyCommandList> CreateCommandListImpl(ID3D12Device* inDevice,
                                                                           ComRef<ID3D12GraphicsCommandList> inList,
                                                                           ComRef<ID3D12CommandAllocator> inAllocator);

    using DirectXCommandListBase::DirectXCommandListBase;

    // inBytes from offset 0 to offset 0; false for a closed list, a refused pair of buffers or a count
    // larger than either.
    bool CopyResource(DirectXResourceWrapper* inSrc, DirectXResourceWrapper* inDest, u64 inBytes);
    // inBytes from inSrcOffset to inDestOffset of two distinct buffers, which must hold them.
    bool CopyBufferRegion(DirectXResourceWrapper* inSrc, u64 inSrcOffset, DirectXResourceWrapper* inDest,
                          u64 inDestOffset, u64 inBytes);
    // The whole texture from rows of inPitch bytes at inOffset; inPitch must be a multiple of 256 no
    // smaller than a texture row, inOffset a multiple of 512. kResult_Failure otherwise, or for sizes that
    // differ from the texture's.
    i32 CopyBufferToTexture(ID3D12Device* inDevice, DirectXResourceWrapper* inSrc, i32 inOffset, i32 inPitch,
                            qelmediatypes::PixelFormat inFormat, DirectX2DTexResourceWrapper* inDestTexture,
                            i32 inWidth, i32 inHeight);
    i32 CopyTextureToBuffer(ID3D12Device* inDevice, DirectX2DTexResourceWrapper* inSrcTexture, i32 inOffset,
                            i32 inPitch, qelmediatypes::PixelFormat inFormat, DirectXResourceWrapper* inDestBuffer,
                            i32 inWidth, i32 inHeight);
};

// A fresh open list of the kind T on the device; empty on failure.
template <class T>
boost::shared_ptr<T> CreateDirectXCommandList(DevicePtr const& inDevice);

} // namespace KR
