/*
 * Keeps a single process-wide table of the address ranges the software device works with, and
 * takes device and page-locked memory alike from the ordinary heap. Allocations, registrations and
 * module globals enter the table under their base address, and freeing, unregistering or releasing
 * a context takes them out again. Lookups step to the neighbouring entry in base order, so they
 * rely on ranges not overlapping. Device memory is also charged to its device, and the same amount
 * is given back when the range goes. One mutex guards both maps, and lookups copy the range out,
 * so callers hold no reference into the table.
 */
#include "Memory.h"

#include "Contexts.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace KorrinCuda {
namespace {

constexpr size_t kAlignment = kTextureAlignment;

// Rounds up to whole multiples of kAlignment, as aligned_alloc expects: 1 becomes 512, 512 stays
// 512 and 513 becomes 1024.
size_t AlignedSize(size_t inBytes) { return (inBytes + kAlignment - 1) / kAlignment * kAlignment; }

// What the machine could page-lock at most: its physical memory.
size_t PhysicalBytes()
{
    // sysconf returns -1 on failure; the fallback SIZE_MAX then turns the callers' size checks off
    // instead of refusing every request.
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageBytes = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageBytes > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageBytes) : SIZE_MAX;
}

char const* KindName(RangeKind inKind)
{
    switch (inKind) {
    case RangeKind::Device:
        return "device memory";
    case RangeKind::Host:
        return "page-locked host memory";
    case RangeKind::Registered:
        return "host registration";
    case RangeKind::Global:
        return "module global";
    }
    return "memory";
}

} // namespace

Memory& Memory::Get()
{
    static Memory* sMemory = new Memory; // never destroyed, like the driver
    return *sMemory;
}

CUresult Memory::AllocateDevice(size_t inBytes, CUdeviceptr& outAddress)
{
    ContextPtr context;
    if (CUresult result = CurrentContext(context))
        return result;
    if (inBytes == 0)
        return CUDA_ERROR_INVALID_VALUE;
    DeviceConfig device;
    Driver::Get().CheckDevice(context->Device(), &device);
    // Held across the check, the allocation and the charge, so two threads cannot both claim the
    // last free bytes of a device.
    std::lock_guard lock(mMutex);
    size_t& used = mDeviceUse[context->Device()];
    // Compares by subtraction because used + inBytes could wrap for a huge request. With 1000
    // bytes of memory and 900 used, 100 more pass and 101 fail.
    if (inBytes > device.mMemory - used)
        return CUDA_ERROR_OUT_OF_MEMORY;
    void* memory = std::aligned_alloc(kAlignment, AlignedSize(inBytes));
    if (memory == nullptr)
        return CUDA_ERROR_OUT_OF_MEMORY;
    // Charges the requested size, not the rounded one, and stores the same number in the range, so
    // freeing returns exactly what was charged.
    used += inBytes;
    auto base = reinterpret_cast<uintptr_t>(memory);
    mRanges[base] = {base, inBytes, RangeKind::Device, context->Handle(), context->Device()};
    outAddress = base;
    return CUDA_SUCCESS;
}

CUresult Memory::AllocateHost(size_t inBytes, void*& outAddress)
{
    ContextPtr context;
    if (CUresult result = CurrentContext(context))
        return result;
    if (inBytes == 0)
        return CUDA_ERROR_INVALID_VALUE;
    // Linux may grant more address space than it has memory, so a null check alone would let an
    // oversized request through.
    if (inBytes > PhysicalBytes())
        return CUDA_ERROR_OUT_OF_MEMORY;
    void* memory = std::aligned_alloc(kAlignment, AlignedSize(inBytes));
    if (memory == nullptr)
        return CUDA_ERROR_OUT_OF_MEMORY;
    auto base = reinterpret_cast<uintptr_t>(memory);
    std::lock_guard lock(mMutex);
    mRanges[base] = {base, inBytes, RangeKind::Host, context->Handle(), context->Device()};
    outAddress = memory;
    return CUDA_SUCCESS;
}

// Freeing waits for the context's work first, as the device's own free does, so no queued copy or
// launch can reach freed memory. That wait covers only the current context, whose device memory alone
// may be freed here.
CUresult Memory::Free(uintptr_t inBase, RangeKind inKind)
{
    ContextPtr context;
    if (CUresult result = CurrentContext(context))
        return result;
    // Waits before taking the mutex, so other threads can still use the table while this context's
    // work drains.
    context->Synchronize();
    std::lock_guard lock(mMutex);
    auto found = mRanges.find(inBase);
    if (found == mRanges.end() || found->second.mKind != inKind)
        return inKind == RangeKind::Registered ? CUDA_ERROR_HOST_MEMORY_NOT_REGISTERED : CUDA_ERROR_INVALID_VALUE;
    if (inKind == RangeKind::Device && found->second.mContext != context->Handle())
        return RefuseOtherContext("cuMemFree", "device memory " + Hex(inBase), found->second.mContext,
                                  "the current context", context->Handle(), CUDA_ERROR_INVALID_VALUE);
    if (inKind == RangeKind::Device)
        mDeviceUse[found->second.mDevice] -= found->second.mSize;
    // A registration only describes memory that belongs to the caller, so just its entry goes.
    if (inKind != RangeKind::Registered)
        std::free(reinterpret_cast<void*>(inBase));
    mRanges.erase(found);
    return CUDA_SUCCESS;
}

CUresult Memory::Register(void* inHost, size_t inBytes, unsigned inFlags)
{
    ContextPtr context;
    if (CUresult result = CurrentContext(context))
        return result;
    if (inHost == nullptr || inBytes == 0)
        return CUDA_ERROR_INVALID_VALUE;
    if (inBytes > PhysicalBytes())
        return CUDA_ERROR_OUT_OF_MEMORY;
    auto base = reinterpret_cast<uintptr_t>(inHost);
    std::lock_guard lock(mMutex);
    // Only the two neighbours in base order can overlap the new range, and a range of any kind
    // counts. Next to an existing 0x1000 to 0x10FF, a registration at 0x1100 passes, while one at
    // 0x10F0 is refused.
    auto next = mRanges.lower_bound(base);
    bool overlapsNext = next != mRanges.end() && next->first < base + inBytes;
    bool overlapsPrevious =
        next != mRanges.begin() && std::prev(next)->second.mBase + std::prev(next)->second.mSize > base;
    if (overlapsNext || overlapsPrevious)
        return CUDA_ERROR_HOST_MEMORY_ALREADY_REGISTERED;
    mRanges[base] = {base,
                     inBytes,
                     RangeKind::Registered,
                     context->Handle(),
                     context->Device(),
                     (inFlags & CU_MEMHOSTREGISTER_PORTABLE) != 0};
    return CUDA_SUCCESS;
}

void Memory::AddGlobal(void* inAddress, size_t inBytes, uintptr_t inContext)
{
    auto base = reinterpret_cast<uintptr_t>(inAddress);
    std::lock_guard lock(mMutex);
    mRanges[base] = {base, inBytes, RangeKind::Global, inContext, 0};
}

void Memory::RemoveGlobal(void* inAddress)
{
    std::lock_guard lock(mMutex);
    mRanges.erase(reinterpret_cast<uintptr_t>(inAddress));
}

// Frees at once without waiting, so work that uses this memory must be over. Globals stay, because
// ModuleImage frees them itself.
void Memory::ReleaseContext(uintptr_t inContext)
{
    std::lock_guard lock(mMutex);
    for (auto entry = mRanges.begin(); entry != mRanges.end();) {
        Range const& range = entry->second;
        if (range.mContext != inContext || range.mKind == RangeKind::Global) {
            ++entry;
            continue;
        }
        if (range.mKind == RangeKind::Device)
            mDeviceUse[range.mDevice] -= range.mSize;
        if (range.mKind != RangeKind::Registered)
            std::free(reinterpret_cast<void*>(range.mBase));
        // Erasing comes last, since range refers into this entry; erase returns the entry to
        // continue with.
        entry = mRanges.erase(entry);
    }
}

bool Memory::FindRange(uintptr_t inAddress, Range& outRange) const
{
    std::lock_guard lock(mMutex);
    // The entry before the first one that starts beyond inAddress is the only one that can hold
    // it.
    auto after = mRanges.upper_bound(inAddress);
    if (after == mRanges.begin())
        return false;
    Range const& range = std::prev(after)->second;
    if (inAddress >= range.mBase + range.mSize)
        return false;
    outRange = range;
    return true;
}

bool Memory::FindRangeFrom(uintptr_t inAddress, size_t inBytes, Range& outRange) const
{
    std::lock_guard lock(mMutex);
    // A range that starts before inAddress is not reported, even when it covers that address.
    auto found = mRanges.lower_bound(inAddress);
    if (found == mRanges.end() || found->first >= inAddress + inBytes)
        return false;
    outRange = found->second;
    return true;
}

CUresult Memory::CheckDevice(CUdeviceptr inAddress, size_t inBytes) const
{
    Range range;
    if (!FindRange(uintptr_t(inAddress), range))
        return CUDA_ERROR_INVALID_VALUE;
    // Counts the bytes left up to the range's end. With base 0x1000 and size 256, address 0x10F0
    // has 16 left, so 16 bytes pass and 17 fail. Even a zero-byte check needs an address inside a
    // range.
    return inBytes <= range.mBase + range.mSize - inAddress ? CUDA_SUCCESS : CUDA_ERROR_INVALID_VALUE;
}

std::vector<std::string> Memory::DescribeLive() const
{
    std::lock_guard lock(mMutex);
    std::vector<std::string> lines;
    for (auto const& [base, range] : mRanges) {
        if (range.mKind == RangeKind::Global)
            continue;
        // With 64-bit values the longest line has 72 characters, so nothing is cut off.
        char line[128];
        std::snprintf(line, sizeof line, "0x%llx %s of %zu bytes", static_cast<unsigned long long>(base),
                      KindName(range.mKind), range.mSize);
        lines.emplace_back(line);
    }
    return lines;
}

} // namespace KorrinCuda
