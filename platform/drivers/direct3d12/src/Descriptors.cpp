/*
 * Hands out handle addresses of its own making for descriptor heaps and turns them back into a
 * heap and a slot when a view is written. CreateDescriptorHeap reserves a range in one
 * process-wide registry; the three view functions reach the heap's core through Destination and
 * FindCpuDescriptor, check the resource and its description, then store a Descriptor with Write.
 * They return nothing, so a failed check ends in a report and leaves the slot as it was. The
 * registry's lock covers ranges and live heap objects, while a lock in each core covers that
 * heap's slots.
 */
#include "Descriptors.h"

#include <map>
#include <set>

namespace KorrinD3D12 {
namespace {

constexpr UINT kMaxDescriptors = 1'000'000;
// Starts far above zero, so that a zero or small handle falls in no heap's range and a zero
// mGpuStart can stand for a heap that is not shader-visible.
constexpr uint64_t kFirstHandle = uint64_t{1} << 40;

struct Registry {
    std::mutex mMutex;                                          // guards every member
    // The pointers are weak so that the registry keeps no heap alive; a core takes its own entry
    // out when it is destroyed. Ranges do not overlap, so ordering by start is enough to find the
    // one that holds an address.
    std::map<SIZE_T, std::weak_ptr<DescriptorHeapCore>> mHeaps; // by CPU start
    // Addresses of the heap objects now alive, used only for membership: From looks up a caller's
    // pointer here before it casts it.
    std::set<ID3D12DescriptorHeap const*> mObjects;
    uint64_t mNextHandle = kFirstHandle;
};

Registry& GetRegistry()
{
    // Allocated once and not freed, so that a heap destroyed while the process exits still finds
    // the mutex and the maps, whatever the order in which statics are torn down.
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

// The slot that a view goes to, or null after the report.
std::shared_ptr<DescriptorHeapCore> Destination(char const* inCall, D3D12_CPU_DESCRIPTOR_HANDLE inHandle, UINT& outSlot)
{
    // The slot is set as soon as a heap is found, even if the heap's type is then refused, so
    // callers may use outSlot only with a non-null result.
    std::shared_ptr<DescriptorHeapCore> heap = FindCpuDescriptor(inHandle, outSlot);
    if (!heap)
        Report(std::string(inCall) + ": the handle " + HexResult(static_cast<HRESULT>(inHandle.ptr)) +
               "... names no descriptor of a live heap");
    else if (heap->mDesc.Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)
        Report(std::string(inCall) + ": " + heap->Label() + " holds no CBV, SRV and UAV descriptors");
    else
        return heap;
    return nullptr;
}

// A shader resource view of a buffer is structured, of 4-byte elements, within the buffer.
bool StructuredView(char const* inCall, std::shared_ptr<ResourceCore> const& inBuffer,
                    D3D12_SHADER_RESOURCE_VIEW_DESC const* inDesc, Descriptor& outDescriptor)
{
    // A buffer has no default view here, since the element range comes from the description alone.
    // The dimension is tested before Buffer is read because the view descriptions share one union.
    if (!inDesc || inDesc->ViewDimension != D3D12_SRV_DIMENSION_BUFFER) {
        Report(std::string(inCall) + ": a buffer's view needs a description of a buffer view");
        return false;
    }
    D3D12_BUFFER_SRV const& view = inDesc->Buffer;
    uint64_t const stride = view.StructureByteStride;
    // The order of these tests matters. The stride is known to be 4 before anything is divided by
    // it, so a stride of 0 stops at the first test. FirstElement is then held to Width / 4, which
    // keeps FirstElement * stride from overflowing before Contains sees it. With a Width of 1024,
    // a FirstElement of 256 passes that bound, and Contains judges the range that starts at byte
    // 1024.
    if (stride != 4 || inDesc->Format != DXGI_FORMAT_UNKNOWN || view.Flags != D3D12_BUFFER_SRV_FLAG_NONE ||
        inDesc->Shader4ComponentMapping != D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING || view.NumElements == 0 ||
        view.FirstElement > inBuffer->mDesc.Width / stride ||
        !inBuffer->Contains(view.FirstElement * stride, uint64_t{view.NumElements} * stride)) {
        Report(std::string(inCall) + ": the view of " + std::to_string(view.NumElements) + " elements from " +
               std::to_string(view.FirstElement) +
               " must be structured, of 4-byte elements, with the default component mapping, within " +
               inBuffer->Label());
        return false;
    }
    // Elements become bytes here: FirstElement 10 and NumElements 6 give offset 40 and size 24.
    // NumElements is widened first, as a 32-bit product could wrap.
    outDescriptor = {Descriptor::kShaderResource, inBuffer, view.FirstElement * stride,
                     uint64_t{view.NumElements} * stride};
    return true;
}

// An unordered-access view of a texture is 2D, of the texture's format and its one mip level.
bool TextureView(char const* inCall, std::shared_ptr<ResourceCore> const& inTexture,
                 D3D12_UNORDERED_ACCESS_VIEW_DESC const* inDesc)
{
    // A null description is accepted and means the default view of the texture, which is the only
    // one these conditions allow anyway.
    if (inDesc &&
        (inDesc->ViewDimension != D3D12_UAV_DIMENSION_TEXTURE2D || inDesc->Format != inTexture->mDesc.Format ||
         inDesc->Texture2D.MipSlice != 0 || inDesc->Texture2D.PlaneSlice != 0)) {
        Report(std::string(inCall) + ": the view of " + inTexture->Label() +
               " must be a 2D view of its own format and its one mip level");
        return false;
    }
    return true;
}

} // namespace

char const* KindName(Descriptor::Kind inKind)
{
    switch (inKind) {
    case Descriptor::kConstantBuffer:
        return "constant-buffer view";
    case Descriptor::kShaderResource:
        return "shader-resource view";
    case Descriptor::kUnorderedAccess:
        return "unordered-access view";
    default:
        return "no view";
    }
}

DescriptorHeapCore::~DescriptorHeapCore()
{
    // Takes the registry's lock, so the last owner of a core must not let go of it while holding
    // that lock. A core that was not registered still has start 0, which matches no entry.
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mHeaps.erase(mCpuStart);
}

Descriptor DescriptorHeapCore::At(UINT inSlot) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // A slot past the end reads as an empty descriptor of kind kNone, the same as one that was not
    // written yet. The copy shares ownership of the resource's core, so it stays usable after the
    // slot is overwritten.
    return inSlot < mSlots.size() ? mSlots[inSlot] : Descriptor{};
}

void DescriptorHeapCore::Write(UINT inSlot, Descriptor inDescriptor)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Unlike At, a slot out of range throws std::out_of_range here; the view functions pass slots
    // that FindCpuDescriptor has already checked against the heap's size.
    mSlots.at(inSlot) = std::move(inDescriptor);
}

DescriptorHeap::DescriptorHeap(ID3D12Device* inDevice, std::shared_ptr<DescriptorHeapCore> inCore)
    : TrackedChild(inDevice, "descriptor heap",
                   {IID_ID3D12DescriptorHeap, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object},
                   std::move(inCore))
{
    // Makes the object known to From. The lock is taken here, so no caller may construct a heap
    // object while holding it.
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mObjects.insert(this);
}

DescriptorHeap::~DescriptorHeap()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mObjects.erase(this);
}

DescriptorHeap* DescriptorHeap::From(ID3D12DescriptorHeap* inHeap)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // The cast is valid only for objects that this driver made, which membership proves; null or a
    // foreign pointer gives null without being dereferenced. No reference is added, so the result
    // lasts only as long as the caller's own reference.
    return registry.mObjects.count(inHeap) ? static_cast<DescriptorHeap*>(inHeap) : nullptr;
}

HRESULT CreateDescriptorHeap(ID3D12Device* inDevice, D3D12_DESCRIPTOR_HEAP_DESC const* inDesc, REFIID riid,
                             void** outHeap)
{
    // Cleared first, so that each failure below leaves the caller with null.
    if (outHeap)
        *outHeap = nullptr;
    // The count is bounded before any slot is allocated. A node mask of 0 or 1 means the single
    // node. The shader-visible flag goes only with the CBV, SRV and UAV type or the sampler type,
    // so an RTV heap that carries it is refused.
    if (!inDesc || inDesc->NumDescriptors == 0 || inDesc->NumDescriptors > kMaxDescriptors ||
        inDesc->Type > D3D12_DESCRIPTOR_HEAP_TYPE_DSV || inDesc->NodeMask > 1 ||
        ((inDesc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) &&
         inDesc->Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV &&
         inDesc->Type != D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)) {
        Refuse("CreateDescriptorHeap: the description is not valid");
        return E_INVALIDARG;
    }
    // Comes after validation and before anything is built, so an injected failure has nothing to
    // undo.
    if (HRESULT const injected = Injected("CreateDescriptorHeap"))
        return injected;
    auto core = std::make_shared<DescriptorHeapCore>();
    core->mDesc = *inDesc;
    // The slots get their final number before the core is registered, while no other thread can
    // reach it, so mMutex is not needed.
    core->mSlots.resize(inDesc->NumDescriptors);
    {
        // The block ends the lock before the heap object is made: its constructor takes the same
        // mutex, which is not recursive, and would otherwise deadlock.
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mMutex);
        core->mCpuStart = registry.mNextHandle;
        if (inDesc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE)
            core->mGpuStart = registry.mNextHandle;
        // Leaves 1 MiB unused after each range, so a handle that runs a little past its heap lands
        // in the gap and not in the next heap. A heap of 4 descriptors takes 128 bytes, and the
        // next one starts 1,048,704 bytes after it. Ranges are not reused, so an old handle cannot
        // name a newer heap.
        registry.mNextHandle += uint64_t{inDesc->NumDescriptors} * kDescriptorSize + (uint64_t{1} << 20);
        registry.mHeaps[core->mCpuStart] = core;
    }
    // Without an output pointer the call only validates. The core goes out of scope here, and its
    // destructor removes the entry just added.
    if (!outHeap)
        return S_FALSE;
    return HandOut(new DescriptorHeap(inDevice, std::move(core)), riid, outHeap);
}

std::shared_ptr<DescriptorHeapCore> FindCpuDescriptor(D3D12_CPU_DESCRIPTOR_HANDLE inHandle, UINT& outSlot)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // upper_bound gives the first heap that starts beyond the handle, so the entry before it is
    // the last one that starts at or below it. If there is none before it, the handle lies under
    // every range.
    auto found = registry.mHeaps.upper_bound(inHandle.ptr);
    if (found == registry.mHeaps.begin())
        return nullptr;
    --found;
    std::shared_ptr<DescriptorHeapCore> heap = found->second.lock();
    // The entry can outlast its heap for a moment, until the destructor gets the lock; then lock()
    // gives null. A core that others still own but that is marked released counts as gone too.
    if (!heap || heap->mReleased)
        return nullptr;
    uint64_t const offset = inHandle.ptr - heap->mCpuStart;
    // A handle must sit exactly on a slot. In a heap of 4, offset 64 is slot 2, offset 70 is
    // refused for its remainder of 6, and offset 128 would be slot 4, one past the end.
    if (offset % kDescriptorSize || offset / kDescriptorSize >= heap->mDesc.NumDescriptors)
        return nullptr;
    outSlot = static_cast<UINT>(offset / kDescriptorSize);
    return heap;
}

void CreateConstantBufferView(D3D12_CONSTANT_BUFFER_VIEW_DESC const* inDesc, D3D12_CPU_DESCRIPTOR_HANDLE inHandle)
{
    static char const kCall[] = "CreateConstantBufferView";
    UINT slot = 0;
    std::shared_ptr<DescriptorHeapCore> const heap = Destination(kCall, inHandle, slot);
    if (!heap)
        return;
    if (!inDesc) {
        Report(std::string(kCall) + ": no description");
        return;
    }
    uint64_t offset = 0;
    // A constant-buffer view names its buffer by GPU address, not by interface, so the buffer is
    // looked up and offset receives the distance from its start.
    std::shared_ptr<ResourceCore> buffer = FindBufferAt(inDesc->BufferLocation, offset);
    // Descriptors share ownership of a core, so one can exist after its resource was released;
    // hence the second test. The size limit is 4096 elements of 16 bytes: 256 and 65536 pass,
    // while 0, 100 and 65792 do not.
    if (!buffer || buffer->mReleased) {
        Report(std::string(kCall) + ": the address names no live buffer");
    } else if (inDesc->BufferLocation % D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT || inDesc->SizeInBytes == 0 ||
               inDesc->SizeInBytes % D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT ||
               inDesc->SizeInBytes > D3D12_REQ_CONSTANT_BUFFER_ELEMENT_COUNT * 16) {
        Report(std::string(kCall) + ": the address and the size " + std::to_string(inDesc->SizeInBytes) +
               " must be multiples of 256, the size at most 65536");
    } else if (!buffer->Contains(offset, inDesc->SizeInBytes)) {
        Report(std::string(kCall) + ": the view of " + std::to_string(inDesc->SizeInBytes) +
               " bytes passes the end of " + buffer->Label());
    } else {
        // The slot now shares ownership of the buffer's core, and replaces whatever view it held
        // before.
        heap->Write(slot, {Descriptor::kConstantBuffer, std::move(buffer), offset, inDesc->SizeInBytes});
    }
}

void CreateShaderResourceView(ID3D12Resource* inResource, D3D12_SHADER_RESOURCE_VIEW_DESC const* inDesc,
                              D3D12_CPU_DESCRIPTOR_HANDLE inHandle)
{
    static char const kCall[] = "CreateShaderResourceView";
    UINT slot = 0;
    std::shared_ptr<DescriptorHeapCore> const heap = Destination(kCall, inHandle, slot);
    if (!heap)
        return;
    Resource* const resource = Resource::From(inResource);
    if (!resource) {
        Report(std::string(kCall) + ": null descriptors are not supported; the resource is not live");
        return;
    }
    std::shared_ptr<ResourceCore> const& core = resource->GetCore();
    // Buffers need a description and get a byte range; textures may do without one and are viewed
    // whole. MipLevels may be 1 or UINT(-1), which asks for all levels from the first and here
    // comes to the same one.
    if (core->IsBuffer()) {
        Descriptor descriptor;
        if (StructuredView(kCall, core, inDesc, descriptor))
            heap->Write(slot, std::move(descriptor));
    } else if (inDesc && (inDesc->ViewDimension != D3D12_SRV_DIMENSION_TEXTURE2D ||
                          inDesc->Format != core->mDesc.Format || inDesc->Texture2D.MostDetailedMip != 0 ||
                          (inDesc->Texture2D.MipLevels != 1 && inDesc->Texture2D.MipLevels != UINT(-1)) ||
                          inDesc->Texture2D.PlaneSlice != 0 ||
                          inDesc->Shader4ComponentMapping != D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING)) {
        Report(std::string(kCall) + ": the view of " + core->Label() +
               " must be a 2D view of its own format, its one mip level and the default component mapping");
    } else {
        // Offset and size stay 0 because they have a meaning only for buffers.
        heap->Write(slot, {Descriptor::kShaderResource, core, 0, 0});
    }
}

void CreateUnorderedAccessView(ID3D12Resource* inResource, ID3D12Resource* inCounter,
                               D3D12_UNORDERED_ACCESS_VIEW_DESC const* inDesc, D3D12_CPU_DESCRIPTOR_HANDLE inHandle)
{
    static char const kCall[] = "CreateUnorderedAccessView";
    UINT slot = 0;
    std::shared_ptr<DescriptorHeapCore> const heap = Destination(kCall, inHandle, slot);
    if (!heap)
        return;
    Resource* const resource = Resource::From(inResource);
    if (!resource || inCounter) {
        Report(std::string(kCall) + ": the resource is not live, or a counter was given (not supported)");
        return;
    }
    std::shared_ptr<ResourceCore> const& core = resource->GetCore();
    // Tested for buffers and textures alike, before the description is looked at: the flag belongs
    // to the resource, so no description can make up for its absence.
    if (!(core->mDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)) {
        Report(std::string(kCall) + ": " + core->Label() + " does not allow unordered access");
        return;
    }
    if (!core->IsBuffer()) {
        if (TextureView(kCall, core, inDesc))
            heap->Write(slot, {Descriptor::kUnorderedAccess, core, 0, 0});
        return;
    }
    if (!inDesc || inDesc->ViewDimension != D3D12_UAV_DIMENSION_BUFFER) {
        Report(std::string(kCall) + ": a buffer's view needs a description of a buffer view");
        return;
    }
    D3D12_BUFFER_UAV const& view = inDesc->Buffer;
    uint64_t const stride = view.StructureByteStride;
    // Keeps the order used in StructuredView, with the stride fixed before the division and
    // FirstElement bounded before the product. A counter offset must be 0 as well, since counters
    // were refused above.
    if (stride != 4 || inDesc->Format != DXGI_FORMAT_UNKNOWN || view.Flags != D3D12_BUFFER_UAV_FLAG_NONE ||
        view.CounterOffsetInBytes != 0 || view.NumElements == 0 || view.FirstElement > core->mDesc.Width / stride ||
        !core->Contains(view.FirstElement * stride, uint64_t{view.NumElements} * stride)) {
        Report(std::string(kCall) + ": the view of " + std::to_string(view.NumElements) + " elements from " +
               std::to_string(view.FirstElement) + " must be structured, of 4-byte elements, without counter, within " +
               core->Label());
        return;
    }
    heap->Write(slot,
                {Descriptor::kUnorderedAccess, core, view.FirstElement * stride, uint64_t{view.NumElements} * stride});
}

} // namespace KorrinD3D12
