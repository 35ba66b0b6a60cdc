/*
 * Allocates, frees and waits for the blocks of the device and host memory pools through the CUDA
 * driver. The allocation key decides the kind of device memory: linear keys give plain memory,
 * others give an array whose format comes from the pixel format. Both pools allocate through one
 * retry loop that rejects addresses still held from a destroyed context and keeps the rejected
 * allocations until the pool's destructor frees them. Before reuse, a device block's release event
 * is normally waited for by the command queue, a host block's by the calling thread.
 */
#include "cuda/CUDAMemory.h"

#include <Korrin/PixelFormats.h>

namespace KR {
namespace {

namespace properties = qelmediatypes::properties;

constexpr u32 kDepth8 = properties::Depth(qelmediatypes::kChannelBitDepth_8);
constexpr u32 kDepth15 = properties::Depth(qelmediatypes::kChannelBitDepth_15);
constexpr u32 kDepth16 = properties::Depth(qelmediatypes::kChannelBitDepth_16);
constexpr u32 kDepth32 = properties::Depth(qelmediatypes::kChannelBitDepth_32);
// A fresh address is found at the first retry unless the driver hands the same one out again.
constexpr int kAllocationAttempts = 4;

// Fills in a new block. The old release event is cleared so that nobody waits for work that
// concerned earlier memory. On failure mData is null and outBytes keeps its previous value.
PooledBlock& Created(PooledBlock& outBlock, void* inData, AllocationKey const& inKey, u64* outBytes)
{
    outBlock.mData = inData;
    outBlock.mReleaseEvent.reset();
    if (inData)
        *outBytes = inKey.GetByteSize();
    return outBlock;
}

void* AllocateHost(AllocationKey const& inKey)
{
    void* data = nullptr;
    return CUDADriverAPI.cuMemHostAlloc(&data, inKey.GetByteSize(), 0) == CUDA_SUCCESS ? data : nullptr;
}

// The key must be of the same kind as the one used to allocate, because it alone tells whether the
// pointer is a device address or an array handle.
void FreeDevice(void* inData, AllocationKey const& inKey)
{
    if (inKey.IsLinear())
        CUDADriverAPI.cuMemFree(reinterpret_cast<CUdeviceptr>(inData));
    else
        CUDADriverAPI.cuArrayDestroy(static_cast<CUarray>(inData));
}

// Allocates until the address is not one a destroyed context's user may still release.
template <class Allocate>
void* FreshAllocation(std::set<void*> const& inDiscarded, std::vector<std::pair<void*, AllocationKey>>& ioSetAside,
                      AllocationKey const& inKey, Allocate inAllocate)
{
    // A clashing allocation stays allocated while the next is made, so the driver cannot simply
    // return the same address. With addresses A and B discarded, answers A, B, C set A and B aside
    // and return C; four clashes in a row give null. A failed allocation ends the loop at once.
    for (int attempt = 0; attempt < kAllocationAttempts; ++attempt) {
        void* const data = inAllocate(inKey);
        if (!data || inDiscarded.count(data) == 0)
            return data;
        ioSetAside.emplace_back(data, inKey);
    }
    return nullptr;
}

} // namespace

bool GetCUDAPoolArrayFormat(qelmediatypes::PixelFormat inFormat, CUarray_format& outFormat, unsigned& outChannels)
{
    // Channels are set even when the format is then refused, while outFormat is written only on
    // success. UV_32f gives 2 channels, another format with sampling bits gives 1, and one without
    // them gives 4.
    u32 const properties = inFormat.mProperties;
    u32 const depth = properties & properties::kDepthMask;
    // The sampled formats hold one component per texel but for the interleaved chroma pairs of UV_32f, whose
    // 8-byte texels the 3-D binds copy in whole and the kernels read as pairs.
    outChannels = inFormat == kPixelFormat_GPU_UV_32f ? 2 : (properties & properties::kSamplingMask) != 0 ? 1 : 4;
    if (properties & properties::kIsFloat) {
        // Half floats, which the 16-bit textures use, as well as 32-bit ones.
        if (depth == kDepth32)
            outFormat = CU_AD_FORMAT_FLOAT;
        else if (depth == kDepth16)
            outFormat = CU_AD_FORMAT_HALF;
        else
            return false;
        return true;
    }
    // 15-bit samples share the 16-bit element type. Integer formats of other depths, 32-bit
    // included, are refused.
    if (depth == kDepth15 || depth == kDepth16)
        outFormat = CU_AD_FORMAT_UNSIGNED_INT16;
    else if (depth == kDepth8)
        outFormat = CU_AD_FORMAT_UNSIGNED_INT8;
    else
        return false;
    return true;
}

CUDADeviceMemoryPoolManager::~CUDADeviceMemoryPoolManager()
{
    // Only the set-aside allocations are freed. The addresses in mDiscarded belonged to a
    // destroyed context, and freeing one could hit a live allocation that now has the same
    // address.
    for (auto const& [data, key] : mSetAside)
        FreeDevice(data, key);
}

void* CUDADeviceMemoryPoolManager::AllocateNative(AllocationKey const& inKey)
{
    if (inKey.IsLinear()) {
        CUdeviceptr address = 0;
        if (CUDADriverAPI.cuMemAlloc(&address, inKey.GetByteSize()) != CUDA_SUCCESS)
            return nullptr;
        return reinterpret_cast<void*>(address);
    }
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    // Fills the descriptor's format and channel count in place; an unsupported pixel format ends
    // as a failed allocation before the driver is asked.
    if (!GetCUDAPoolArrayFormat(inKey.mPixelFormat, descriptor.Format, descriptor.NumChannels))
        return nullptr;
    descriptor.Width = static_cast<std::size_t>(inKey.mWidth);
    descriptor.Height = static_cast<std::size_t>(inKey.mHeight);
    // A depth of 0 tells the driver to make a 2-D array. A key depth of 1 therefore becomes 0,
    // while 16 stays 16 and gives a 3-D array.
    descriptor.Depth = inKey.mDepth >= 2 ? static_cast<std::size_t>(inKey.mDepth) : 0;
    // Bit 0 of the key's flags requests an array that kernels can also write through a surface.
    descriptor.Flags = (inKey.mFlags & 1) != 0 ? CUDA_ARRAY3D_SURFACE_LDST : 0;
    CUarray array = nullptr;
    return CUDADriverAPI.cuArray3DCreate(&array, &descriptor) == CUDA_SUCCESS ? array : nullptr;
}

PooledBlock& CUDADeviceMemoryPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey,
                                                        u64* outBytes)
{
    void* const data = FreshAllocation(mDiscarded, mSetAside, inKey,
                                       [this](AllocationKey const& inWanted) { return AllocateNative(inWanted); });
    return Created(outBlock, data, inKey, outBytes);
}

void CUDADeviceMemoryPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const& inKey)
{
    FreeDevice(inBlock.mData, inKey);
}

// A block without a release event has nothing to wait for. Locking the weak pointer keeps the
// queue alive for the length of the call.
void CUDADeviceMemoryPoolManager::WaitBeforeReuse(PooledBlock const& inBlock)
{
    if (!inBlock.mReleaseEvent)
        return;
    // Without the queue nothing orders the reuse on the device, so the calling thread waits.
    if (boost::shared_ptr<CommandQueue> const queue = mCommandQueue.lock())
        queue->WaitForEvent(inBlock.mReleaseEvent);
    else
        inBlock.mReleaseEvent->Wait();
}

CUDAHostMemoryPoolManager::~CUDAHostMemoryPoolManager()
{
    // Page-locked memory is freed by its pointer alone, so the key stored beside it is not needed.
    for (auto const& [data, key] : mSetAside)
        CUDADriverAPI.cuMemFreeHost(data);
}

PooledBlock& CUDAHostMemoryPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey, u64* outBytes)
{
    // Shares the device pool's retry rule, but image keys get plain page-locked memory too, since
    // only their byte size is used.
    void* const data = FreshAllocation(mDiscarded, mSetAside, inKey, AllocateHost);
    return Created(outBlock, data, inKey, outBytes);
}

void CUDAHostMemoryPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const&)
{
    CUDADriverAPI.cuMemFreeHost(inBlock.mData);
}

void CUDAHostMemoryPoolManager::WaitBeforeReuse(PooledBlock const& inBlock)
{
    if (inBlock.mReleaseEvent)
        inBlock.mReleaseEvent->Wait();
}

} // namespace KR
