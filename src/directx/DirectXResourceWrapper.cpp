/*
 * Creates committed Direct3D 12 buffers and 2D textures and keeps a process-wide set of the
 * handles of the wrappers that own them. The static Create methods allocate the resource first and
 * build a wrapper only on success, so a caller gets either a filled-in wrapper or null. The base
 * constructor enters the handle in the set and the base destructor takes it out, both under one
 * mutex. The way back from an opaque pointer is FromResourceHandle, which consults that set before
 * it touches the memory behind the pointer; the buffer, texture and device checks build on it.
 */
#include "directx/DirectXResourceWrapper.h"

#include "core/config/Trace.h"
#include "directx/DirectXResourceLookup.h"
#include "directx/DirectXResults.h"

#include <Korrin/PixelFormats.h>

#include <qelcore/String.h>
#include <qelcore/Utility.h>

#include <mutex>
#include <unordered_set>

namespace KR {
namespace {

namespace properties = qelmediatypes::properties;

// The handles of the wrappers alive, so that a pointer the pools never handed out is refused rather than
// taken for a wrapper. Never destroyed: wrappers may go after the static objects of the library.
struct LiveWrappers {
    std::mutex mMutex; // guards mHandles
    std::unordered_set<void const*> mHandles;
};

// The first call builds the set; C++ initializes a function-local static once, even when several
// threads arrive together.
LiveWrappers& Live()
{
    static LiveWrappers* const sLive = new LiveWrappers;
    return *sLive;
}

// For the default, upload and readback heap types Direct3D 12 requires the page property and the
// memory pool to be unknown. The two ones are the creation and visibility node masks.
D3D12_HEAP_PROPERTIES HeapProperties(D3D12_HEAP_TYPE inType)
{
    return {inType, D3D12_CPU_PAGE_PROPERTY_UNKNOWN, D3D12_MEMORY_POOL_UNKNOWN, 1, 1};
}

struct BufferKind {
    D3D12_HEAP_TYPE mHeap;
    D3D12_RESOURCE_FLAGS mFlags;
    D3D12_RESOURCE_STATES mState;
};

// Host visibility is decided first, so kReadbackHeapFlag has no effect on a device buffer. The
// initial states follow the heap: Direct3D 12 demands GENERIC_READ on an upload heap and COPY_DEST
// on a readback heap, and neither accepts the unordered-access flag. With host visibility, flags
// of 5 contain bit 4 and give a readback buffer, while flags of 1 give an upload buffer.
BufferKind BufferKindOf(u32 inFlags, bool inHostVisible)
{
    if (!inHostVisible)
        return {D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_DEST};
    if (inFlags & DirectXResourceWrapper::kReadbackHeapFlag)
        return {D3D12_HEAP_TYPE_READBACK, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_COPY_DEST};
    return {D3D12_HEAP_TYPE_UPLOAD, D3D12_RESOURCE_FLAG_NONE, D3D12_RESOURCE_STATE_GENERIC_READ};
}

// outAllocated stays 0 on every failure.
void AllocateCommittedBufferResource(DevicePtr const& inDevice, ComRef<ID3D12Resource>& outResource, u64 inSize,
                                     u32 inFlags, bool inHostVisible, u64& outAllocated, u32& outState)
{
    outAllocated = 0;
    auto* const device = static_cast<ID3D12Device*>(inDevice ? inDevice->GetDeviceHandle() : nullptr);
    if (!device)
        return;
    BufferKind const kind = BufferKindOf(inFlags, inHostVisible);
    D3D12_HEAP_PROPERTIES const heap = HeapProperties(kind.mHeap);
    D3D12_RESOURCE_DESC const desc{
        D3D12_RESOURCE_DIMENSION_BUFFER, 0,          inSize, 1, 1, 1, DXGI_FORMAT_UNKNOWN, {1, 0},
        D3D12_TEXTURE_LAYOUT_ROW_MAJOR,  kind.mFlags};
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, kind.mState, nullptr,
                                               IID_ID3D12Resource, outResource.Out())))
        return;
    // The size is asked for the finished resource and is usually larger than the request, since
    // buffers occupy 64 KB units: a request for 100 bytes reports 65536.
    D3D12_RESOURCE_DESC const created = outResource->GetDesc();
    D3D12_RESOURCE_ALLOCATION_INFO const info = device->GetResourceAllocationInfo(0, 1, &created);
    KR_ASSERT_AS("resourceAllocationInfo.SizeInBytes && resourceAllocationInfo.Alignment",
                 info.SizeInBytes && info.Alignment, "" << TraceEndl);
    if (info.SizeInBytes < inSize) {
        KR_ASSERT(false, "Allocated Size (" << info.SizeInBytes << ") was less that requested (" << inSize << ") "
                                            << TraceEndl);
        // outResource already holds the buffer here, but outAllocated is still 0, which is what
        // Create tests; its local reference then releases the buffer.
        return;
    }
    outAllocated = info.SizeInBytes;
    outState = kind.mState;
}

i32 AllocateCommittedTextureResource(ID3D12Device* inDevice, u64 inWidth, u32 inHeight, u64 inDepth,
                                     DXGI_FORMAT inFormat, u16 inMipLevels, ComRef<ID3D12Resource>& outResource,
                                     D3D12_RESOURCE_FLAGS inFlags, u32& outState)
{
    if (!inDevice || inWidth == 0 || inHeight == 0 || inDepth == 0)
        return kResult_Failure;
    if (inDepth != 1) {
        KR_ASSERT_AS("inDepth == 1", false, "Cannot process 3d Textures at the moment" << TraceEndl);
        return kResult_Failure;
    }
    D3D12_HEAP_PROPERTIES const heap = HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
    // The 1 after the height is the array size. The unknown layout leaves the arrangement of the
    // texels to the driver, so the linear layout for buffer copies is asked for separately, in
    // GetTextureDXFootprintLayout.
    D3D12_RESOURCE_DESC const desc{
        D3D12_RESOURCE_DIMENSION_TEXTURE2D, 0,      inWidth, inHeight, 1, inMipLevels, inFormat, {1, 0},
        D3D12_TEXTURE_LAYOUT_UNKNOWN,       inFlags};
    HRESULT const createdRes =
        inDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                          IID_ID3D12Resource, outResource.Out());
    if (FAILED(createdRes)) {
        KR_ASSERT_AS("SUCCEEDED(createdRes)", false,
                     "Could not create resource. Error : " << DirectXErrorText(createdRes) << TraceEndl);
        return kResult_Failure;
    }
    outState = D3D12_RESOURCE_STATE_COPY_DEST;
    return kResult_Success;
}

bool IsTwoPlaneYUV(qelmediatypes::PixelFormat inFormat)
{
    u32 const formatClass = qelmediatypes::FormatClass(inFormat);
    return qelmediatypes::IsYUV(inFormat) && (formatClass == 13 || formatClass == 14) &&
           qelmediatypes::SamplingLayout(inFormat) == 3;
}

// The three- and four-component formats of 12 bits and below that are kept in 16-bit channels.
bool IsSixteenBitStoredFormat(qelmediatypes::PixelFormat inFormat)
{
    for (qelmediatypes::PixelFormat const format :
         {kPixelFormat_RGB_444_12u_PQ_709, kPixelFormat_RGB_444_12u_PQ_P3, kPixelFormat_RGB_444_12u_PQ_2020,
          kPixelFormat_RGB_444_10u_HLG, kPixelFormat_RGB_444_12u_HLG})
        if (inFormat == format)
            return true;
    return false;
}

} // namespace

DirectXResourceBase::DirectXResourceBase(ComRef<ID3D12Resource> inResource, u32 inState)
    : mName(NewDirectXObjectName()), mAllocatedResource(std::move(inResource)), mCurrentState(inState)
{
    if (mAllocatedResource)
        mAllocatedResource->SetName(mName.c_str());
    std::lock_guard const lock(Live().mMutex);
    // The set holds the pointer that ToResourceHandle yields rather than plain this, because
    // lookups compare addresses and a base subobject may lie at a different one.
    Live().mHandles.insert(ToResourceHandle(this));
}

DirectXResourceBase::~DirectXResourceBase()
{
    {
        // The handle leaves the set before the resource is released, so a lookup that starts
        // afterwards gets null. The inner scope gives up the lock before the trace and the
        // release.
        std::lock_guard const lock(Live().mMutex);
        Live().mHandles.erase(ToResourceHandle(this));
    }
    KR_ASSERT(mAllocatedResource, "" << TraceEndl);
    KR_TRACE("DirectXResourceWrapper", 6,
             "Destructing resource : " << qelcore::string::UTF16to8(qelcore::string::WcharToUTF16(mName.c_str()))
                                       << TraceEndl);
    mAllocatedResource.Reset();
}

void* DirectXResourceBase::GetPlatformHandle() { return ToResourceHandle(this); }

DirectXResourceWrapper* DirectXResourceWrapper::Create(DevicePtr inDevice, u32 inFlags, bool inHostVisible, u64 inSize)
{
    ComRef<ID3D12Resource> resource;
    u64 allocated = 0;
    u32 state = D3D12_RESOURCE_STATE_COMMON;
    AllocateCommittedBufferResource(inDevice, resource, inSize, inFlags, inHostVisible, allocated, state);
    if (allocated == 0)
        return nullptr;
    auto* const wrapper = new DirectXResourceWrapper(std::move(resource), state);
    // MadeBy reads mOwner through lock(), so the wrapper does not keep its device alive.
    wrapper->mOwner = inDevice;
    wrapper->mAllocatedSize = allocated;
    wrapper->mBufferSize = inSize;
    wrapper->mHostVisible = inHostVisible;
    // Worked out from the same arguments as in the allocation, hence the same heap.
    wrapper->mHeapType = BufferKindOf(inFlags, inHostVisible).mHeap;
    return wrapper;
}

DirectXResourceWrapper::~DirectXResourceWrapper()
{
    // This destructor runs before the base one, which drops the resource, so there is still
    // something to unmap.
    if (mMappedData && mHostVisible)
        Unmap();
}

void* DirectXResourceWrapper::Map()
{
    if (!mHostVisible || !mAllocatedResource)
        return nullptr;
    // The null range tells Direct3D 12 that the CPU may read the whole buffer; the null range in
    // Unmap likewise says that all of it may have been written. A failed call clears the pointer,
    // which leaves Unmap and the destructor nothing to undo.
    if (FAILED(mAllocatedResource->Map(0, nullptr, &mMappedData)))
        mMappedData = nullptr;
    return mMappedData;
}

void DirectXResourceWrapper::Unmap()
{
    if (!mMappedData)
        return;
    mAllocatedResource->Unmap(0, nullptr);
    mMappedData = nullptr;
}

DirectX2DTexResourceWrapper* DirectX2DTexResourceWrapper::Create(DevicePtr inDevice, u64 inWidth, u64 inHeight,
                                                                 DXGI_FORMAT inFormat, i32 inMipLevels,
                                                                 D3D12_RESOURCE_FLAGS inFlags)
{
    auto* const device = static_cast<ID3D12Device*>(inDevice ? inDevice->GetDeviceHandle() : nullptr);
    ComRef<ID3D12Resource> resource;
    u32 state = D3D12_RESOURCE_STATE_COMMON;
    if (AllocateCommittedTextureResource(device, inWidth, static_cast<u32>(inHeight), 1, inFormat,
                                         static_cast<u16>(inMipLevels), resource, inFlags, state) < 0)
        return nullptr;
    auto* const wrapper = new DirectX2DTexResourceWrapper(std::move(resource), state);
    wrapper->mOwner = inDevice;
    wrapper->mWidth = inWidth;
    wrapper->mHeight = inHeight;
    wrapper->mFormat = inFormat;
    wrapper->mMipLevels = static_cast<u32>(inMipLevels);
    return wrapper;
}

void* ToResourceHandle(DirectXResourceBase* inResource) { return static_cast<TextureImpl*>(inResource); }

// The set is searched by address alone, so a foreign pointer is compared but not dereferenced.
// Only a match goes on to the casts, which undo ToResourceHandle step by step: from void to
// TextureImpl, the type the pointer was made from, and then down to the wrapper base. Going from
// void straight to the wrapper base could give a wrong address.
DirectXResourceBase* FromResourceHandle(void const* inHandle)
{
    {
        std::lock_guard const lock(Live().mMutex);
        if (!inHandle || Live().mHandles.count(inHandle) == 0)
            return nullptr;
    }
    return dynamic_cast<DirectXResourceBase*>(static_cast<TextureImpl*>(const_cast<void*>(inHandle)));
}

DirectXResourceWrapper* BufferFromHandle(void const* inHandle)
{
    // dynamic_cast passes null through, so an unknown handle and the handle of a texture both end
    // as null.
    return dynamic_cast<DirectXResourceWrapper*>(FromResourceHandle(inHandle));
}

DirectX2DTexResourceWrapper* TextureFromHandle(void const* inHandle)
{
    return dynamic_cast<DirectX2DTexResourceWrapper*>(FromResourceHandle(inHandle));
}

bool MadeBy(DirectXResourceBase const& inResource, Device const& inDevice)
{
    // Compares device objects, not adapters. Once the owner is gone lock() gives null, which
    // cannot equal the address of an existing device, so the answer is false.
    return inResource.mOwner.lock().get() == &inDevice;
}

DirectXResource FindDirectXResource(Device const& inDevice, void const* inHandle)
{
    DirectXResourceBase const* const resource = FromResourceHandle(inHandle);
    if (!resource)
        return {};
    // Ownership comes before the kind, so a buffer of another device is reported as kOther with 0
    // bytes, not with its size.
    if (!MadeBy(*resource, inDevice))
        return {DirectXResource::kOther, 0};
    if (auto const* const buffer = dynamic_cast<DirectXResourceWrapper const*>(resource))
        return {DirectXResource::kBuffer, buffer->GetBufferSize()};
    return {DirectXResource::kTexture, 0};
}

DXGI_FORMAT GetDXGIFormat(qelmediatypes::PixelFormat const& inFormat)
{
    u32 const depth = qelmediatypes::DepthCode(inFormat);
    u32 const planes = qelmediatypes::SamplingLayout(inFormat);
    bool const isFloat = qelmediatypes::IsFloat(inFormat);
    // Tested first because these formats have sampling layout 3: with depth code 0, the next test
    // would pick the one-channel R8_UNORM instead of R8G8_UNORM.
    if (IsTwoPlaneYUV(inFormat))
        return depth == 0 ? DXGI_FORMAT_R8G8_UNORM : DXGI_FORMAT_R16G16_UNORM;
    if (depth == 0)
        return planes == 0 ? DXGI_FORMAT_R8G8B8A8_UNORM : planes == 1 ? DXGI_FORMAT_R8G8_UNORM : DXGI_FORMAT_R8_UNORM;
    // Depth codes 2 and 3 take four 16-bit channels whatever the layout. Code 1 does so only for
    // the formats listed in IsSixteenBitStoredFormat; its other formats fall through to the 32-bit
    // float choices below.
    if (depth == 2 || depth == 3 || (depth == 1 && IsSixteenBitStoredFormat(inFormat)))
        return isFloat ? DXGI_FORMAT_R16G16B16A16_FLOAT : DXGI_FORMAT_R16G16B16A16_UINT;
    if (planes == 0)
        return DXGI_FORMAT_R32G32B32A32_FLOAT;
    if (inFormat == kPixelFormat_GPU_UV_32f)
        return DXGI_FORMAT_R32G32_FLOAT;
    return DXGI_FORMAT_R32_FLOAT;
}

void GetTextureDXFootprintLayout(ID3D12Device* inDevice, DirectX2DTexResourceWrapper const* inTexture,
                                 TextureDXFootprintLayout& outLayout, u64 inBaseOffset)
{
    KR_ASSERT(inDevice, "" << TraceEndl);
    KR_ASSERT(inTexture, "" << TraceEndl);
    if (!inDevice || !inTexture)
        return;
    D3D12_RESOURCE_DESC const desc = inTexture->GetResourceHandle()->GetDesc();
    // inBaseOffset becomes part of the offset in mLayout. The row size is the bare texel data,
    // while the row pitch in mLayout is rounded up to 256 bytes: a row of 100 four-byte texels has
    // a size of 400 and a pitch of 512.
    inDevice->GetCopyableFootprints(&desc, 0, 1, inBaseOffset, &outLayout.mLayout, &outLayout.mRowCount,
                                    &outLayout.mRowSizeInBytes, &outLayout.mTotalBytes);
}

std::wstring NewDirectXObjectName()
{
    return qelcore::string::UTF16toWchar(qelcore::string::UTF8to16(qelcore::utility::Guid::CreateUnique().AsString()));
}

} // namespace KR
