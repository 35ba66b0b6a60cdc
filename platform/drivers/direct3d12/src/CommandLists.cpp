/*
 * Creates command allocators and command lists and turns the recording calls of a list into
 * Command entries, without running anything. A recording call first asks Recording whether the
 * list is open, then resolves the caller's interface pointers to live driver objects, validates
 * the arguments, and only then changes the shared CommandListCore. State setters store the
 * pipeline, root signature, heaps, tables and constants there, and Dispatch copies them into its
 * command. As these calls return void, a refused one sets mRefused through Misuse and the caller
 * learns of it as a failed Close. Descriptor heaps and the root signature must be set before
 * descriptor tables, and the root signature before root constants.
 */
#include "CommandLists.h"

#include <cstring>
#include <mutex>
#include <set>

namespace KorrinD3D12 {
namespace {

// The live objects of one kind, so that a pointer a caller passes in can be told from a stale or foreign one.
template <class Interface>
class LiveObjects {
public:
    // Called from the constructors with this, so null never enters the set.
    void Add(Interface const* inObject)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mObjects.insert(inObject);
    }
    // Called from the destructors, so a later object at the same address is found only once its
    // own constructor has added it.
    void Remove(Interface const* inObject)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mObjects.erase(inObject);
    }
    // Compares the address only and never dereferences inObject, so a pointer to an object already
    // gone can be asked about. Null yields false.
    bool Holds(Interface const* inObject)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mObjects.count(inObject) != 0;
    }

private:
    std::mutex mMutex; // guards mObjects
    std::set<Interface const*> mObjects;
};

// Never destroyed: an object may outlive the static destructors.
LiveObjects<ID3D12CommandAllocator>& Allocators()
{
    static auto* sAllocators = new LiveObjects<ID3D12CommandAllocator>;
    return *sAllocators;
}

// Keyed by the ID3D12CommandList base, the type that From receives; Add and Remove convert this to
// the same base, so the addresses compared are of the same subobject.
LiveObjects<ID3D12CommandList>& Lists()
{
    static auto* sLists = new LiveObjects<ID3D12CommandList>;
    return *sLists;
}

// Other types, bundles among them, are refused when an allocator or a list is created.
bool IsListType(D3D12_COMMAND_LIST_TYPE inType)
{
    return inType == D3D12_COMMAND_LIST_TYPE_DIRECT || inType == D3D12_COMMAND_LIST_TYPE_COMPUTE ||
           inType == D3D12_COMMAND_LIST_TYPE_COPY;
}

// Gives a message something to print even when the pointer is empty, where calling Label would
// dereference null.
std::string BufferLabel(std::shared_ptr<ResourceCore> const& inResource)
{
    return inResource ? inResource->Label() : std::string("no live resource");
}

} // namespace

CommandAllocator::CommandAllocator(ID3D12Device* inDevice, std::shared_ptr<AllocatorCore> inCore)
    : TrackedChild(inDevice, "command allocator",
                   {IID_ID3D12CommandAllocator, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object},
                   std::move(inCore))
{
    Allocators().Add(this);
}

CommandAllocator::~CommandAllocator() { Allocators().Remove(this); }

// The downcast happens only after the registry has confirmed the address; a foreign, stale or null
// pointer comes back as nullptr, which callers must check.
CommandAllocator* CommandAllocator::From(ID3D12CommandAllocator* inAllocator)
{
    return Allocators().Holds(inAllocator) ? static_cast<CommandAllocator*>(inAllocator) : nullptr;
}

CommandList::CommandList(ID3D12Device* inDevice, std::shared_ptr<CommandListCore> inCore)
    : TrackedChild(inDevice, "command list",
                   {IID_ID3D12GraphicsCommandList, IID_ID3D12CommandList, IID_ID3D12DeviceChild, IID_ID3D12Object},
                   std::move(inCore))
{
    Lists().Add(this);
}

CommandList::~CommandList() { Lists().Remove(this); }

// Goes down in two steps, from the base interface to ID3D12GraphicsCommandList and then to the
// driver's class, and only for an address that is in the registry.
CommandList* CommandList::From(ID3D12CommandList* inList)
{
    return Lists().Holds(inList) ? static_cast<CommandList*>(static_cast<ID3D12GraphicsCommandList*>(inList)) : nullptr;
}

// A call on a closed list is reported and dropped but leaves mRefused alone, so the commands
// already recorded stay as they were at Close.
bool CommandList::Recording(char const* inCall)
{
    if (!mCore->mClosed)
        return true;
    Report(std::string("ID3D12GraphicsCommandList::") + inCall + ": " + mCore->Label() + " is closed");
    return false;
}

// Returns void so that a recording method can report and leave in one statement, "return
// Misuse(...)". The list stays open and accepts further calls, which lets later mistakes be
// reported too, but nothing here clears mRefused again.
void CommandList::Misuse(char const* inCall, std::string const& inWhy)
{
    Report(std::string("ID3D12GraphicsCommandList::") + inCall + ": " + inWhy);
    mCore->mRefused = true;
}

// Closing twice gives E_FAIL, closing after a refused call gives E_INVALIDARG. mClosed is set only
// on the last path, so after any failure the list is still open.
HRESULT CommandList::Close()
{
    if (mCore->mClosed) {
        Report("ID3D12GraphicsCommandList::Close: " + mCore->Label() + " is closed already");
        return E_FAIL;
    }
    // A nonzero result leaves before mClosed changes, so the same list can be closed by a later
    // call.
    if (HRESULT const injected = Injected("Close"))
        return injected;
    if (mCore->mRefused)
        return E_INVALIDARG;
    mCore->mClosed = true;
    return S_OK;
}

// Takes a snapshot of the current pipeline, tables and constants, so state set afterwards affects
// later dispatches only. Group counts of zero are accepted and recorded.
void CommandList::Dispatch(UINT ThreadGroupCountX, UINT ThreadGroupCountY, UINT ThreadGroupCountZ)
{
    static char const kCall[] = "Dispatch";
    if (!Recording(kCall))
        return;
    CommandListCore& list = *mCore;
    if (!list.mPipeline || !list.mRootSignature)
        return Misuse(kCall, "no pipeline state or no compute root signature is set");
    // Compares the shared cores by identity, not their layouts by content. The check sits here
    // rather than in the setters, so the pipeline and the root signature may be set in either
    // order.
    if (list.mPipeline->mRootSignature != list.mRootSignature)
        return Misuse(kCall, "the compute root signature is not the one " + list.mPipeline->Label() + " was made with");
    constexpr UINT kMaxGroups = 65535;
    if (ThreadGroupCountX > kMaxGroups || ThreadGroupCountY > kMaxGroups || ThreadGroupCountZ > kMaxGroups)
        return Misuse(kCall, "at most 65535 groups each way");
    Command command;
    command.mType = Command::kDispatch;
    command.mPipeline = list.mPipeline;
    command.mGroups[0] = ThreadGroupCountX;
    command.mGroups[1] = ThreadGroupCountY;
    command.mGroups[2] = ThreadGroupCountZ;
    RootLayout const& layout = list.mRootSignature->mLayout;
    // Both vectors get one entry per root parameter so that they can be indexed by parameter
    // number; entries that do not apply to a parameter's type stay empty.
    command.mTables.resize(layout.mParameters.size());
    command.mConstants.resize(layout.mParameters.size());
    for (size_t p = 0; p < layout.mParameters.size(); ++p) {
        if (layout.mParameters[p].ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            for (UINT v = 0; v < layout.mParameters[p].Constants.Num32BitValues; ++v) {
                // Constants start out unset, and a dispatch needs them complete. With four
                // constants of which 0 to 2 were set, the loop stops at v = 3 and refuses the
                // dispatch, naming constant 3.
                if (p >= list.mConstants.size() || !list.mConstants[p][v])
                    return Misuse(kCall, "root constant " + std::to_string(v) + " of root parameter " +
                                             std::to_string(p) + " is not set");
                command.mConstants[p].push_back(*list.mConstants[p][v]);
            }
            continue;
        }
        // Parameters that are neither constants nor tables are passed over without a check and
        // keep their empty entries.
        if (layout.mParameters[p].ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
            continue;
        // mTables grows only as far as the highest parameter set so far, so p can lie past its
        // end. With a table set for parameter 0 only, the size is 1 and a table at parameter 2 is
        // caught by the size test.
        if (p >= list.mTables.size() || !list.mTables[p])
            return Misuse(kCall, "the descriptor table of root parameter " + std::to_string(p) + " is not set");
        command.mTables[p] = *list.mTables[p];
    }
    // Appended only after the whole loop has passed, so a refused dispatch leaves no partial
    // command.
    list.mCommands.push_back(std::move(command));
}

void CommandList::CopyBufferRegion(ID3D12Resource* pDstBuffer, UINT64 DstOffset, ID3D12Resource* pSrcBuffer,
                                   UINT64 SrcOffset, UINT64 NumBytes)
{
    static char const kCall[] = "CopyBufferRegion";
    if (!Recording(kCall))
        return;
    Resource* const dest = Resource::From(pDstBuffer);
    Resource* const source = Resource::From(pSrcBuffer);
    if (!dest || !source || !dest->GetCore()->IsBuffer() || !source->GetCore()->IsBuffer())
        return Misuse(kCall, "both resources must be live buffers");
    std::shared_ptr<ResourceCore> const& to = dest->GetCore();
    std::shared_ptr<ResourceCore> const& from = source->GetCore();
    // Refused even when the two ranges would not overlap.
    if (to == from)
        return Misuse(kCall, "the source and the destination are the same buffer, " + to->Label());
    if (!to->Contains(DstOffset, NumBytes) || !from->Contains(SrcOffset, NumBytes))
        return Misuse(kCall, "copying " + std::to_string(NumBytes) + " bytes passes the end of " + from->Label() +
                                 " or " + to->Label());
    if (to->mHeap == D3D12_HEAP_TYPE_UPLOAD)
        return Misuse(kCall, "an upload-heap buffer cannot be written by the GPU: " + to->Label());
    Command command;
    command.mType = Command::kCopyBuffer;
    // The command shares ownership of both cores, so they stay valid for the list after the caller
    // releases the resource objects.
    command.mResource = from;
    command.mOther = to;
    command.mSourceOffset = SrcOffset;
    command.mDestOffset = DstOffset;
    command.mBytes = NumBytes;
    mCore->mCommands.push_back(std::move(command));
}

// Handles both directions between a texture and a buffer. The locations are sorted into a texture
// side and a buffer side first, so that one set of checks serves both.
void CommandList::CopyTextureRegion(D3D12_TEXTURE_COPY_LOCATION const* pDst, UINT DstX, UINT DstY, UINT DstZ,
                                    D3D12_TEXTURE_COPY_LOCATION const* pSrc, D3D12_BOX const* pSrcBox)
{
    static char const kCall[] = "CopyTextureRegion";
    if (!Recording(kCall))
        return;
    if (!pDst || !pSrc || pSrcBox || DstZ != 0)
        return Misuse(kCall, "both locations are needed; source boxes and depth are not supported");
    // The destination's type alone picks the direction; the check below then confirms the other
    // side. With two textures, toTexture is true and the source fails as a footprint; with two
    // footprints, it is false and the source fails as a subresource.
    bool const toTexture = pDst->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION const& textureSide = toTexture ? *pDst : *pSrc;
    D3D12_TEXTURE_COPY_LOCATION const& bufferSide = toTexture ? *pSrc : *pDst;
    Resource* const texture = Resource::From(textureSide.pResource);
    Resource* const buffer = Resource::From(bufferSide.pResource);
    // The types are tested before SubresourceIndex or PlacedFootprint is read, because these two
    // share a union and only the one matching Type is meaningful.
    if (textureSide.Type != D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX ||
        bufferSide.Type != D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT || !texture || !buffer ||
        texture->GetCore()->IsBuffer() || !buffer->GetCore()->IsBuffer() || textureSide.SubresourceIndex != 0)
        return Misuse(kCall,
                      "one side must be subresource 0 of a live texture, the other a footprint in a live buffer");
    std::shared_ptr<ResourceCore> const& image = texture->GetCore();
    std::shared_ptr<ResourceCore> const& bytes = buffer->GetCore();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT const& layout = bufferSide.PlacedFootprint;
    D3D12_SUBRESOURCE_FOOTPRINT const& footprint = layout.Footprint;
    // x and y are the position in the texture. A copy into a buffer reads from texel (0, 0), and
    // its place in the buffer comes from the footprint's offset, so a nonzero DstX or DstY is
    // refused instead of ignored.
    UINT const x = toTexture ? DstX : 0;
    UINT const y = toTexture ? DstY : 0;
    if (!toTexture && (DstX || DstY))
        return Misuse(kCall, "copies into a buffer start at its footprint");
    // The sums are made in 64 bits so that they cannot wrap: x = 4294967295 with a width of 2
    // would give 1 in 32 bits and pass. The zero-height test also protects the Height - 1 further
    // down.
    if (footprint.Format != image->mDesc.Format || footprint.Depth != 1 || footprint.Width == 0 ||
        footprint.Height == 0 || x + uint64_t{footprint.Width} > image->mDesc.Width ||
        y + uint64_t{footprint.Height} > image->mDesc.Height)
        return Misuse(kCall, "the footprint of " + std::to_string(footprint.Width) + " x " +
                                 std::to_string(footprint.Height) + " must have the format of " + image->Label() +
                                 " and lie within it");
    if (footprint.RowPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT ||
        layout.Offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT)
        return Misuse(kCall, "the footprint's row pitch " + std::to_string(footprint.RowPitch) +
                                 " must be a multiple of 256 and its offset " + std::to_string(layout.Offset) +
                                 " a multiple of 512");
    // The last row needs only its texels, not a full pitch. For 100 x 3 texels of 4 bytes with a
    // pitch of 512, rowBytes is 400 and the buffer must hold 512 * 2 + 400 = 1424 bytes from the
    // offset, not 1536.
    uint64_t const rowBytes = uint64_t{footprint.Width} * image->mFormat->mBytes;
    if (footprint.RowPitch < rowBytes ||
        !bytes->Contains(layout.Offset, uint64_t{footprint.RowPitch} * (footprint.Height - 1) + rowBytes))
        return Misuse(kCall, "the footprint passes the end of " + BufferLabel(bytes));
    // Applies to one direction only, since an upload-heap buffer is a valid source for a copy into
    // a texture.
    if (!toTexture && bytes->mHeap == D3D12_HEAP_TYPE_UPLOAD)
        return Misuse(kCall, "an upload-heap buffer cannot be written by the GPU: " + bytes->Label());
    Command command;
    command.mType = toTexture ? Command::kCopyToTexture : Command::kCopyToBuffer;
    command.mResource = image;
    command.mOther = bytes;
    command.mFootprint = layout;
    command.mX = x;
    command.mY = y;
    mCore->mCommands.push_back(std::move(command));
}

// Replaces the pipeline for later dispatches only; those already recorded hold their own
// reference. Tables and constants are kept.
void CommandList::SetPipelineState(ID3D12PipelineState* pPipelineState)
{
    static char const kCall[] = "SetPipelineState";
    if (!Recording(kCall))
        return;
    PipelineState* const state = PipelineState::From(pPipelineState);
    if (!state)
        return Misuse(kCall, "the pipeline state is not live");
    mCore->mPipeline = state->GetCore();
}

// Barriers are checked and recorded one at a time, in order. If the second of three is refused,
// the first is already in mCommands and the third is not looked at; this has no effect, as the
// list can no longer close.
void CommandList::ResourceBarrier(UINT NumBarriers, D3D12_RESOURCE_BARRIER const* pBarriers)
{
    static char const kCall[] = "ResourceBarrier";
    if (!Recording(kCall))
        return;
    if (NumBarriers && !pBarriers)
        return Misuse(kCall, "no barriers");
    for (UINT i = 0; i < NumBarriers; ++i) {
        D3D12_RESOURCE_BARRIER const& barrier = pBarriers[i];
        Command command;
        if (barrier.Flags != D3D12_RESOURCE_BARRIER_FLAG_NONE)
            return Misuse(kCall, "split barriers are not supported");
        if (barrier.Type == D3D12_RESOURCE_BARRIER_TYPE_TRANSITION) {
            D3D12_RESOURCE_TRANSITION_BARRIER const& transition = barrier.Transition;
            Resource* const resource = Resource::From(transition.pResource);
            if (!resource)
                return Misuse(kCall, "the transition names no live resource");
            // With one subresource, index 0 and "all subresources" mean the same, so the command
            // does not store which was given.
            if (transition.Subresource != D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES && transition.Subresource != 0)
                return Misuse(kCall, "resources have one subresource");
            if (transition.StateBefore == transition.StateAfter)
                return Misuse(kCall, "the transition of " + resource->GetCore()->Label() + " changes no state");
            if (resource->GetCore()->mHeap != D3D12_HEAP_TYPE_DEFAULT)
                return Misuse(kCall, "resources of upload and readback heaps keep their state: " +
                                         resource->GetCore()->Label());
            command.mType = Command::kTransition;
            command.mResource = resource->GetCore();
            command.mBefore = transition.StateBefore;
            command.mAfter = transition.StateAfter;
        } else if (barrier.Type == D3D12_RESOURCE_BARRIER_TYPE_UAV) {
            Resource* const resource = Resource::From(barrier.UAV.pResource);
            // A null resource is legal in a UAV barrier and means that it applies to UAV accesses
            // of any resource; mResource then stays empty. Only a non-null pointer that is not
            // live is refused.
            if (barrier.UAV.pResource && !resource)
                return Misuse(kCall, "the UAV barrier names no live resource");
            command.mType = Command::kUavBarrier;
            if (resource)
                command.mResource = resource->GetCore();
        } else {
            return Misuse(kCall, "aliasing barriers are not supported");
        }
        mCore->mCommands.push_back(std::move(command));
    }
}

// Replaces the whole set of heaps instead of adding to it; a count of zero leaves none. The new
// set is built in locals, so a refused call keeps the earlier heaps and tables.
void CommandList::SetDescriptorHeaps(UINT NumDescriptorHeaps, ID3D12DescriptorHeap* const* ppDescriptorHeaps)
{
    static char const kCall[] = "SetDescriptorHeaps";
    if (!Recording(kCall))
        return;
    std::vector<std::shared_ptr<DescriptorHeapCore>> heaps;
    std::set<D3D12_DESCRIPTOR_HEAP_TYPE> types;
    for (UINT i = 0; i < NumDescriptorHeaps; ++i) {
        DescriptorHeap* const heap = ppDescriptorHeaps ? DescriptorHeap::From(ppDescriptorHeaps[i]) : nullptr;
        if (!heap || !(heap->GetCore()->mDesc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE))
            return Misuse(kCall, "heap " + std::to_string(i) + " is not a live shader-visible heap");
        // insert reports false for a type seen before, so passing the same heap twice is refused
        // as well.
        if (!types.insert(heap->GetCore()->mDesc.Type).second)
            return Misuse(kCall, "two heaps of one type");
        heaps.push_back(heap->GetCore());
    }
    mCore->mHeaps = std::move(heaps);
    // Tables name slots in the heaps that were set before, so they must be set again after this
    // call, even if the heaps are the same. Root constants do not depend on heaps and stay.
    mCore->mTables.clear();
}

// Setting the signature that is already current keeps the tables and constants. A different one
// drops both, since their indexes refer to the old layout.
void CommandList::SetComputeRootSignature(ID3D12RootSignature* pRootSignature)
{
    static char const kCall[] = "SetComputeRootSignature";
    if (!Recording(kCall))
        return;
    RootSignature* const rootSignature = RootSignature::From(pRootSignature);
    if (!rootSignature)
        return Misuse(kCall, "the root signature is not live");
    if (mCore->mRootSignature != rootSignature->GetCore()) {
        mCore->mTables.clear();
        mCore->mConstants.clear();
        RootLayout const& layout = rootSignature->GetCore()->mLayout;
        // Adds one entry per root parameter: as many unset values as it has constants, or an empty
        // vector for other types. SetComputeRoot32BitConstants relies on this when it indexes
        // mConstants without a size check.
        for (D3D12_ROOT_PARAMETER const& parameter : layout.mParameters)
            mCore->mConstants.emplace_back(parameter.ParameterType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS
                                               ? parameter.Constants.Num32BitValues
                                               : 0);
    }
    mCore->mRootSignature = rootSignature->GetCore();
}

// Passes on the address of its own parameter, which is enough because the values are copied before
// the call returns. Misuse is reported under the plural name.
void CommandList::SetComputeRoot32BitConstant(UINT RootParameterIndex, UINT SrcData, UINT DestOffsetIn32BitValues)
{
    SetComputeRoot32BitConstants(RootParameterIndex, 1, &SrcData, DestOffsetIn32BitValues);
}

void CommandList::SetComputeRoot32BitConstants(UINT RootParameterIndex, UINT Num32BitValuesToSet, void const* pSrcData,
                                               UINT DestOffsetIn32BitValues)
{
    static char const kCall[] = "SetComputeRoot32BitConstants";
    if (!Recording(kCall))
        return;
    if (!mCore->mRootSignature)
        return Misuse(kCall, "no compute root signature is set");
    RootLayout const& layout = mCore->mRootSignature->mLayout;
    if (RootParameterIndex >= layout.mParameters.size() ||
        layout.mParameters[RootParameterIndex].ParameterType != D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS)
        return Misuse(kCall, "root parameter " + std::to_string(RootParameterIndex) +
                                 " of the root signature holds no root constants");
    // Exists for any valid parameter index, because SetComputeRootSignature sized mConstants to
    // the layout.
    std::vector<std::optional<uint32_t>>& values = mCore->mConstants[RootParameterIndex];
    // Testing the offset first keeps the subtraction from going below zero, and subtracting avoids
    // a sum that could wrap. With 4 values, offset 3 and count 2, the first test passes, then 2 >
    // 4 - 3 refuses the call.
    if (DestOffsetIn32BitValues > values.size() || Num32BitValuesToSet > values.size() - DestOffsetIn32BitValues)
        return Misuse(kCall, "values " + std::to_string(DestOffsetIn32BitValues) + " to " +
                                 std::to_string(uint64_t{DestOffsetIn32BitValues} + Num32BitValuesToSet) +
                                 " pass the end of the " + std::to_string(values.size()) +
                                 " root constants of parameter " + std::to_string(RootParameterIndex));
    // Null is accepted when there is nothing to copy.
    if (Num32BitValuesToSet && !pSrcData)
        return Misuse(kCall, "no values");
    for (UINT i = 0; i < Num32BitValuesToSet; ++i) {
        uint32_t value = 0;
        // memcpy reads the value without requiring pSrcData to be aligned for uint32_t.
        std::memcpy(&value, static_cast<uint8_t const*>(pSrcData) + 4 * i, 4);
        values[DestOffsetIn32BitValues + i] = value;
    }
}

// Turns the raw GPU handle into a heap and a slot by searching the heaps currently set. The heap
// is stored by shared ownership, so the table stays usable after the caller releases the heap
// object.
void CommandList::SetComputeRootDescriptorTable(UINT RootParameterIndex, D3D12_GPU_DESCRIPTOR_HANDLE BaseDescriptor)
{
    static char const kCall[] = "SetComputeRootDescriptorTable";
    if (!Recording(kCall))
        return;
    if (!mCore->mRootSignature)
        return Misuse(kCall, "no compute root signature is set");
    RootLayout const& layout = mCore->mRootSignature->mLayout;
    if (RootParameterIndex >= layout.mParameters.size() ||
        layout.mParameters[RootParameterIndex].ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE)
        return Misuse(kCall, "root parameter " + std::to_string(RootParameterIndex) +
                                 " of the root signature is not a descriptor table");
    for (std::shared_ptr<DescriptorHeapCore> const& heap : mCore->mHeaps) {
        // Without this test the unsigned subtraction would wrap for a handle below the heap's
        // start.
        if (BaseDescriptor.ptr < heap->mGpuStart)
            continue;
        uint64_t const offset = BaseDescriptor.ptr - heap->mGpuStart;
        // The handle must fall exactly on a descriptor inside the heap. mGpuStart + 5 *
        // kDescriptorSize gives slot 5 if the heap has at least 6 descriptors; a handle between
        // two descriptors is skipped.
        if (offset % kDescriptorSize || offset / kDescriptorSize >= heap->mDesc.NumDescriptors)
            continue;
        // Entries added in between hold no value, which Dispatch reports as unset if the layout
        // has tables there.
        if (mCore->mTables.size() <= RootParameterIndex)
            mCore->mTables.resize(RootParameterIndex + 1);
        mCore->mTables[RootParameterIndex] = std::make_pair(heap, static_cast<UINT>(offset / kDescriptorSize));
        return;
    }
    Misuse(kCall, "the handle lies in none of the heaps set with SetDescriptorHeaps");
}

// With a null outAllocator the arguments are still checked, but no COM object is made and the
// result is S_FALSE.
HRESULT CreateCommandAllocator(ID3D12Device* inDevice, D3D12_COMMAND_LIST_TYPE inType, REFIID riid, void** outAllocator)
{
    if (outAllocator)
        *outAllocator = nullptr;
    if (!IsListType(inType))
        return E_INVALIDARG;
    if (HRESULT const injected = Injected("CreateCommandAllocator"))
        return injected;
    auto core = std::make_shared<AllocatorCore>();
    core->mType = inType;
    if (!outAllocator)
        return S_FALSE;
    return HandOut(new CommandAllocator(inDevice, std::move(core)), riid, outAllocator);
}

// The list starts open, with the initial pipeline if one is given, but with no root signature or
// heaps. A null outList gives S_FALSE after the same checks.
HRESULT CreateCommandList(ID3D12Device* inDevice, UINT inNodeMask, D3D12_COMMAND_LIST_TYPE inType,
                          ID3D12CommandAllocator* inAllocator, ID3D12PipelineState* inInitialState, REFIID riid,
                          void** outList)
{
    if (outList)
        *outList = nullptr;
    CommandAllocator* const allocator = CommandAllocator::From(inAllocator);
    // The allocator is tested for null before its type is read. The node mask may be 0 or 1, and a
    // null initial state is allowed while a non-null one must be live.
    if (!IsListType(inType) || inNodeMask > 1 || !allocator || allocator->GetCore()->mType != inType ||
        (inInitialState && !PipelineState::From(inInitialState))) {
        Refuse("CreateCommandList: a live allocator of the list's type is needed");
        return E_INVALIDARG;
    }
    if (HRESULT const injected = Injected("CreateCommandList"))
        return injected;
    auto core = std::make_shared<CommandListCore>();
    core->mType = inType;
    // Shares ownership of the allocator's core, so it outlives the caller's allocator object for
    // as long as the list's core needs it.
    core->mAllocator = allocator->GetCore();
    if (inInitialState)
        core->mPipeline = PipelineState::From(inInitialState)->GetCore();
    if (!outList)
        return S_FALSE;
    return HandOut(new CommandList(inDevice, std::move(core)), riid, outList);
}

} // namespace KorrinD3D12
