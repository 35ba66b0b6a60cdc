/*
 * Creates committed buffers and 2D textures on Vulkan and answers questions about their sizes and
 * layouts. Creation checks the description, counts default-heap memory against the device's
 * budget, allocates the Vulkan objects and wraps the shared core in a resource object. The core
 * owns the Vulkan handles, the address and the charge, and its destructor gives them back, which
 * also cleans up after a creation that fails halfway. A registry shared by all devices lists live
 * resource objects and maps GPU addresses to buffers.
 */
#include "Resources.h"

#include <unistd.h>

#include <map>
#include <set>

namespace KorrinD3D12 {
namespace {

constexpr uint64_t kPlacementAlignment = D3D12_DEFAULT_RESOURCE_PLACEMENT_ALIGNMENT;
// Stands for a size too large to express, and in PhysicalBytes for a limit that could not be found
// out.
constexpr uint64_t kNoSize = UINT64_MAX;
// Buffers get addresses of their own in a range no pointer of the process uses.
constexpr D3D12_GPU_VIRTUAL_ADDRESS kFirstAddress = uint64_t{1} << 44;

// The last column is bytes per texel, from which row pitches and allocation sizes follow. A format
// without a row here is refused for textures.
FormatInfo const kFormats[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {DXGI_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_UINT, 8},
    {DXGI_FORMAT_R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT, 8},
    {DXGI_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 4},
    {DXGI_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, 4},
    {DXGI_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_UNORM, 4},
    {DXGI_FORMAT_R32_FLOAT, VK_FORMAT_R32_SFLOAT, 4},
    {DXGI_FORMAT_R8G8_UNORM, VK_FORMAT_R8G8_UNORM, 2},
    {DXGI_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, 1},
};

// kNoSize where the rounded size is past what 64 bits hold: no memory has it.
uint64_t AlignUp(uint64_t inValue, uint64_t inAlignment)
{
    // Tested before adding, because the sum would wrap to a small size. Otherwise 300 aligned to
    // 256 gives (300 + 255) / 256 * 256 = 512, and 512 stays 512.
    if (inValue > kNoSize - (inAlignment - 1))
        return kNoSize;
    return (inValue + inAlignment - 1) / inAlignment * inAlignment;
}

// What the machine could give an upload or readback heap at most: its physical memory.
uint64_t PhysicalBytes()
{
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageBytes = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 when it cannot tell; the limit is then kNoSize, which no size exceeds.
    return pages > 0 && pageBytes > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageBytes) : kNoSize;
}

// Counts inBytes against the device's memory, unless they do not fit in what is left of it.
bool Charge(DeviceCore& ioDevice, uint64_t inBytes)
{
    uint64_t used = ioDevice.mMemoryInUse.load();
    do {
        // Subtracting from the total avoids the overflow that used + inBytes could have; it relies
        // on used never passing mMemory. With 1000 in all and 900 used, 100 fits and 101 does not.
        if (inBytes > ioDevice.mAdapter.mMemory - used)
            return false;
    } while (!ioDevice.mMemoryInUse.compare_exchange_weak(used, used + inBytes));
    return true;
}

// mBuffers holds weak pointers, so being listed keeps no buffer alive. mNextAddress only moves
// forward, so an address is not given out twice.
struct Registry {
    std::mutex mMutex;                                                         // guards every member
    std::set<ID3D12Resource const*> mResources;                                // the driver's live resources
    std::map<D3D12_GPU_VIRTUAL_ADDRESS, std::weak_ptr<ResourceCore>> mBuffers; // by first address
    D3D12_GPU_VIRTUAL_ADDRESS mNextAddress = kFirstAddress;
};

Registry& GetRegistry()
{
    // Never deleted, so that resources released during static destruction can still take
    // themselves out.
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

std::string StateText(uint32_t inState) { return HexResult(static_cast<HRESULT>(inState)); }

// Whether shaders can load and store the format's texels.
bool AllowsStorage(DXGI_FORMAT inFormat)
{
    Vulkan* const vulkan = Vulkan::Get();
    if (!vulkan)
        return false;
    VkFormatProperties properties{};
    // The format must be in kFormats, since the result of FindFormat is used unchecked; Refusal
    // looks it up first. Optimal tiling is the one that matters, as AllocateImage uses it.
    vkGetPhysicalDeviceFormatProperties(vulkan->mPhysical, FindFormat(inFormat)->mVulkan, &properties);
    return properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
}

// Why the description cannot be made on the heap, or empty.
std::string Refusal(D3D12_HEAP_TYPE inHeap, D3D12_RESOURCE_DESC const& inDesc, D3D12_RESOURCE_STATES inState)
{
    // The first rule that fails gives the text, which CreateCommittedResource reports along with
    // E_INVALIDARG. Custom heaps lie above READBACK in the enumeration and are refused here.
    if (inHeap < D3D12_HEAP_TYPE_DEFAULT || inHeap > D3D12_HEAP_TYPE_READBACK)
        return "heap type " + std::to_string(inHeap) + " is not supported";
    if (inDesc.SampleDesc.Count != 1 || inDesc.SampleDesc.Quality != 0)
        return "resources have one sample";
    bool const cpu = inHeap != D3D12_HEAP_TYPE_DEFAULT;
    if (inDesc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        if (inDesc.Width == 0 || inDesc.Height != 1 || inDesc.DepthOrArraySize != 1 || inDesc.MipLevels != 1 ||
            inDesc.Format != DXGI_FORMAT_UNKNOWN || inDesc.Layout != D3D12_TEXTURE_LAYOUT_ROW_MAJOR)
            return "a buffer is Width bytes, 1 x 1, one mip level, DXGI_FORMAT_UNKNOWN and row-major";
        if (inDesc.Alignment != 0 && inDesc.Alignment != kPlacementAlignment)
            return "a buffer's alignment is 0 or 64 KiB";
    } else if (inDesc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D) {
        if (cpu)
            return "textures live on the default heap";
        if (inDesc.Width == 0 || inDesc.Width > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION || inDesc.Height == 0 ||
            inDesc.Height > D3D12_REQ_TEXTURE2D_U_OR_V_DIMENSION)
            return "a 2D texture is 1 to 16384 texels each way, not " + std::to_string(inDesc.Width) + " x " +
                   std::to_string(inDesc.Height);
        // A MipLevels of 0 passes as well as 1; CreateCommittedResource stores 1 for both.
        if (inDesc.DepthOrArraySize != 1 || inDesc.MipLevels > 1 || inDesc.Layout != D3D12_TEXTURE_LAYOUT_UNKNOWN)
            return "2D textures have one array slice, one mip level and the driver's layout";
        if (!FindFormat(inDesc.Format))
            return "format " + std::to_string(inDesc.Format) + " is not supported for textures";
        if ((inDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) && !AllowsStorage(inDesc.Format))
            return "format " + std::to_string(inDesc.Format) + " is not supported for textures with unordered access";
    } else {
        return "dimension " + std::to_string(inDesc.Dimension) + " is not supported";
    }
    if (cpu && (inDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
        return "upload and readback buffers allow no unordered access";
    // Direct3D 12 fixes the starting state of these two heaps; on the default heap any state is
    // accepted here.
    if (inHeap == D3D12_HEAP_TYPE_UPLOAD && inState != D3D12_RESOURCE_STATE_GENERIC_READ)
        return "upload-heap resources start in D3D12_RESOURCE_STATE_GENERIC_READ, not " + StateText(inState);
    if (inHeap == D3D12_HEAP_TYPE_READBACK && inState != D3D12_RESOURCE_STATE_COPY_DEST)
        return "readback-heap resources start in D3D12_RESOURCE_STATE_COPY_DEST, not " + StateText(inState);
    return {};
}

// Creates, binds and maps the buffer, then gives it an address. On false, the handles made so far
// stay in the core for its destructor to free.
bool AllocateBuffer(Vulkan& inVulkan, ResourceCore& ioCore)
{
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // A Width of 100 makes a Vulkan buffer of 256 bytes, while mDesc.Width stays 100 and remains
    // the bound in FindBufferAt.
    info.size = AlignUp(ioCore.mDesc.Width, 256);
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                 VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (vkCreateBuffer(inVulkan.mDevice, &info, nullptr, &ioCore.mBuffer) != VK_SUCCESS)
        return false;
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(inVulkan.mDevice, ioCore.mBuffer, &requirements);
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    // Buffers of all three heaps get host-visible, coherent memory, so the processor's writes need
    // no explicit flush.
    allocation.memoryTypeIndex = inVulkan.MemoryType(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (allocation.memoryTypeIndex == UINT32_MAX ||
        vkAllocateMemory(inVulkan.mDevice, &allocation, nullptr, &ioCore.mMemory) != VK_SUCCESS ||
        vkBindBufferMemory(inVulkan.mDevice, ioCore.mBuffer, ioCore.mMemory, 0) != VK_SUCCESS ||
        vkMapMemory(inVulkan.mDevice, ioCore.mMemory, 0, VK_WHOLE_SIZE, 0, &ioCore.mMapped) != VK_SUCCESS)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    ioCore.mAddress = registry.mNextAddress;
    // One extra 64 KiB is left free after each buffer, so an address just past one never falls
    // into the next. A Width of 100 moves the next address on by 65536 + 65536 = 131072.
    registry.mNextAddress += AlignUp(ioCore.mDesc.Width, kPlacementAlignment) + kPlacementAlignment;
    return true;
}

// Works like AllocateBuffer, partial failure included, but the image gets no address and is not
// mapped.
bool AllocateImage(Vulkan& inVulkan, ResourceCore& ioCore)
{
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = ioCore.mFormat->mVulkan;
    // The cast loses nothing, because Refusal limits the width to 16384.
    info.extent = {static_cast<uint32_t>(ioCore.mDesc.Width), ioCore.mDesc.Height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Storage usage is requested only with the flag, for which Refusal has already checked the
    // format.
    if (ioCore.mDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (vkCreateImage(inVulkan.mDevice, &info, nullptr, &ioCore.mImage) != VK_SUCCESS)
        return false;
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(inVulkan.mDevice, ioCore.mImage, &requirements);
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    // No property is demanded, so any memory type the image allows will do.
    allocation.memoryTypeIndex = inVulkan.MemoryType(requirements.memoryTypeBits, 0);
    if (allocation.memoryTypeIndex == UINT32_MAX ||
        vkAllocateMemory(inVulkan.mDevice, &allocation, nullptr, &ioCore.mMemory) != VK_SUCCESS ||
        vkBindImageMemory(inVulkan.mDevice, ioCore.mImage, ioCore.mMemory, 0) != VK_SUCCESS)
        return false;
    // Images stay in the general layout, which serves copies and sampling alike.
    return inVulkan.Run([&](VkCommandBuffer inCommands) {
        // Nothing has used the image yet, so there is no earlier access to wait for and no content
        // to keep; the old layout can be UNDEFINED. The destination side covers every later stage
        // and access.
        VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = ioCore.mImage;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(inCommands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
    });
}

} // namespace

FormatInfo const* FindFormat(DXGI_FORMAT inFormat)
{
    // The pointer leads into the static table and stays valid for the life of the process.
    for (FormatInfo const& format : kFormats)
        if (format.mFormat == inFormat)
            return &format;
    return nullptr;
}

ResourceCore::~ResourceCore()
{
    Vulkan* const vulkan = Vulkan::Get();
    // Zero for images and for buffers whose allocation failed before they got an address; neither
    // has an entry to erase.
    if (mAddress) {
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mMutex);
        registry.mBuffers.erase(mAddress);
    }
    if (vulkan) {
        if (mMapped)
            vkUnmapMemory(vulkan->mDevice, mMemory);
        // A core has a buffer or an image, and Vulkan ignores destroying or freeing a null handle,
        // so partly built cores pass through here too. The memory goes last, after the objects
        // bound to it.
        vkDestroyBuffer(vulkan->mDevice, mBuffer, nullptr);
        vkDestroyImage(vulkan->mDevice, mImage, nullptr);
        vkFreeMemory(vulkan->mDevice, mMemory, nullptr);
    }
    // Gives back what Charge took. Upload and readback resources are never charged.
    if (mDevice)
        mDevice->mMemoryInUse -= mCharged;
}

std::shared_ptr<ResourceCore> FindBufferAt(D3D12_GPU_VIRTUAL_ADDRESS inAddress, uint64_t& outOffset)
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // The buffer that could hold the address is the one with the greatest start not above it, the
    // entry just before upper_bound. If there is none, the address lies below every buffer.
    auto found = registry.mBuffers.upper_bound(inAddress);
    if (found == registry.mBuffers.begin())
        return nullptr;
    --found;
    std::shared_ptr<ResourceCore> buffer = found->second.lock();
    // For a buffer of 100 bytes, start + 40 gives offset 40 and start + 100 gives nullptr.
    // outOffset is written only on success.
    if (!buffer || inAddress - found->first >= buffer->mDesc.Width)
        return nullptr;
    outOffset = inAddress - found->first;
    return buffer;
}

Resource::Resource(ID3D12Device* inDevice, std::shared_ptr<ResourceCore> inCore)
    : TrackedChild(inDevice, "resource",
                   {IID_ID3D12Resource, IID_ID3D12Pageable, IID_ID3D12DeviceChild, IID_ID3D12Object}, std::move(inCore))
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // Lists the interface object, not the core: the core is shared and can outlive it.
    registry.mResources.insert(this);
}

Resource::~Resource()
{
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    registry.mResources.erase(this);
}

Resource* Resource::From(ID3D12Resource* inResource)
{
    if (!inResource)
        return nullptr;
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mMutex);
    // The set is searched by address alone, so a pointer to a destroyed resource is not followed.
    return registry.mResources.count(inResource) ? static_cast<Resource*>(inResource) : nullptr;
}

HRESULT Resource::Map(UINT Subresource, D3D12_RANGE const* pReadRange, void** ppData)
{
    (void)pReadRange;
    if (ppData)
        *ppData = nullptr;
    if (HRESULT const injected = Injected("Map"))
        return injected;
    if (Subresource != 0 || !mCore->IsBuffer() || mCore->mHeap == D3D12_HEAP_TYPE_DEFAULT) {
        Refuse("ID3D12Resource::Map: " + mCore->Label() + " is not a buffer on an upload or readback heap");
        return E_INVALIDARG;
    }
    // Mappings nest and are counted even when ppData is null; each successful Map needs its own
    // Unmap.
    ++mMapCount;
    if (ppData)
        *ppData = mCore->mMapped;
    return S_OK;
}

void Resource::Unmap(UINT Subresource, D3D12_RANGE const* pWrittenRange)
{
    (void)pWrittenRange;
    int count = mMapCount.load();
    // A count of 0 is reported and left alone, so it never goes negative. The Vulkan memory stays
    // mapped either way until the core is destroyed.
    if (Subresource != 0 || count == 0 || !mMapCount.compare_exchange_strong(count, count - 1))
        Report("ID3D12Resource::Unmap: " + mCore->Label() + " is not mapped");
}

HRESULT CreateCommittedResource(ID3D12Device* inDevice, std::shared_ptr<DeviceCore> const& inDeviceCore,
                                D3D12_HEAP_PROPERTIES const* inHeap, D3D12_RESOURCE_DESC const* inDesc,
                                D3D12_RESOURCE_STATES inState, REFIID riid, void** outResource)
{
    if (outResource)
        *outResource = nullptr;
    if (!inHeap || !inDesc)
        return E_INVALIDARG;
    // Arguments are judged before the injected failure and before Vulkan is needed, so a bad
    // description gives E_INVALIDARG whatever the state of the driver.
    if (std::string const why = Refusal(inHeap->Type, *inDesc, inState); !why.empty()) {
        Refuse("CreateCommittedResource: " + why);
        return E_INVALIDARG;
    }
    if (HRESULT const injected = Injected("CreateCommittedResource"))
        return injected;
    Vulkan* const vulkan = Vulkan::Get();
    if (!vulkan)
        return E_FAIL;
    auto core = std::make_shared<ResourceCore>();
    core->mDevice = inDeviceCore;
    core->mDesc = *inDesc;
    // The stored description is the normalised one, with one mip level and 64 KiB alignment in
    // place of the zeros a caller may pass.
    core->mDesc.MipLevels = 1;
    core->mDesc.Alignment = kPlacementAlignment;
    core->mHeap = inHeap->Type;
    core->mState = inState;
    uint64_t const size = AllocationInfo(core->mDesc).SizeInBytes;
    if (core->mHeap == D3D12_HEAP_TYPE_DEFAULT) {
        // Charged before anything is allocated. mCharged is set only after success, so a refused
        // charge is not given back, while every later failure returns it through the core's
        // destructor.
        if (!Charge(*inDeviceCore, size))
            return E_OUTOFMEMORY;
        core->mCharged = size;
    } else if (size > PhysicalBytes()) {
        return E_OUTOFMEMORY;
    }
    if (core->IsBuffer()) {
        if (!AllocateBuffer(*vulkan, *core))
            return E_OUTOFMEMORY;
        Registry& registry = GetRegistry();
        std::lock_guard<std::mutex> lock(registry.mMutex);
        // Entered only once the buffer is complete, so FindBufferAt never returns one without
        // memory.
        registry.mBuffers[core->mAddress] = core;
    } else {
        core->mFormat = FindFormat(core->mDesc.Format);
        if (!AllocateImage(*vulkan, *core))
            return E_OUTOFMEMORY;
    }
    // Comes after the allocation, so S_FALSE means the resource could really be made; the core is
    // then freed on return.
    if (!outResource)
        return S_FALSE;
    return HandOut(new Resource(inDevice, std::move(core)), riid, outResource);
}

D3D12_RESOURCE_ALLOCATION_INFO AllocationInfo(D3D12_RESOURCE_DESC const& inDesc)
{
    uint64_t bytes = inDesc.Width;
    if (inDesc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D) {
        FormatInfo const* const format = FindFormat(inDesc.Format);
        // Rows are padded to the pitch: 1000 x 100 texels of 4 bytes take 4096 bytes a row, 409600
        // in all, rounded up to 7 * 65536 = 458752. An unknown format counts as 16 bytes per
        // texel, the largest in the table.
        bytes =
            AlignUp(inDesc.Width * (format ? format->mBytes : 16), D3D12_TEXTURE_DATA_PITCH_ALIGNMENT) * inDesc.Height;
    }
    return {AlignUp(bytes, kPlacementAlignment), kPlacementAlignment};
}

bool TextureFootprint(D3D12_RESOURCE_DESC const& inDesc, UINT64 inBaseOffset,
                      D3D12_PLACED_SUBRESOURCE_FOOTPRINT& outLayout, UINT& outRows, UINT64& outRowSize,
                      UINT64& outTotal)
{
    // On false the outputs are left untouched.
    FormatInfo const* const format = FindFormat(inDesc.Format);
    if (inDesc.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D || !format)
        return false;
    outRowSize = inDesc.Width * format->mBytes;
    uint64_t const pitch = AlignUp(outRowSize, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
    outLayout.Offset = inBaseOffset;
    outLayout.Footprint = {inDesc.Format, static_cast<UINT>(inDesc.Width), inDesc.Height, 1, static_cast<UINT>(pitch)};
    outRows = inDesc.Height;
    // The last row is not padded: 100 x 10 texels of 4 bytes have rows of 400 bytes at a pitch of
    // 512, so 512 * 9 + 400 = 5008. inBaseOffset is not included.
    outTotal = pitch * (inDesc.Height - 1) + outRowSize;
    return true;
}

} // namespace KorrinD3D12
