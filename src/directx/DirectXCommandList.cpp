/*
 * Records buffer and texture copies, barriers and descriptor writes into Direct3D 12 command
 * lists. CreateDirectXCommandList makes an allocator and an open list and passes both to the
 * requested kind, which for compute adds a bound descriptor heap. The copy calls check their
 * arguments, move both resources to the needed states, record the copy and then keep references to
 * the resources. Tracked states change while recording, not when the GPU runs the list, so lists
 * that share a resource must be submitted in the order they were recorded. A list dropped
 * unsubmitted needs RestoreTrackedStates.
 */
#include "directx/DirectXCommandList.h"

#include "core/config/Trace.h"
#include "directx/DirectXResults.h"

#include <qelcore/Utility.h>

#include <boost/make_shared.hpp>

#include <cstdint>

namespace KR {
namespace {

// Off Windows there are no structured exceptions; what a recording call throws is filtered alike.
constexpr std::uint32_t kCppExceptionCode = 0xE06D7363;

bool IsBufferResource(ID3D12Resource* inResource)
{
    return inResource && inResource->GetDesc().Dimension == D3D12_RESOURCE_DIMENSION_BUFFER;
}

// False when recording raised a fault that the host's filter absorbed.
bool CopyBufferRegionInner(ID3D12GraphicsCommandList* inList, ID3D12Resource* inDest, u64 inDestOffset,
                           ID3D12Resource* inSource, u64 inSourceOffset, u64 inBytes)
{
    try {
        inList->CopyBufferRegion(inDest, inDestOffset, inSource, inSourceOffset, inBytes);
        return true;
    } catch (...) {
        // A true answer from the filter absorbs the exception and leads to the false return below;
        // otherwise the bare throw passes the same exception on.
        if (!qelcore::utility::exceptions::InternalHiddenFilterWindowsSEHException(
                kCppExceptionCode, __FILE__, __LINE__, "KR::CopyBufferRegionInner"))
            throw;
    }
    return false;
}

// The footprint of the whole texture in rows of inPitch bytes at inOffset; false when Direct3D 12 cannot
// address the buffer so, or the buffer does not hold the rows.
bool PlaceFootprint(ID3D12Device* inDevice, DirectX2DTexResourceWrapper const* inTexture,
                    DirectXResourceWrapper const* inBuffer, i32 inOffset, i32 inPitch,
                    D3D12_PLACED_SUBRESOURCE_FOOTPRINT& outLayout)
{
    TextureDXFootprintLayout footprint;
    GetTextureDXFootprintLayout(inDevice, inTexture, footprint, 0);
    u64 const rowBytes = footprint.mRowSizeInBytes;
    // The signs are tested first, since the casts to u64 would turn a negative offset or pitch
    // into a huge value. A pitch below the row size would make rows overlap.
    if (inOffset < 0 || inPitch <= 0 || inOffset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT != 0 ||
        inPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT != 0 || static_cast<u64>(inPitch) < rowBytes)
        return false;
    // The last row needs only its own bytes, not a full pitch. With offset 512, pitch 512, 10 rows
    // and 400 bytes a row, the end is 512 + 512 * 9 + 400 = 5520, so a buffer of 5520 bytes is
    // enough.
    u64 const end = static_cast<u64>(inOffset) + static_cast<u64>(inPitch) * (inTexture->GetHeight() - 1) + rowBytes;
    if (end > inBuffer->GetBufferSize())
        return false;
    // Format and dimensions come from the texture's own footprint; only the offset and the pitch
    // are the caller's.
    outLayout = footprint.mLayout;
    outLayout.Offset = static_cast<u64>(inOffset);
    outLayout.Footprint.RowPitch = static_cast<u32>(inPitch);
    return true;
}

// Compares in 64 bits with sign, so a negative size cannot match an unsigned texture size.
// inToTexture only selects the wording of the assert, not the result.
bool SameSize(DirectX2DTexResourceWrapper const* inTexture, i32 inWidth, i32 inHeight, bool inToTexture)
{
    bool const sameWidth = static_cast<i64>(inWidth) == static_cast<i64>(inTexture->GetWidth());
    bool const sameHeight = static_cast<i64>(inHeight) == static_cast<i64>(inTexture->GetHeight());
    if (inToTexture) {
        KR_ASSERT_AS("inWidth == inDestTexture->GetWidth()", sameWidth, "" << TraceEndl);
        KR_ASSERT_AS("inHeight == inDestTexture->GetHeight()", sameHeight, "" << TraceEndl);
    } else {
        KR_ASSERT_AS("inWidth == inSrcTexture->GetWidth()", sameWidth, "" << TraceEndl);
        KR_ASSERT_AS("inHeight == inSrcTexture->GetHeight()", sameHeight, "" << TraceEndl);
    }
    return sameWidth && sameHeight;
}

D3D12_TEXTURE_COPY_LOCATION TextureLocation(DirectX2DTexResourceWrapper const* inTexture)
{
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = inTexture->GetResourceHandle();
    location.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    location.SubresourceIndex = 0;
    return location;
}

D3D12_TEXTURE_COPY_LOCATION BufferLocation(DirectXResourceWrapper const* inBuffer,
                                           D3D12_PLACED_SUBRESOURCE_FOOTPRINT const& inLayout)
{
    D3D12_TEXTURE_COPY_LOCATION location{};
    location.pResource = inBuffer->GetResourceHandle();
    location.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    location.PlacedFootprint = inLayout;
    return location;
}

} // namespace

// --- descriptor tables and heaps

D3D12_CPU_DESCRIPTOR_HANDLE DirectXBufferDescriptorTable::Next() const
{
    // Steps in bytes from the table's start: with a descriptor size of 32 and 3 descriptors used,
    // the next one goes 96 bytes in.
    return {mCpuStart.ptr + static_cast<SIZE_T>(mDescriptorSize) * static_cast<SIZE_T>(mUsed)};
}

i32 DirectXBufferDescriptorTable::AddCBV(D3D12_CONSTANT_BUFFER_VIEW_DESC const* inDesc)
{
    // The tables of a heap lie side by side, so a write past mCapacity would land in the next
    // table's descriptors.
    if (static_cast<u32>(mUsed) >= mCapacity)
        return kResult_Failure;
    mDevice->CreateConstantBufferView(inDesc, Next());
    ++mUsed;
    return kResult_Success;
}

i32 DirectXBufferDescriptorTable::AddSRV(ID3D12Resource* inResource, D3D12_SHADER_RESOURCE_VIEW_DESC const* inDesc)
{
    if (static_cast<u32>(mUsed) >= mCapacity)
        return kResult_Failure;
    // A null resource is passed on, unlike in AddUAV: Direct3D 12 then writes a null descriptor of
    // the kind that inDesc describes.
    mDevice->CreateShaderResourceView(inResource, inDesc, Next());
    ++mUsed;
    return kResult_Success;
}

i32 DirectXBufferDescriptorTable::AddUAV(ID3D12Resource* inResource, D3D12_UNORDERED_ACCESS_VIEW_DESC const* inDesc)
{
    if (!inResource || static_cast<u32>(mUsed) >= mCapacity)
        return kResult_Failure;
    // The null second argument means that the view has no counter resource.
    mDevice->CreateUnorderedAccessView(inResource, nullptr, inDesc, Next());
    ++mUsed;
    return kResult_Success;
}

i32 DirectXBufferDescriptorHeap::Create(ID3D12Device* inDevice, boost::shared_ptr<DirectXBufferDescriptorHeap>& outHeap,
                                        u32 inCapacity)
{
    // Emptied first, so that every failure below leaves the caller without a heap rather than with
    // an old one.
    outHeap.reset();
    if (!inDevice)
        return kResult_Failure;
    // Only a shader-visible heap can be bound with SetDescriptorHeaps and has GPU handles, which
    // AllocateTable needs.
    D3D12_DESCRIPTOR_HEAP_DESC const desc{D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, inCapacity,
                                          D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ComRef<ID3D12DescriptorHeap> heap;
    if (FAILED(inDevice->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, heap.Out())))
        return kResult_Failure;
    auto const created = boost::make_shared<DirectXBufferDescriptorHeap>();
    created->mDevice = inDevice;
    created->mHeap = std::move(heap);
    // The distance between descriptors depends on the device, so it has to be asked for and cannot
    // be a constant.
    created->mDescriptorSize = inDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    created->mCapacity = inCapacity;
    created->mName = NewDirectXObjectName();
    created->mHeap->SetName(created->mName.c_str());
    outHeap = created;
    return kResult_Success;
}

i32 DirectXBufferDescriptorHeap::AllocateTable(u32 inCount, boost::shared_ptr<DirectXBufferDescriptorTable>& outTable)
{
    outTable.reset();
    // HasSpace adds in 64 bits, so a very large inCount cannot wrap around and appear to fit.
    if (!HasSpace(inCount))
        return kResult_Failure;
    // Taken before mUsed grows, so it points at the first free descriptor. With 5 used and 3
    // requested, the table covers descriptors 5 to 7 and mUsed becomes 8. Nothing lowers mUsed
    // again, so space is not reused within a heap.
    SIZE_T const skip = static_cast<SIZE_T>(mDescriptorSize) * static_cast<u32>(mUsed);
    mUsed += static_cast<i32>(inCount);
    auto const table = boost::make_shared<DirectXBufferDescriptorTable>();
    table->mDevice = mDevice;
    table->mCapacity = inCount;
    table->mDescriptorSize = mDescriptorSize;
    // A descriptor lies at the same byte distance from the start in the CPU and the GPU view of
    // the heap, so one skip serves both.
    table->mCpuStart = {mHeap->GetCPUDescriptorHandleForHeapStart().ptr + skip};
    table->mGpuStart = {mHeap->GetGPUDescriptorHandleForHeapStart().ptr + skip};
    outTable = table;
    return kResult_Success;
}

// --- lists

DirectXCommandListBase::DirectXCommandListBase(ComRef<ID3D12GraphicsCommandList> inList,
                                               ComRef<ID3D12CommandAllocator> inAllocator)
    : mCommandList(std::move(inList)), mCommandAllocator(std::move(inAllocator)), mName(NewDirectXObjectName())
{
    mCommandList->SetName(mName.c_str());
}

// Lets go of the kept resources, then the allocator and the list. The GPU may still read all of
// them while a submission runs, so the owner must not drop the list before that has completed.
DirectXCommandListBase::~DirectXCommandListBase()
{
    mKeptResources.clear();
    mName.clear();
    mCommandAllocator.Reset();
    mCommandList.Reset();
}

bool DirectXCommandListBase::Close()
{
    HRESULT const result = mCommandList->Close();
    if (FAILED(result)) {
        KR_TRACE("DirectXCommandList", 1, "Error Closing the Command list : " << DirectXErrorText(result) << TraceEndl);
        return false;
    }
    // Set only after success; from here on the barrier and copy calls refuse the list.
    mIsClosed = true;
    return true;
}

bool DirectXCommandListBase::EnqueueTransitionBarrier(DirectXResourceBase* inResource, u32 inState)
{
    KR_ASSERT(!mIsClosed, "" << TraceEndl);
    KR_ASSERT(inResource, "" << TraceEndl);
    if (mIsClosed || !inResource)
        return false;
    u32 const current = inResource->mCurrentState;
    // The tracked state may hold more bits than requested. A buffer in GENERIC_READ (0xAC3)
    // already includes COPY_SOURCE (0x800), so no barrier is recorded, whereas COPY_DEST (0x400)
    // is not included and needs one. A request for COMMON, which is 0, is met by every state. This
    // return comes before Keep, so callers that use the resource must keep it themselves.
    if ((current & inState) == inState)
        return true;
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition = {inResource->GetResourceHandle(), D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                          static_cast<D3D12_RESOURCE_STATES>(current), static_cast<D3D12_RESOURCE_STATES>(inState)};
    mCommandList->ResourceBarrier(1, &barrier);
    Keep(inResource);
    // Stores the state from before the barrier together with the wrapper's lifetime, which
    // RestoreTrackedStates needs to undo the change.
    mTransitions.push_back({inResource, inResource->mLifetime, current});
    // The new state replaces the old one and is not merged with it, just as the barrier leaves the
    // resource on the GPU.
    inResource->mCurrentState = inState;
    mHasCommands = true;
    return true;
}

// Makes later shader work wait for earlier unordered-access writes to the resource. The state
// stays the same, so there is nothing to add to mTransitions.
bool DirectXCommandListBase::EnqueueUAVBarrier(DirectXResourceBase* inResource)
{
    if (mIsClosed || !inResource)
        return false;
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.UAV.pResource = inResource->GetResourceHandle();
    mCommandList->ResourceBarrier(1, &barrier);
    Keep(inResource);
    return true;
}

void DirectXCommandListBase::RestoreTrackedStates()
{
    // Walks backwards so that the oldest state wins. After 0 to 0x400 and then 0x400 to 0x800, the
    // stored states are 0 and 0x400; going back writes 0x400 and then 0, while going forwards
    // would end at 0x400. The lifetime is tested before mResource is touched, because that pointer
    // dangles once the wrapper is gone.
    for (auto transition = mTransitions.rbegin(); transition != mTransitions.rend(); ++transition)
        if (!transition->mLifetime.expired())
            transition->mResource->mCurrentState = transition->mStateBefore;
    // With the entries gone, a second call changes nothing.
    mTransitions.clear();
}

void DirectXCommandListBase::Keep(DirectXResourceBase const* inResource)
{
    // Duplicates are not filtered out: a resource used twice simply holds two references until the
    // list goes.
    if (inResource && inResource->GetResourceHandle())
        mKeptResources.push_back(ComRef<ID3D12Resource>::Share(inResource->GetResourceHandle()));
}

boost::shared_ptr<DirectXComputeCommandList>
DirectXComputeCommandList::CreateCommandListImpl(ID3D12Device* inDevice, ComRef<ID3D12GraphicsCommandList> inList,
                                                 ComRef<ID3D12CommandAllocator> inAllocator)
{
    boost::shared_ptr<DirectXBufferDescriptorHeap> heap;
    i32 const result = DirectXBufferDescriptorHeap::Create(inDevice, heap, kDescriptorCount);
    // On failure the empty pointer is returned, and the list and allocator are released with the
    // parameters that own them.
    if (result < 0) {
        KR_ASSERT(false, "Failed to Create UAV-SRV heap for the ComputeCommandList. Err: " << result << TraceEndl);
        return {};
    }
    return boost::make_shared<DirectXComputeCommandList>(std::move(inList), std::move(inAllocator), heap);
}

DirectXComputeCommandList::DirectXComputeCommandList(ComRef<ID3D12GraphicsCommandList> inList,
                                                     ComRef<ID3D12CommandAllocator> inAllocator,
                                                     boost::shared_ptr<DirectXBufferDescriptorHeap> inHeap)
    : DirectXCommandListBase(std::move(inList), std::move(inAllocator)), mDescriptorHeap(std::move(inHeap))
{
    // Bound once, before any table is set. Each table from AllocateDescriptorTable points into
    // this heap, so binding another heap of this type later would invalidate the tables already
    // set.
    ID3D12DescriptorHeap* const heaps[] = {mDescriptorHeap->mHeap.Get()};
    mCommandList->SetDescriptorHeaps(1, heaps);
}

// The table must come from this list's own heap, the one bound at creation, and the compute root
// signature must already be set, because inRootIndex counts its parameters.
void DirectXComputeCommandList::SetComputeRootDescriptorTable(u32 inRootIndex,
                                                              DirectXBufferDescriptorTable const& inTable)
{
    mCommandList->SetComputeRootDescriptorTable(inRootIndex, inTable.mGpuStart);
}

// Needs no device, but takes one so that CreateDirectXCommandList can call both kinds in the same
// way.
boost::shared_ptr<DirectXCopyCommandList>
DirectXCopyCommandList::CreateCommandListImpl(ID3D12Device*, ComRef<ID3D12GraphicsCommandList> inList,
                                              ComRef<ID3D12CommandAllocator> inAllocator)
{
    return boost::make_shared<DirectXCopyCommandList>(std::move(inList), std::move(inAllocator));
}

// The source comes first here, the reverse of the Direct3D 12 call that finally records the copy.
bool DirectXCopyCommandList::CopyResource(DirectXResourceWrapper* inSrc, DirectXResourceWrapper* inDest, u64 inBytes)
{
    return CopyBufferRegion(inSrc, 0, inDest, 0, inBytes);
}

bool DirectXCopyCommandList::CopyBufferRegion(DirectXResourceWrapper* inSrc, u64 inSrcOffset,
                                              DirectXResourceWrapper* inDest, u64 inDestOffset, u64 inBytes)
{
    if (mIsClosed)
        return false;
    KR_ASSERT_AS("inSrc && inDest", inSrc && inDest, "Source & Dest resources need to be non-null" << TraceEndl);
    // The condition is tested again after the assert, so the refusal does not depend on what a
    // failed assert does.
    if (!inSrc || !inDest)
        return false;
    KR_ASSERT(inSrc != inDest, "Source & Dest resources cannot be the same" << TraceEndl);
    KR_ASSERT_AS("inSrc->GetResourceHandle() && inDest->GetResourceHandle()",
                 inSrc->GetResourceHandle() && inDest->GetResourceHandle(),
                 "Source & Dest Resources should have valid handles." << TraceEndl);
    // One buffer cannot serve as both ends, since it would have to be in the copy-source and the
    // copy-destination state at once.
    if (inSrc == inDest || !inSrc->GetResourceHandle() || !inDest->GetResourceHandle())
        return false;
    if (!IsBufferResource(inSrc->GetResourceHandle()) || !IsBufferResource(inDest->GetResourceHandle())) {
        KR_ASSERT(false, "Source & Dest resources should both be buffer resources" << TraceEndl);
        return false;
    }
    // Within the bytes each buffer was made with: Direct3D 12 addresses no more, whatever it reserved.
    bool const fits = inSrcOffset <= inSrc->GetBufferSize() && inBytes <= inSrc->GetBufferSize() - inSrcOffset &&
                      inDestOffset <= inDest->GetBufferSize() && inBytes <= inDest->GetBufferSize() - inDestOffset;
    // Each offset is checked before it is subtracted, so the subtraction cannot go below zero, and
    // no sum is formed that could wrap. For a buffer of 1000 bytes and offset 900, 100 bytes
    // remain: a copy of 100 fits and one of 200 is refused. An offset equal to the size allows
    // only a copy of zero bytes.
    if (!fits) {
        KR_ASSERT(false, "Src & Dest Buffers need to be at least as large as the size to copy" << TraceEndl);
        return false;
    }
    // The results can be ignored: these calls fail only for a closed list or a null resource, and
    // both were ruled out above.
    EnqueueTransitionBarrier(inSrc, D3D12_RESOURCE_STATE_COPY_SOURCE);
    EnqueueTransitionBarrier(inDest, D3D12_RESOURCE_STATE_COPY_DEST);
    bool const recorded = CopyBufferRegionInner(mCommandList.Get(), inDest->GetResourceHandle(), inDestOffset,
                                                inSrc->GetResourceHandle(), inSrcOffset, inBytes);
    // Needed even after the barriers, which keep nothing when the state already matched. This also
    // runs when the copy was absorbed as a fault, because barriers recorded before it remain in
    // the list.
    Keep(inSrc);
    Keep(inDest);
    mHasCommands = true;
    return recorded;
}

i32 DirectXCopyCommandList::CopyBufferToTexture(ID3D12Device* inDevice, DirectXResourceWrapper* inSrc, i32 inOffset,
                                                i32 inPitch, qelmediatypes::PixelFormat,
                                                DirectX2DTexResourceWrapper* inDestTexture, i32 inWidth, i32 inHeight)
{
    KR_ASSERT(!mIsClosed, "" << TraceEndl);
    KR_ASSERT(inSrc && inDestTexture, "" << TraceEndl);
    // Every check comes before the first barrier, so a refused copy leaves the list and the
    // tracked states as they were. The pixel format argument is not used.
    if (mIsClosed || !inSrc || !inDestTexture || !SameSize(inDestTexture, inWidth, inHeight, true))
        return kResult_Failure;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    if (!PlaceFootprint(inDevice, inDestTexture, inSrc, inOffset, inPitch, layout))
        return kResult_Failure;
    EnqueueTransitionBarrier(inDestTexture, D3D12_RESOURCE_STATE_COPY_DEST);
    EnqueueTransitionBarrier(inSrc, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION const destination = TextureLocation(inDestTexture);
    D3D12_TEXTURE_COPY_LOCATION const source = BufferLocation(inSrc, layout);
    // The null box takes the whole placed footprint, and the zeros put it at the texture's top
    // left corner.
    mCommandList->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    Keep(inSrc);
    Keep(inDestTexture);
    mHasCommands = true;
    return kResult_Success;
}

// Mirrors CopyBufferToTexture with the roles swapped. Only the command is recorded here: the
// buffer holds the pixels once the list has been submitted and the GPU has finished it.
i32 DirectXCopyCommandList::CopyTextureToBuffer(ID3D12Device* inDevice, DirectX2DTexResourceWrapper* inSrcTexture,
                                                i32 inOffset, i32 inPitch, qelmediatypes::PixelFormat,
                                                DirectXResourceWrapper* inDestBuffer, i32 inWidth, i32 inHeight)
{
    KR_ASSERT(!mIsClosed, "" << TraceEndl);
    KR_ASSERT(inSrcTexture && inDestBuffer, "" << TraceEndl);
    if (mIsClosed || !inSrcTexture || !inDestBuffer || !SameSize(inSrcTexture, inWidth, inHeight, false))
        return kResult_Failure;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    // PlaceFootprint takes the texture before the buffer in both directions, and here it guards
    // against writing past the end of the destination.
    if (!PlaceFootprint(inDevice, inSrcTexture, inDestBuffer, inOffset, inPitch, layout))
        return kResult_Failure;
    EnqueueTransitionBarrier(inDestBuffer, D3D12_RESOURCE_STATE_COPY_DEST);
    EnqueueTransitionBarrier(inSrcTexture, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION const destination = BufferLocation(inDestBuffer, layout);
    D3D12_TEXTURE_COPY_LOCATION const source = TextureLocation(inSrcTexture);
    mCommandList->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    Keep(inSrcTexture);
    Keep(inDestBuffer);
    mHasCommands = true;
    return kResult_Success;
}

template <class T>
boost::shared_ptr<T> CreateDirectXCommandList(DevicePtr const& inDevice)
{
    KR_ASSERT(inDevice, "" << TraceEndl);
    if (!inDevice)
        return {};
    auto* const dxDevice = static_cast<ID3D12Device*>(inDevice->GetDeviceHandle());
    KR_ASSERT(dxDevice, "" << TraceEndl);
    if (!dxDevice)
        return {};
    ComRef<ID3D12CommandAllocator> allocator;
    ComRef<ID3D12GraphicsCommandList> list;
    // Both kinds, the copy list included, use the DIRECT type, so they must go to a direct queue.
    // The allocator has to be of the same type as the list.
    HRESULT result =
        dxDevice->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, allocator.Out());
    // CreateCommandList returns a list that is already open, so recording can start without a
    // Reset. It is skipped when the allocator failed, and the one test below then reports
    // whichever step went wrong.
    if (SUCCEEDED(result))
        result = dxDevice->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.Get(), nullptr,
                                             IID_ID3D12GraphicsCommandList, list.Out());
    if (FAILED(result)) {
        KR_ASSERT(false, "Command list creation failed. Error : " << DirectXErrorText(result) << TraceEndl);
        return {};
    }
    return T::CreateCommandListImpl(dxDevice, std::move(list), std::move(allocator));
}

// The template's body is visible only in this source file, so other sources can link only to the
// kinds instantiated here. A new list kind needs its own line.
template boost::shared_ptr<DirectXComputeCommandList> CreateDirectXCommandList(DevicePtr const&);
template boost::shared_ptr<DirectXCopyCommandList> CreateDirectXCommandList(DevicePtr const&);

} // namespace KR
