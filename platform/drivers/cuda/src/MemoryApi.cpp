// Allocation, registration, linear copies and fills.
#include "Contexts.h"
#include "Memory.h"

#include <algorithm>
#include <cstring>

using namespace KorrinCuda;

namespace {

// A device address is an ordinary process address here, since Memory takes device memory from the
// heap, so a cast is all the translation needed.
void* ToPointer(CUdeviceptr inAddress) { return reinterpret_cast<void*>(uintptr_t(inAddress)); }

// Checks the device ends, then runs the copy on the stream; a synchronous copy waits for it. Unlike a launch,
// a copy may use a stream and memory of another context: under unified addressing the device finds each
// end's owner from its address, and a copy issued to another device's stream runs there.
CUresult Copy(CUstream inStream, bool inWait, void* inDestination, void const* inSource, size_t inBytes,
              std::initializer_list<CUdeviceptr> inDeviceEnds)
{
    StreamPtr stream;
    if (CUresult result = ResolveStream(inStream, stream))
        return result;
    // Null ends are refused even for a copy of zero bytes.
    if (inDestination == nullptr || inSource == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    // Only ends named as device addresses are looked up. A plain host pointer need not be in the
    // table, so its extent cannot be checked and stays the caller's responsibility.
    for (CUdeviceptr end : inDeviceEnds)
        if (CUresult result = Memory::Get().CheckDevice(end, inBytes))
            return result;
    // Captures by value, because an asynchronous copy runs after this call has returned. That
    // keeps the addresses but not the bytes: the source is read when the stream gets here. memmove
    // allows the two ends to overlap within one allocation.
    MarkerPtr done = Enqueue(stream, [=](CUresult) {
        std::memmove(inDestination, inSource, inBytes);
        return CUDA_SUCCESS;
    });
    // For an asynchronous copy, success means only that the work was queued; a synchronous one
    // returns what the wait reports.
    return inWait ? done->Wait() : CUDA_SUCCESS;
}

// Value sets the width of an element, and inCount counts elements, not bytes: 100 values of 4
// bytes need 400 bytes inside one range.
template <class Value>
CUresult Fill(CUdeviceptr inAddress, Value inValue, size_t inCount)
{
    StreamPtr stream;
    if (CUresult result = ResolveStream(nullptr, stream))
        return result;
    // The fill writes through a Value pointer, so the address must be a multiple of its size: for
    // 4-byte values 0x1004 passes and 0x1002 is refused.
    if (uintptr_t(inAddress) % sizeof(Value) != 0)
        return CUDA_ERROR_INVALID_VALUE;
    if (CUresult result = Memory::Get().CheckDevice(inAddress, inCount * sizeof(Value)))
        return result;
    return Enqueue(stream,
                   [=](CUresult) {
                       std::fill_n(static_cast<Value*>(ToPointer(inAddress)), inCount, inValue);
                       return CUDA_SUCCESS;
                   })
        ->Wait();
}

} // namespace

KORRIN_CUDA_API CUresult cuMemAlloc_v2(CUdeviceptr* outAddress, size_t inBytes)
{
    return Call("cuMemAlloc", [&] {
        // The null check must come before *outAddress is bound to the reference parameter. A
        // failed allocation leaves the caller's variable untouched.
        return outAddress == nullptr ? CUDA_ERROR_INVALID_VALUE : Memory::Get().AllocateDevice(inBytes, *outAddress);
    });
}

KORRIN_CUDA_API CUresult cuMemFree_v2(CUdeviceptr inAddress)
{
    // Address 0 is no range's base, so with a current context freeing it gives
    // CUDA_ERROR_INVALID_VALUE rather than being ignored.
    return Call("cuMemFree", [&] { return Memory::Get().Free(uintptr_t(inAddress), RangeKind::Device); });
}

KORRIN_CUDA_API CUresult cuMemAllocHost_v2(void** outAddress, size_t inBytes)
{
    return Call("cuMemAllocHost", [&] {
        return outAddress == nullptr ? CUDA_ERROR_INVALID_VALUE : Memory::Get().AllocateHost(inBytes, *outAddress);
    });
}

KORRIN_CUDA_API CUresult cuMemHostAlloc(void** outAddress, size_t inBytes, unsigned inFlags)
{
    return Call("cuMemHostAlloc", [&] {
        // The known flags are accepted but not passed on: host memory is reachable from the device
        // at its own address whether or not CU_MEMHOSTALLOC_DEVICEMAP is set.
        unsigned const known = CU_MEMHOSTALLOC_PORTABLE | CU_MEMHOSTALLOC_DEVICEMAP | CU_MEMHOSTALLOC_WRITECOMBINED;
        if (outAddress == nullptr || (inFlags & ~known) != 0)
            return CUDA_ERROR_INVALID_VALUE;
        return Memory::Get().AllocateHost(inBytes, *outAddress);
    });
}

KORRIN_CUDA_API CUresult cuMemFreeHost(void* inAddress)
{
    // The kind must match too, so memory that was only registered is refused here and has to go
    // through cuMemHostUnregister.
    return Call("cuMemFreeHost", [&] { return Memory::Get().Free(uintptr_t(inAddress), RangeKind::Host); });
}

KORRIN_CUDA_API CUresult cuMemHostRegister_v2(void* inHost, size_t inBytes, unsigned inFlags)
{
    return Call("cuMemHostRegister", [&] {
        // Of the two accepted flags only CU_MEMHOSTREGISTER_PORTABLE is recorded in the range; the
        // other changes nothing.
        if ((inFlags & ~(CU_MEMHOSTREGISTER_PORTABLE | CU_MEMHOSTREGISTER_DEVICEMAP)) != 0)
            return CUDA_ERROR_INVALID_VALUE;
        return Memory::Get().Register(inHost, inBytes, inFlags);
    });
}

KORRIN_CUDA_API CUresult cuMemHostRegister(void* inHost, size_t inBytes, unsigned inFlags)
{
    return cuMemHostRegister_v2(inHost, inBytes, inFlags);
}

KORRIN_CUDA_API CUresult cuMemHostUnregister(void* inHost)
{
    // Takes the address that was registered, not one inside the range, and waits for the current
    // context's work like any other free. The memory itself remains the caller's.
    return Call("cuMemHostUnregister", [&] { return Memory::Get().Free(uintptr_t(inHost), RangeKind::Registered); });
}

// Only device memory is an allocation here: host memory and module globals have none.
KORRIN_CUDA_API CUresult cuMemGetAddressRange_v2(CUdeviceptr* outBase, size_t* outBytes, CUdeviceptr inAddress)
{
    return Call("cuMemGetAddressRange", [&] {
        Range range;
        // Any address inside the allocation will do. For 1000 bytes at base 0x2000, address 0x2010
        // gives back 0x2000 and 1000, the size requested rather than the rounded one. Either
        // output may be null.
        if (!Memory::Get().FindRange(uintptr_t(inAddress), range) || range.mKind != RangeKind::Device)
            return CUDA_ERROR_NOT_FOUND;
        if (outBase)
            *outBase = CUdeviceptr(range.mBase);
        if (outBytes)
            *outBytes = range.mSize;
        return CUDA_SUCCESS;
    });
}

// The context that allocated or registered a range; only that attribute is offered. A module global has
// no allocation to ask about.
KORRIN_CUDA_API CUresult cuPointerGetAttribute(void* outData, CUpointer_attribute inAttribute, CUdeviceptr inAddress)
{
    return Call("cuPointerGetAttribute", [&] {
        // Tested before the pointers, so an unsupported attribute gives CUDA_ERROR_NOT_SUPPORTED
        // even with a bad address.
        if (inAttribute != CU_POINTER_ATTRIBUTE_CONTEXT)
            return CUDA_ERROR_NOT_SUPPORTED;
        Range range;
        if (outData == nullptr || !Memory::Get().FindRange(uintptr_t(inAddress), range) ||
            range.mKind == RangeKind::Global)
            return CUDA_ERROR_INVALID_VALUE;
        *static_cast<CUcontext*>(outData) = reinterpret_cast<CUcontext>(range.mContext);
        return CUDA_SUCCESS;
    });
}

// Page-locked and registered host memory is mapped at its own address; nothing else has a device address.
KORRIN_CUDA_API CUresult cuMemHostGetDevicePointer_v2(CUdeviceptr* outAddress, void* inHost, unsigned inFlags)
{
    return Call("cuMemHostGetDevicePointer", [&] {
        // A context must be current, but it is not compared with the one that owns the range.
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        Range range;
        // The address may lie inside the range and comes back unchanged, so an offset into a host
        // buffer is kept.
        if (outAddress == nullptr || inFlags != 0 || !Memory::Get().FindRange(uintptr_t(inHost), range) ||
            (range.mKind != RangeKind::Host && range.mKind != RangeKind::Registered))
            return CUDA_ERROR_INVALID_VALUE;
        *outAddress = CUdeviceptr(uintptr_t(inHost));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuMemcpyHtoD_v2(CUdeviceptr inDestination, void const* inSource, size_t inBytes)
{
    return Call("cuMemcpyHtoD",
                [&] { return Copy(nullptr, true, ToPointer(inDestination), inSource, inBytes, {inDestination}); });
}

KORRIN_CUDA_API CUresult cuMemcpyDtoH_v2(void* inDestination, CUdeviceptr inSource, size_t inBytes)
{
    return Call("cuMemcpyDtoH",
                [&] { return Copy(nullptr, true, inDestination, ToPointer(inSource), inBytes, {inSource}); });
}

KORRIN_CUDA_API CUresult cuMemcpyDtoD_v2(CUdeviceptr inDestination, CUdeviceptr inSource, size_t inBytes)
{
    return Call("cuMemcpyDtoD", [&] {
        // Both ends are device addresses, so both must have inBytes left in their ranges.
        return Copy(nullptr, true, ToPointer(inDestination), ToPointer(inSource), inBytes, {inDestination, inSource});
    });
}

KORRIN_CUDA_API CUresult cuMemcpyHtoDAsync_v2(CUdeviceptr inDestination, void const* inSource, size_t inBytes,
                                              CUstream inStream)
{
    // The host source must stay valid and unchanged until the stream has run the copy.
    return Call("cuMemcpyHtoDAsync",
                [&] { return Copy(inStream, false, ToPointer(inDestination), inSource, inBytes, {inDestination}); });
}

KORRIN_CUDA_API CUresult cuMemcpyDtoHAsync_v2(void* inDestination, CUdeviceptr inSource, size_t inBytes,
                                              CUstream inStream)
{
    // The host destination holds the data only once the stream has reached this copy, so it must
    // outlive that point.
    return Call("cuMemcpyDtoHAsync",
                [&] { return Copy(inStream, false, inDestination, ToPointer(inSource), inBytes, {inSource}); });
}

KORRIN_CUDA_API CUresult cuMemcpyDtoDAsync_v2(CUdeviceptr inDestination, CUdeviceptr inSource, size_t inBytes,
                                              CUstream inStream)
{
    return Call("cuMemcpyDtoDAsync", [&] {
        return Copy(inStream, false, ToPointer(inDestination), ToPointer(inSource), inBytes, {inDestination, inSource});
    });
}

KORRIN_CUDA_API CUresult cuMemsetD8_v2(CUdeviceptr inAddress, unsigned char inValue, size_t inCount)
{
    // The type of inValue picks the element width in Fill, so changing this parameter's type would
    // change how many bytes are written.
    return Call("cuMemsetD8", [&] { return Fill(inAddress, inValue, inCount); });
}

KORRIN_CUDA_API CUresult cuMemsetD16_v2(CUdeviceptr inAddress, unsigned short inValue, size_t inCount)
{
    return Call("cuMemsetD16", [&] { return Fill(inAddress, inValue, inCount); });
}

KORRIN_CUDA_API CUresult cuMemsetD32_v2(CUdeviceptr inAddress, unsigned inValue, size_t inCount)
{
    return Call("cuMemsetD32", [&] { return Fill(inAddress, inValue, inCount); });
}
