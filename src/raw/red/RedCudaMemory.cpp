// The CUDA runtime entries of the RED decoder's table. Device memory, arrays and pinned host blocks come
// from the device's pools; the pitched, 3-D and page-locked blocks of the runtime's own entries are
// recorded too, so that the decoder's free calls give them back to the runtime.

#include "raw/red/RedMemory.h"
#include "raw/red/RedRecords.h"

#include "core/config/Trace.h"

#include <Korrin/MemoryManager.h>

#include <qelmediatypes/NamedFormats.h>

#include <boost/make_shared.hpp>

namespace KR::Red {
namespace {

constexpr char const* kCategory = "RedGPUMemory";
// The properties bits of one channel, of 16-bit depth and of float samples, over the four-float format.
constexpr u32 kOneChannelClear = 1u << 12;
constexpr u32 kOneChannelSet = 1u << 11;
constexpr u32 kDepth16Clear = 1u << 3;
constexpr u32 kDepth16Set = (1u << 1) | (1u << 2);
constexpr u32 kFloatBit = 1u << 4;
constexpr u32 kPoolSurfaceFlag = 1u << 0;

// A null device gives false before its handle is read. The handle is compared as a number because
// CUDA names its devices by small ordinals: ordinal 0 matches the device whose handle converts to
// 0.
bool DeviceHasDeviceHandle(DevicePtr const& inDevice, u64 inValue)
{
    return inDevice && reinterpret_cast<u64>(inDevice->GetDeviceHandle()) == inValue;
}

// The CUDA device of the runtime's current device ordinal; empty for none or for a device without a slot.
DevicePtr CurrentDevice()
{
    int ordinal = 0;
    // A failed query counts as ordinal 0, so the lookup below still runs with a defined value.
    if (cudaGetDevice(&ordinal) != cudaSuccess)
        ordinal = 0;
    DevicePtr const device = FindDeviceForFramework(
        [ordinal](DevicePtr d) { return DeviceHasDeviceHandle(d, static_cast<u64>(ordinal)); }, kDeviceFramework_CUDA);
    // The bound is checked here once for the whole file: Record and FreeRedCudaMemory index the
    // record tables with mFrameworkIndex and rely on the device having come from this function.
    return device && device->mFrameworkIndex < kMaxDevicesPerFramework ? device : DevicePtr();
}

// Runs inCall with the device's exclusive access held, which makes its context current. A shutdown may take
// the device while the decoder processes, the conversion having given up the access: a terminated device,
// whose pools and context are gone, refuses the call with inRefusal.
template <class Result, class Call>
auto Exclusively(DevicePtr const& inDevice, Result inRefusal, Call&& inCall)
{
    ScopedExclusiveDeviceAccess access(inDevice);
    // The flag is read with the access already held. The conditional also settles the return type:
    // FromPool passes nullptr as its refusal and gets a void* back, the pitched entries pass and
    // get a cudaError_t.
    return inDevice->Terminated() ? inRefusal : inCall();
}

// Files the block under its address in the table of its device. inRelease travels with the record,
// so the free entries need not know whether a block came from a pool or from the runtime. The
// device must have an index below kMaxDevicesPerFramework.
void Record(RecordTables& ioTables, DevicePtr const& inDevice, void* inBlock, u64 inBytes,
            boost::function<void(u64)> inRelease)
{
    auto const handle = reinterpret_cast<u64>(inBlock);
    InsertRedRecord(ioTables[inDevice->mFrameworkIndex], handle,
                    boost::make_shared<Memory>(inDevice, handle, inBytes, std::move(inRelease)));
}

// A block of the device's pool inPool, taken by inAllocate(pool, &realSize) under the access and recorded in
// ioTables; its record holds the pool it came from, which outlives a shutdown while the decoder holds it.
template <class Allocate>
void* FromPool(DevicePtr const& inDevice, MemoryManagerPtr Device::*inPool, RecordTables& ioTables,
               Allocate&& inAllocate)
{
    // The allocation call fills this in, and the record takes it in place of the size the decoder
    // asked for, so usage sums count what the pool reports.
    u64 realSize = 0;
    // Declared outside the call so that it is still there for the record, but read from the device
    // only under the access. After a refusal it stays empty, which does no harm: the block is null
    // too and ToPool is not reached.
    MemoryManagerPtr pool;
    void* const block = Exclusively(inDevice, nullptr, [&] {
        pool = (*inDevice).*inPool;
        return inAllocate(*pool, &realSize);
    });
    // A failed allocation leaves no record, so 0 is never a key from here; FreeRedCudaMemory
    // answers a null pointer without looking it up.
    if (block)
        Record(ioTables, inDevice, block, realSize, ToPool(pool));
    return block;
}

// A block of the runtime goes back to it in the device's context.
template <class Free>
boost::function<void(u64)> ToRuntime(DevicePtr const& inDevice, Free inFree)
{
    // The device is captured by value, so a record that holds this function keeps its device
    // object alive until the block has been given back.
    return [inDevice, inFree](u64 h) {
        ScopedExclusiveDeviceAccess access(inDevice);
        inFree(reinterpret_cast<void*>(h));
    };
}

// An empty pool result, whether from a refusal or from a failed allocation, is stored in
// *outPointer as null and reported as cudaErrorMemoryAllocation. A null outPointer gets the same
// error as a missing device.
cudaError_t CUDARTAPI Malloc(void** outPointer, size_t inSize)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outPointer)
        return cudaErrorInvalidDevice;
    *outPointer = FromPool(device, &Device::mDeviceMemoryManager, RedCudaDeviceRecords,
                           [&](MemoryManager& ioPool, u64* outSize) { return ioPool.Allocate(inSize, outSize, 0); });
    KR_TRACE(kCategory, 10, "cudaMalloc size " << inSize << " id = " << *outPointer);
    return *outPointer ? cudaSuccess : cudaErrorMemoryAllocation;
}

// The decoder's flags are unnamed and do not reach the pool. The block goes into the host table,
// which FreeHost searches, beside the page-locked blocks of MallocHost.
cudaError_t CUDARTAPI HostAlloc(void** outPointer, size_t inSize, unsigned)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outPointer)
        return cudaErrorInvalidDevice;
    *outPointer = FromPool(device, &Device::mHostMemoryManager, RedCudaHostRecords,
                           [&](MemoryManager& ioPool, u64* outSize) { return ioPool.Allocate(inSize, outSize, 0); });
    KR_TRACE(kCategory, 10, "cudaHostAlloc size " << inSize << " id = " << *outPointer);
    return *outPointer ? cudaSuccess : cudaErrorMemoryAllocation;
}

// Starts from the four-float format and changes only the property bits that the descriptor calls
// for; z and w are not read. One channel of 16-bit unsigned samples (x = 16, y = 0) passes all
// three tests: bits 1, 2 and 11 end up set, bits 3, 4 and 12 clear. Four 32-bit float channels
// pass none and keep the format as it is.
qelmediatypes::PixelFormat ArrayPixelFormat(cudaChannelFormatDesc const& inDesc)
{
    qelmediatypes::PixelFormat format = qelmediatypes::kPixelFormat_BGRA_4444_32f;
    // A second channel of zero bits marks a one-channel array. The three steps touch separate bits
    // (11 and 12, then 1 to 3, then 4), so their order does not matter.
    if (inDesc.y == 0)
        format.mProperties = (format.mProperties & ~kOneChannelClear) | kOneChannelSet;
    if (inDesc.x == 16)
        format.mProperties = (format.mProperties & ~kDepth16Clear) | kDepth16Set;
    // Independent of the depth: 16-bit float samples take the depth bits above and keep the float
    // bit.
    if (inDesc.f == cudaChannelFormatKindUnsigned)
        format.mProperties &= ~kFloatBit;
    return format;
}

cudaError_t CUDARTAPI MallocArray(cudaArray_t* outArray, cudaChannelFormatDesc const* inDesc, size_t inWidth,
                                  size_t inHeight, unsigned inFlags)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outArray || !inDesc)
        return cudaErrorInvalidDevice;
    qelmediatypes::PixelFormat const format = ArrayPixelFormat(*inDesc);
    // Of the decoder's flags only surface load/store is carried over, translated into the pool's
    // own bit: cudaArraySurfaceLoadStore is 2 in CUDA and becomes 1 here, and flags without it
    // become 0.
    u32 const poolFlags = (inFlags & cudaArraySurfaceLoadStore) != 0 ? kPoolSurfaceFlag : 0;
    // Arrays have a table of their own, so FreeArray finds this block and Free does not.
    void* const array =
        FromPool(device, &Device::mDeviceMemoryManager, RedCudaArrayRecords, [&](MemoryManager& ioPool, u64* outSize) {
            return ioPool.AllocateImage2D(static_cast<int>(inWidth), static_cast<int>(inHeight), format, outSize,
                                          poolFlags);
        });
    *outArray = static_cast<cudaArray_t>(array);
    KR_TRACE(kCategory, 10,
             "cudaMallocArray size: " << inWidth << " x " << inHeight << " flags " << std::hex << inFlags << std::dec
                                      << " id " << array);
    return array ? cudaSuccess : cudaErrorMemoryAllocation;
}

// Works as MallocArray does, with a depth. For an array the extent's width counts elements,
// whereas Malloc3D below takes its width in bytes.
cudaError_t CUDARTAPI Malloc3DArray(cudaArray_t* outArray, cudaChannelFormatDesc const* inDesc, cudaExtent inExtent,
                                    unsigned inFlags)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outArray || !inDesc)
        return cudaErrorInvalidDevice;
    qelmediatypes::PixelFormat const format = ArrayPixelFormat(*inDesc);
    void* const array =
        FromPool(device, &Device::mDeviceMemoryManager, RedCudaArrayRecords, [&](MemoryManager& ioPool, u64* outSize) {
            return ioPool.AllocateImage3D(static_cast<int>(inExtent.width), static_cast<int>(inExtent.height),
                                          static_cast<int>(inExtent.depth), format, outSize);
        });
    *outArray = static_cast<cudaArray_t>(array);
    KR_TRACE(kCategory, 10,
             "cudaMalloc3DArray size: " << inExtent.width << " x " << inExtent.height << " x " << inExtent.depth
                                        << " flags " << std::hex << inFlags << std::dec << " id " << array);
    return array ? cudaSuccess : cudaErrorMemoryAllocation;
}

cudaError_t CUDARTAPI MallocPitch(void** outPointer, size_t* outPitch, size_t inWidth, size_t inHeight)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outPointer || !outPitch)
        return cudaErrorInvalidDevice;
    // The runtime allocates in the context that is current, hence the call under the device's
    // access. Its own error code goes back to the decoder unchanged.
    cudaError_t const error = Exclusively(device, cudaErrorInvalidDevice,
                                          [&] { return cudaMallocPitch(outPointer, outPitch, inWidth, inHeight); });
    // The pitch is the runtime's choice and includes the row padding, so the size comes from it
    // and not from inWidth: rows of 1000 bytes at a pitch of 1024 and a height of 10 count as
    // 10240 bytes.
    if (error == cudaSuccess)
        Record(RedCudaDeviceRecords, device, *outPointer, u64(*outPitch) * u64(inHeight), ToRuntime(device, cudaFree));
    return error;
}

cudaError_t CUDARTAPI Malloc3D(cudaPitchedPtr* outPointer, cudaExtent inExtent)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outPointer)
        return cudaErrorInvalidDevice;
    cudaError_t const error =
        Exclusively(device, cudaErrorInvalidDevice, [&] { return cudaMalloc3D(outPointer, inExtent); });
    // The size covers all slices with their padding: a pitch of 512, a height of 4 and a depth of
    // 3 give 6144 bytes. The factors are widened first, so the product is formed in 64 bits.
    if (error == cudaSuccess)
        Record(RedCudaDeviceRecords, device, outPointer->ptr,
               u64(outPointer->pitch) * u64(inExtent.height) * u64(inExtent.depth), ToRuntime(device, cudaFree));
    return error;
}

cudaError_t CUDARTAPI MallocHost(void** outPointer, size_t inSize)
{
    DevicePtr const device = CurrentDevice();
    if (!device || !outPointer)
        return cudaErrorInvalidDevice;
    cudaError_t const error =
        Exclusively(device, cudaErrorInvalidDevice, [&] { return cudaMallocHost(outPointer, inSize); });
    // The runtime reports no real size here, so the requested one is recorded. The release must be
    // cudaFreeHost, the counterpart of cudaMallocHost; cudaFree is for device memory.
    if (error == cudaSuccess)
        Record(RedCudaHostRecords, device, *outPointer, inSize, ToRuntime(device, cudaFreeHost));
    // On failure *outPointer may never have been written, so null is traced in its place.
    KR_TRACE(kCategory, 10, "cudaMallocHost id " << (error == cudaSuccess ? *outPointer : nullptr));
    return error;
}

// Passed straight to the runtime and not recorded, so these arrays appear in neither the usage nor
// the counts. The table pairs this entry with the runtime's own cudaFreeMipmappedArray.
cudaError_t CUDARTAPI MallocMipmappedArray(cudaMipmappedArray_t* outArray, cudaChannelFormatDesc const* inDesc,
                                           cudaExtent inExtent, unsigned inLevels, unsigned inFlags)
{
    return cudaMallocMipmappedArray(outArray, inDesc, inExtent, inLevels, inFlags);
}

// Shared by the three free entries, each with its own table. Erasing the record is the whole of
// the free; how the block goes back is up to the release function stored with it. A pointer
// without a record, such as one freed before, gives cudaErrorInvalidDevicePointer.
cudaError_t FreeRedCudaMemory(RecordTables& ioTables, char const* inLabel, u64 inPointer)
{
    KR_TRACE(kCategory, 10, inLabel << reinterpret_cast<void*>(inPointer));
    // Freeing null succeeds, as it does in the CUDA runtime, and needs no current device.
    if (inPointer == 0)
        return cudaSuccess;
    DevicePtr const device = CurrentDevice();
    if (!device)
        return cudaErrorInvalidDevicePointer;
    // The table is that of the device current now, so a block is found only while the device that
    // it was allocated on is current.
    return EraseRedRecord(ioTables[device->mFrameworkIndex], inPointer) != 0 ? cudaSuccess
                                                                             : cudaErrorInvalidDevicePointer;
}

// Serves the blocks of Malloc, MallocPitch and Malloc3D alike, since all three record in the
// device table.
cudaError_t CUDARTAPI Free(void* inPointer)
{
    return FreeRedCudaMemory(RedCudaDeviceRecords, "cudaFree ", reinterpret_cast<u64>(inPointer));
}

cudaError_t CUDARTAPI FreeArray(cudaArray_t inArray)
{
    return FreeRedCudaMemory(RedCudaArrayRecords, "cudaFreeArray ", reinterpret_cast<u64>(inArray));
}

cudaError_t CUDARTAPI FreeHost(void* inPointer)
{
    return FreeRedCudaMemory(RedCudaHostRecords, "cudaFreeHost ", reinterpret_cast<u64>(inPointer));
}

} // namespace

// Sets only the entries below and leaves the others as they are, so the table must have been
// through InitializeTable first, as CreateApi does. An allocating entry and its free entry must be
// replaced together: a free entry from here rejects blocks that have no record.
void FillCudaCallbackTable(R3DSDK::RedCudaCallbackTable& ioTable)
{
    ioTable.cudaFree = Free;
    ioTable.cudaFreeArray = FreeArray;
    ioTable.cudaFreeHost = FreeHost;
    ioTable.cudaFreeMipmappedArray = cudaFreeMipmappedArray;
    ioTable.cudaHostAlloc = HostAlloc;
    ioTable.cudaMalloc = Malloc;
    ioTable.cudaMalloc3D = Malloc3D;
    ioTable.cudaMalloc3DArray = Malloc3DArray;
    ioTable.cudaMallocArray = MallocArray;
    ioTable.cudaMallocHost = MallocHost;
    ioTable.cudaMallocMipmappedArray = MallocMipmappedArray;
    ioTable.cudaMallocPitch = MallocPitch;
}

u64 ReportRedCudaUsage(int inFrameworkIndex)
{
    if (inFrameworkIndex < 0 || inFrameworkIndex >= static_cast<int>(kMaxDevicesPerFramework))
        return 0;
    // Host blocks are left out: the sum is reported to the device memory manager and covers device
    // memory only.
    return SumRedBytes({&RedCudaDeviceRecords[inFrameworkIndex], &RedCudaArrayRecords[inFrameworkIndex]});
}

RedCudaRecordCounts CountRedCudaRecords(u32 inFrameworkIndex)
{
    // The index is unsigned, so a negative one converted by a caller becomes very large and is
    // rejected here too. The answer is then three zeros.
    if (inFrameworkIndex >= kMaxDevicesPerFramework)
        return {};
    // The order must follow the members of RedCudaRecordCounts: device blocks, arrays, host
    // blocks.
    return {CountRedRecords(RedCudaDeviceRecords[inFrameworkIndex]),
            CountRedRecords(RedCudaArrayRecords[inFrameworkIndex]),
            CountRedRecords(RedCudaHostRecords[inFrameworkIndex])};
}

} // namespace KR::Red
