/*
 * Collects the arguments of a kernel launch and turns them into descriptors when the launch is
 * recorded. Initialize comes first and maps the scalar block; the Set methods then store resources
 * in mArguments or write scalars into that block. FinalizeArguments allocates one table, lets
 * ArgumentBindingVisitor add a view and the barriers for each stored resource, adds the constant
 * buffer last and binds the table. The order of the Set calls decides the order of the
 * descriptors, so it must match what the kernel expects.
 */
#include "directx/DirectXComputeCommand.h"

#include "core/config/Trace.h"

#include <boost/variant/static_visitor.hpp>

#include <cstring>
#include <limits>

namespace KR {
namespace {

// Serves both as the view's stride and as the divisor for its element count, which have to agree.
// A buffer of 1022 bytes gives 255 elements, and its last 2 bytes lie outside the view.
constexpr u32 kStructureStride = 4;

// Binds one argument into the launch's table and records the barriers it needs.
class ArgumentBindingVisitor : public boost::static_visitor<i32> {
public:
    // Holds references only, so the list, the table and the placeholder function must outlive the
    // visitor; FinalizeArguments uses it as a local.
    ArgumentBindingVisitor(DirectXComputeCommandList& ioList, DirectXBufferDescriptorTable& ioTable,
                           PlaceholderBuffer const& inPlaceholder)
        : mList(ioList), mTable(ioTable), mPlaceholder(inPlaceholder)
    {
    }

    // A null buffer still takes a descriptor, since leaving it out would shift the later arguments
    // to the wrong slots.
    i32 operator()(void* inBuffer) const
    {
        if (inBuffer)
            return BindBufferAsUAV(BufferFromHandle(inBuffer));
        DirectXResourceWrapper* const placeholder = mPlaceholder();
        if (!placeholder)
            return kResult_OutOfMemory;
        mList.Keep(placeholder);
        return BindBufferAsUAV(placeholder);
    }
    i32 operator()(boost::shared_ptr<void> const& inTexture) const
    {
        return BindTextureAsSRV(TextureFromHandle(inTexture.get()));
    }

private:
    // A buffer of 4 GiB or more is refused rather than bound in part, and one of host memory (on the upload or
    // readback heap) because no kernel may access it.
    i32 BindBufferAsUAV(DirectXResourceWrapper* inBuffer) const
    {
        if (!inBuffer || !inBuffer->GetResourceHandle() || inBuffer->mHostVisible)
            return kResult_Failure;
        D3D12_RESOURCE_DESC const desc = inBuffer->GetResourceHandle()->GetDesc();
        // The largest width let through is 4294967295 bytes, which gives 1073741823 elements and
        // so fits the view's 32-bit count.
        if (desc.Width > std::numeric_limits<u32>::max())
            return kResult_Failure;
        u64 const elements = desc.Width / kStructureStride;
        D3D12_UNORDERED_ACCESS_VIEW_DESC view{};
        view.Format = DXGI_FORMAT_UNKNOWN;
        view.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        view.Buffer.FirstElement = 0;
        view.Buffer.NumElements = static_cast<UINT>(elements);
        view.Buffer.StructureByteStride = kStructureStride;
        view.Buffer.CounterOffsetInBytes = 0;
        view.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_NONE;
        if (i32 const result = mTable.AddUAV(inBuffer->GetResourceHandle(), &view); result < 0)
            return result;
        // The transition brings the buffer into the unordered-access state. The UAV barrier is
        // needed as well when it is already in that state, to order this launch after earlier
        // writes. It is not attempted if the transition fails.
        bool const ordered = mList.EnqueueTransitionBarrier(inBuffer, D3D12_RESOURCE_STATE_UNORDERED_ACCESS) &&
                             mList.EnqueueUAVBarrier(inBuffer);
        return ordered ? kResult_Success : kResult_Failure;
    }

    i32 BindTextureAsSRV(DirectX2DTexResourceWrapper* inTexture) const
    {
        if (!inTexture || !inTexture->GetResourceHandle())
            return kResult_Failure;
        D3D12_RESOURCE_DESC const desc = inTexture->GetResourceHandle()->GetDesc();
        D3D12_SHADER_RESOURCE_VIEW_DESC view{};
        // The view takes the texture's own format and exposes its top mip level only.
        view.Format = desc.Format;
        view.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        view.Texture2D.MostDetailedMip = 0;
        view.Texture2D.MipLevels = 1;
        view.Texture2D.PlaneSlice = 0;
        view.Texture2D.ResourceMinLODClamp = 0.0f;
        if (i32 const result = mTable.AddSRV(inTexture->GetResourceHandle(), &view); result < 0)
            return result;
        if (!mList.EnqueueTransitionBarrier(inTexture, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE))
            return kResult_Failure;
        mList.Keep(inTexture);
        return kResult_Success;
    }

    DirectXComputeCommandList& mList;
    DirectXBufferDescriptorTable& mTable;
    PlaceholderBuffer const& mPlaceholder;
};

} // namespace

i32 DirectXComputeCommand::Initialize(DevicePtr const& inDevice, u64 inSize, u64 inAllocSize)
{
    mParamSize = inSize;
    mParamAllocSize = inAllocSize;
    mParamOffset = 0;
    // A kernel without scalars gets no buffer and needs no device. DescriptorCount then leaves out
    // the constant-buffer view.
    if (inAllocSize == 0)
        return kResult_Success;
    if (!inDevice)
        return kResult_Failure;
    mParamBufferResource.reset(DirectXResourceWrapper::Create(inDevice, 0, true, inAllocSize));
    // Stays mapped while SetArgument writes to it, until BindConstantParamBuffer unmaps it.
    mParamData = mParamBufferResource ? mParamBufferResource->Map() : nullptr;
    return mParamData ? kResult_Success : kResult_Failure;
}

i32 DirectXComputeCommand::SetSharedResource(boost::shared_ptr<void> const& inResource)
{
    if (!inResource)
        return kResult_ArgumentOverflow;
    // Stores the shared pointer itself, so the command holds a reference to the resource for as
    // long as it lives.
    mArguments.emplace_back(inResource);
    return kResult_Success;
}

i32 DirectXComputeCommand::SetBuffer(void* inBuffer, u64 inOffset)
{
    if (inOffset != 0)
        return kResult_ArgumentOverflow;
    // Only the raw pointer is stored, so the command does not keep the buffer alive. Null is
    // accepted here and resolved when the arguments are bound.
    mArguments.emplace_back(inBuffer);
    return kResult_Success;
}

i32 DirectXComputeCommand::SetArgument(void const* inData, u64 inSize, u64 inAlignment)
{
    u64 const alignment = inAlignment == 0 ? 1 : inAlignment;
    // Rounds up to the alignment, which must be a power of two for the mask to work; 0 counts as
    // 1. At offset 5 with alignment 4, a 4-byte value lands at 8 and the next free byte is 12.
    u64 const offset = (mParamOffset + alignment - 1) & ~(alignment - 1);
    mParamOffset = offset;
    // Compares with the space left because offset + inSize could wrap. The limit is the kernel's
    // block size, not the rounded allocation: in a 20-byte block, 8 bytes at offset 16 are refused
    // although the buffer is larger.
    if (offset > mParamSize || inSize > mParamSize - offset)
        return kResult_ArgumentOverflow;
    // An empty argument only moves the offset to its alignment; it returns before the memcpy
    // because there may be no mapped block.
    if (inSize == 0)
        return kResult_Success;
    std::memcpy(static_cast<char*>(mParamData) + offset, inData, inSize);
    mParamOffset += inSize;
    return kResult_Success;
}

i32 DirectXComputeCommand::SetSharedSize(u32)
{
    KR_ASSERT(false, "TODO: Add implementation" << TraceEndl);
    return kResult_Success;
}

u32 DirectXComputeCommand::DescriptorCount() const
{
    return static_cast<u32>(mArguments.size()) + (mParamBufferResource ? 1 : 0);
}

i32 DirectXComputeCommand::FinalizeArguments(ID3D12Device*, boost::shared_ptr<DirectXComputeCommandList> const& inList,
                                             DirectXKernelData const& inKernel, PlaceholderBuffer const& inPlaceholder)
{
    std::size_t const count = inKernel.mRootParamOrder.size();
    // A mismatch is refused before a table is allocated. Three resources plus a scalar block need
    // exactly 4 entries in mRootParamOrder.
    if (count == 0 || count != DescriptorCount())
        return kResult_Failure;
    boost::shared_ptr<DirectXBufferDescriptorTable> table;
    if (i32 const result = inList->AllocateDescriptorTable(static_cast<u32>(count), table); result < 0)
        return result;
    ArgumentBindingVisitor const visitor(*inList, *table, inPlaceholder);
    for (std::size_t index = 0; index < mArguments.size(); ++index) {
        // A failure here can come after barriers for earlier arguments were recorded, so the
        // caller has to keep the command's resources until the list has run.
        i32 const result = boost::apply_visitor(visitor, mArguments[index]);
        if (result < 0) {
            KR_ASSERT(false, "Failed to bind resource at index: " << static_cast<int>(index) << TraceEndl);
            return result;
        }
    }
    if (mParamBufferResource)
        if (i32 const result = BindConstantParamBuffer(*table); result < 0)
            return result;
    inList->SetComputeRootDescriptorTable(0, *table);
    return kResult_Success;
}

// Unmapped first, so that nothing is written after the launch.
i32 DirectXComputeCommand::BindConstantParamBuffer(DirectXBufferDescriptorTable& ioTable)
{
    mParamBufferResource->Unmap();
    mParamData = nullptr;
    KR_ASSERT(mParamBufferResource->GetAllocatedSize(), "Param buffer is empty. No arguments provided" << TraceEndl);
    // The view covers the rounded size because Direct3D 12 requires a multiple of 256 bytes: a
    // 20-byte block is bound as 256.
    D3D12_CONSTANT_BUFFER_VIEW_DESC const view{mParamBufferResource->GetResourceHandle()->GetGPUVirtualAddress(),
                                               static_cast<UINT>(mParamAllocSize)};
    return ioTable.AddCBV(&view);
}

} // namespace KR
