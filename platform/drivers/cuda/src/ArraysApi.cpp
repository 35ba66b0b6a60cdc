// Arrays, texture references and the 2-D and 3-D copies.
#include "Arrays.h"
#include "Contexts.h"
#include "Memory.h"

#include <cstring>

using namespace KorrinCuda;

namespace {

constexpr unsigned kArraySurfaceLoadStore = 0x02;

// One end of a region copy: its first byte, its pitches, and what it may address.
struct End {
    // Already includes the x, y and z offsets, so the copy loop adds only whole rows and slices to
    // it.
    std::byte* mFirst = nullptr;
    size_t mPitch = 0, mSlicePitch = 0;
    ArrayPtr mArray; // keeps an array end alive until the copy ran
};

// Turns one side of a copy into an End, or refuses it. The extents must be nonzero, since the span
// below subtracts one from height and depth; CopyRegion returns early for empty copies to ensure
// that.
CUresult ResolveEnd(CUmemorytype inType, void const* inHost, CUdeviceptr inDevice, CUarray inArray, size_t inX,
                    size_t inY, size_t inZ, size_t inPitch, size_t inHeight, CUDA_MEMCPY3D const& inCopy, End& outEnd)
{
    size_t const width = inCopy.WidthInBytes, height = inCopy.Height, depth = inCopy.Depth;
    if (inType == CU_MEMORYTYPE_ARRAY) {
        outEnd.mArray = Find<Array>(inArray);
        if (outEnd.mArray == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        Array& array = *outEnd.mArray;
        // X counts bytes, not texels, while Y and Z count rows and slices. In a row of 64
        // one-channel floats, 256 bytes, an offset of 192 with a width of 64 just fits and an
        // offset of 200 is refused.
        if (inX + width > array.RowBytes() || inY + height > array.Rows() || inZ + depth > array.Slices())
            return CUDA_ERROR_INVALID_VALUE;
        outEnd.mPitch = array.Pitch();
        outEnd.mSlicePitch = array.Pitch() * array.Rows();
        // With a pitch of 256 and 32 rows, z 1, y 2 and x 16 give 8192 + 512 + 16 = 8720 bytes
        // into the storage.
        outEnd.mFirst = array.Data() + inZ * outEnd.mSlicePitch + inY * outEnd.mPitch + inX;
        return CUDA_SUCCESS;
    }
    if (inType != CU_MEMORYTYPE_HOST && inType != CU_MEMORYTYPE_DEVICE)
        return CUDA_ERROR_INVALID_VALUE;
    // The caller's slice height matters only between slices; the 2-D copy leaves it zero and
    // relies on the copied height standing in for it.
    size_t const rows = depth > 1 ? inHeight : height;
    // A pitch shorter than the offset plus the width would make rows run into each other, and a
    // short slice height would do the same to slices. With one row or one slice there is no step
    // to check, so zero is accepted.
    if ((height > 1 && inPitch < inX + width) || (depth > 1 && inHeight < inY + height))
        return CUDA_ERROR_INVALID_VALUE;
    // Host and device addresses both become plain process pointers. The const is cast away because
    // End serves either side; the copy only reads through the source.
    auto base = static_cast<std::byte*>(
        const_cast<void*>(inType == CU_MEMORYTYPE_HOST ? inHost : reinterpret_cast<void const*>(uintptr_t(inDevice))));
    if (base == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    // Device memory is no host memory, though this device keeps it in the process.
    Range range;
    // Other kinds of range, and memory the lookup does not know, go on as host memory.
    if (inType == CU_MEMORYTYPE_HOST && Memory::Get().FindRange(uintptr_t(base), range) &&
        (range.mKind == RangeKind::Device || range.mKind == RangeKind::Global))
        return CUDA_ERROR_INVALID_VALUE;
    outEnd.mPitch = inPitch;
    outEnd.mSlicePitch = inPitch * rows;
    outEnd.mFirst = base + inZ * outEnd.mSlicePitch + inY * inPitch + inX;
    // Runs from the first byte to the last one copied, without the padding after the last row: 3
    // rows of 64 bytes at a pitch of 256 span 512 + 64 = 576 bytes, not 768. Counting the padding
    // could refuse a copy that ends flush with its allocation.
    size_t span = (depth - 1) * outEnd.mSlicePitch + (height - 1) * inPitch + width;
    return inType == CU_MEMORYTYPE_DEVICE ? Memory::Get().CheckDevice(CUdeviceptr(uintptr_t(outEnd.mFirst)), span)
                                          : CUDA_SUCCESS;
}

CUresult CopyRegion(CUDA_MEMCPY3D const& inCopy)
{
    StreamPtr stream;
    // Comes before the test for an empty copy, so even a copy of nothing reports a failure to
    // resolve the stream.
    if (CUresult result = ResolveStream(nullptr, stream))
        return result;
    if (inCopy.WidthInBytes == 0 || inCopy.Height == 0 || inCopy.Depth == 0)
        return CUDA_SUCCESS;
    // Both sides are resolved before anything is queued, so a bad destination leaves no partial
    // copy behind.
    End source, destination;
    if (CUresult result =
            ResolveEnd(inCopy.srcMemoryType, inCopy.srcHost, inCopy.srcDevice, inCopy.srcArray, inCopy.srcXInBytes,
                       inCopy.srcY, inCopy.srcZ, inCopy.srcPitch, inCopy.srcHeight, inCopy, source))
        return result;
    if (CUresult result =
            ResolveEnd(inCopy.dstMemoryType, inCopy.dstHost, inCopy.dstDevice, inCopy.dstArray, inCopy.dstXInBytes,
                       inCopy.dstY, inCopy.dstZ, inCopy.dstPitch, inCopy.dstHeight, inCopy, destination))
        return result;
    // The captures are copies, so the array pointers in both ends keep their storage alive inside
    // the queued work. Waiting makes the call synchronous, as the caller may reuse its host memory
    // on return.
    return Enqueue(stream,
                   [source, destination, inCopy](CUresult) {
                       for (size_t z = 0; z < inCopy.Depth; ++z)
                           for (size_t y = 0; y < inCopy.Height; ++y)
                               std::memmove(destination.mFirst + z * destination.mSlicePitch + y * destination.mPitch,
                                            source.mFirst + z * source.mSlicePitch + y * source.mPitch,
                                            inCopy.WidthInBytes);
                       return CUDA_SUCCESS;
                   })
        ->Wait();
}

// Holds a shared pointer while the body runs, so the reference outlives a concurrent removal. A
// bad texture handle is reported before the body looks at its other arguments.
template <class Body>
CUresult WithTexRef(CUtexref inTexRef, Body&& inBody)
{
    TexRefPtr texRef = Find<TexRef>(inTexRef);
    return texRef == nullptr ? CUDA_ERROR_INVALID_HANDLE : inBody(*texRef);
}

} // namespace

KORRIN_CUDA_API CUresult cuMemcpy3D_v2(CUDA_MEMCPY3D const* inCopy)
{
    return Call("cuMemcpy3D", [&] { return inCopy == nullptr ? CUDA_ERROR_INVALID_VALUE : CopyRegion(*inCopy); });
}

KORRIN_CUDA_API CUresult cuMemcpy2D_v2(CUDA_MEMCPY2D const* inCopy)
{
    return Call("cuMemcpy2D", [&] {
        if (inCopy == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        // Zeroed first, so the Z offsets and slice heights that a 2-D copy lacks are 0.
        CUDA_MEMCPY3D copy{};
        copy.srcXInBytes = inCopy->srcXInBytes, copy.srcY = inCopy->srcY;
        copy.srcMemoryType = inCopy->srcMemoryType, copy.srcHost = inCopy->srcHost;
        copy.srcDevice = inCopy->srcDevice, copy.srcArray = inCopy->srcArray, copy.srcPitch = inCopy->srcPitch;
        copy.dstXInBytes = inCopy->dstXInBytes, copy.dstY = inCopy->dstY;
        copy.dstMemoryType = inCopy->dstMemoryType, copy.dstHost = inCopy->dstHost;
        copy.dstDevice = inCopy->dstDevice, copy.dstArray = inCopy->dstArray, copy.dstPitch = inCopy->dstPitch;
        // A depth of 0 would count as an empty copy and succeed without moving a byte.
        copy.WidthInBytes = inCopy->WidthInBytes, copy.Height = inCopy->Height, copy.Depth = 1;
        return CopyRegion(copy);
    });
}

KORRIN_CUDA_API CUresult cuArray3DCreate_v2(CUarray* outArray, CUDA_ARRAY3D_DESCRIPTOR const* inDescriptor)
{
    return Call("cuArray3DCreate", [&] {
        ContextPtr context;
        if (CUresult result = CurrentContext(context))
            return result;
        if (outArray == nullptr || inDescriptor == nullptr || ChannelBytes(inDescriptor->Format) == 0)
            return CUDA_ERROR_INVALID_VALUE;
        unsigned channels = inDescriptor->NumChannels;
        // Accepts width alone, width by height, and all three; a depth without a height is
        // refused.
        bool heightValid = inDescriptor->Height > 0 || inDescriptor->Depth == 0;
        // Surface load and store is the one flag a caller may ask for; it changes nothing here.
        if ((channels != 1 && channels != 2 && channels != 4) || inDescriptor->Width == 0 || !heightValid ||
            (inDescriptor->Flags & ~kArraySurfaceLoadStore) != 0)
            return CUDA_ERROR_INVALID_VALUE;
        DeviceConfig device;
        Driver::Get().CheckDevice(context->Device(), &device);
        // Tested before construction, so an oversized request becomes an error code here instead
        // of an allocation failure in the constructor.
        if (size_t bytes = 0; !ArrayBytes(*inDescriptor, bytes) || bytes > device.mMemory)
            return CUDA_ERROR_OUT_OF_MEMORY;
        auto array = std::make_shared<Array>(*inDescriptor);
        // Set before the array gets its handle, because cuArrayDestroy uses it to find the context
        // to wait for.
        array->mContext = context->Handle();
        *outArray = ToHandle<CUarray>(Driver::Get().Add(array));
        return CUDA_SUCCESS;
    });
}

// Gives back the descriptor as created: an absent height or depth reads 0, not the 1 that Rows and
// Slices report.
KORRIN_CUDA_API CUresult cuArray3DGetDescriptor_v2(CUDA_ARRAY3D_DESCRIPTOR* outDescriptor, CUarray inArray)
{
    return Call("cuArray3DGetDescriptor", [&] {
        ArrayPtr array = Find<Array>(inArray);
        if (array == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        if (outDescriptor == nullptr)
            return CUDA_ERROR_INVALID_VALUE;
        *outDescriptor = array->Descriptor();
        return CUDA_SUCCESS;
    });
}

// Waits for the context's work first, so no queued copy or launch reads a destroyed array. A mapped
// resource's array goes with its unmapping.
KORRIN_CUDA_API CUresult cuArrayDestroy(CUarray inArray)
{
    return Call("cuArrayDestroy", [&] {
        if (Find<Array>(inArray) == nullptr)
            return CUDA_ERROR_INVALID_HANDLE;
        // A mapped array is an Array as well, so the lookup above does not rule it out.
        if (Find<MappedArray>(inArray) != nullptr)
            return CUDA_ERROR_NOT_PERMITTED;
        // If the context can no longer be found there is nothing to wait for, and the array is
        // still removed.
        if (ContextPtr context = Find<Context>(ToHandle<CUcontext>(Find<Array>(inArray)->mContext)))
            context->Synchronize();
        Driver::Get().Remove(reinterpret_cast<uintptr_t>(inArray));
        return CUDA_SUCCESS;
    });
}

KORRIN_CUDA_API CUresult cuTexRefSetArray(CUtexref inTexRef, CUarray inArray, unsigned inFlags)
{
    return Call("cuTexRefSetArray", [&] {
        return WithTexRef(inTexRef, [&](TexRef& inRef) {
            // This pointer keeps the array alive during the binding; afterwards the reference
            // holds it only weakly.
            ArrayPtr array = Find<Array>(inArray);
            return array == nullptr ? CUDA_ERROR_INVALID_HANDLE : inRef.BindArray(array, inFlags);
        });
    });
}

KORRIN_CUDA_API CUresult cuTexRefSetAddress_v2(size_t* outOffset, CUtexref inTexRef, CUdeviceptr inAddress,
                                               size_t inBytes)
{
    return Call("cuTexRefSetAddress", [&] {
        return WithTexRef(inTexRef, [&](TexRef& inRef) {
            if (Memory::Get().CheckDevice(inAddress, inBytes) != CUDA_SUCCESS)
                return CUDA_ERROR_INVALID_VALUE;
            // The call carries no format, so the texel size comes from the one stored in the
            // reference; cuTexRefSetFormat has to come first when that is not the wanted one.
            TextureState state = inRef.Snapshot();
            size_t texel = ChannelBytes(state.mFormat) * state.mChannels;
            // Leftover bytes are dropped: 1030 bytes of four-channel float, 16 bytes a texel, make
            // 64 texels. Fewer bytes than one texel give width 0, which BindLinear refuses.
            CUDA_ARRAY_DESCRIPTOR descriptor{inBytes / texel, 1, state.mFormat, state.mChannels};
            // BindLinear refuses a misaligned address, so there is no offset for the caller to
            // apply.
            if (outOffset != nullptr)
                *outOffset = 0;
            return inRef.BindLinear(inAddress, descriptor, inBytes);
        });
    });
}

KORRIN_CUDA_API CUresult cuTexRefSetAddress2D_v2(CUtexref inTexRef, CUDA_ARRAY_DESCRIPTOR const* inDescriptor,
                                                 CUdeviceptr inAddress, size_t inPitch)
{
    return Call("cuTexRefSetAddress2D", [&] {
        return WithTexRef(inTexRef, [&](TexRef& inRef) {
            // Here the descriptor brings the format, which replaces the stored one.
            return inDescriptor == nullptr ? CUDA_ERROR_INVALID_VALUE
                                           : inRef.BindLinear(inAddress, *inDescriptor, inPitch);
        });
    });
}

KORRIN_CUDA_API CUresult cuTexRefSetFormat(CUtexref inTexRef, CUarray_format inFormat, int inChannels)
{
    return Call("cuTexRefSetFormat", [&] {
        return WithTexRef(inTexRef, [&](TexRef& inRef) { return inRef.SetFormat(inFormat, inChannels); });
    });
}

// Address modes, filter and flags survive a new binding, as neither binding method writes them.
KORRIN_CUDA_API CUresult cuTexRefSetAddressMode(CUtexref inTexRef, int inDimension, CUaddress_mode inMode)
{
    return Call("cuTexRefSetAddressMode", [&] {
        return WithTexRef(inTexRef, [&](TexRef& inRef) { return inRef.SetAddressMode(inDimension, inMode); });
    });
}

KORRIN_CUDA_API CUresult cuTexRefSetFilterMode(CUtexref inTexRef, CUfilter_mode inMode)
{
    return Call("cuTexRefSetFilterMode",
                [&] { return WithTexRef(inTexRef, [&](TexRef& inRef) { return inRef.SetFilterMode(inMode); }); });
}

KORRIN_CUDA_API CUresult cuTexRefSetFlags(CUtexref inTexRef, unsigned inFlags)
{
    return Call("cuTexRefSetFlags",
                [&] { return WithTexRef(inTexRef, [&](TexRef& inRef) { return inRef.SetFlags(inFlags); }); });
}
