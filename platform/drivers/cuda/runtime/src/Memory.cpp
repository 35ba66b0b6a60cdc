// Allocations, arrays and copies.
#include "Driver.h"

#include <cstdint>
#include <limits>

#define KR_RUNTIME_EXPORT extern "C" __attribute__((visibility("default")))

using namespace KorrinCudaRuntime;

namespace {

constexpr std::size_t kPitchAlignment = 512; // bytes, as a card aligns the rows of pitched memory
constexpr unsigned kArraySurfaceLoadStore = 0x02;

// The driver's array formats, by channel kind and bits.
constexpr int kFormatUnsigned8 = 0x01, kFormatUnsigned16 = 0x02, kFormatUnsigned32 = 0x03;
constexpr int kFormatSigned8 = 0x08, kFormatSigned16 = 0x09, kFormatSigned32 = 0x0a;
constexpr int kFormatHalf = 0x10, kFormatFloat = 0x20;

// A pitched block of inRows rows of inWidth bytes, each row starting on kPitchAlignment.
cudaError_t AllocatePitched(DriverEntries const& inDriver, std::size_t inWidth, std::size_t inRows, void** outPointer,
                            std::size_t* outPitch)
{
    // Zero rows must be refused here, since the overflow test below divides by inRows.
    if (!outPointer || !outPitch || inWidth == 0 || inRows == 0)
        return cudaErrorInvalidValue;
    // Rounds the width up to the next multiple of 512: 1920 gives 2431 / 512 = 4, so a pitch of
    // 2048, while 512 gives 1023 / 512 = 1 and stays 512.
    std::size_t const pitch = (inWidth + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    // A width within 511 bytes of the largest size_t wraps in the sum above and yields a pitch
    // smaller than itself, which the first test catches. The second keeps pitch * inRows from
    // wrapping into a small allocation that would pass for a large one.
    if (pitch < inWidth || pitch > std::numeric_limits<std::size_t>::max() / inRows)
        return cudaErrorMemoryAllocation;
    CUdeviceptr address = 0;
    // cudaSuccess is 0, so the branch is taken only on an error, and the caller's two outputs are
    // then left as they were.
    if (cudaError_t const error = ToRuntimeError(inDriver.cuMemAlloc(&address, pitch * inRows)))
        return error;
    *outPointer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    *outPitch = pitch;
    return cudaSuccess;
}

// The driver's format and channel count of a descriptor whose channels all have x's size; 0 when none.
int ArrayFormat(cudaChannelFormatDesc const& inDesc, unsigned& outChannels)
{
    int const sizes[] = {inDesc.x, inDesc.y, inDesc.z, inDesc.w};
    outChannels = 0;
    for (int const size : sizes) {
        // A channel is either absent or as wide as x. Sizes 8, 8, 0, 0 count two channels; 32, 16,
        // 0, 0 are refused, as one format has to describe every channel.
        if (size != 0 && size != inDesc.x)
            return 0;
        outChannels += size != 0 ? 1 : 0;
    }
    // The kind and x's width together pick the format. A width without a format of that kind gives
    // 0, for example 8-bit float, and so does a descriptor whose channels are all 0 bits.
    switch (inDesc.f) {
    case cudaChannelFormatKindUnsigned:
        return inDesc.x == 8    ? kFormatUnsigned8
               : inDesc.x == 16 ? kFormatUnsigned16
               : inDesc.x == 32 ? kFormatUnsigned32
                                : 0;
    case cudaChannelFormatKindSigned:
        return inDesc.x == 8 ? kFormatSigned8 : inDesc.x == 16 ? kFormatSigned16 : inDesc.x == 32 ? kFormatSigned32 : 0;
    case cudaChannelFormatKindFloat:
        return inDesc.x == 16 ? kFormatHalf : inDesc.x == 32 ? kFormatFloat : 0;
    default:
        return 0;
    }
}

// Shared by the 2D and 3D array calls. The caller's handle is written only after the driver has
// created the array, so a failure leaves it unchanged.
cudaError_t CreateArray(DriverEntries const& inDriver, cudaArray_t* outArray, cudaChannelFormatDesc const* inDesc,
                        cudaExtent inExtent, unsigned inFlags)
{
    CUDA_ARRAY3D_DESCRIPTOR descriptor{inExtent.width, inExtent.height, inExtent.depth, 0, 0, 0};
    // Surface load/store is the one flag let through; any other bit fails the call instead of
    // being dropped silently. The null test on inDesc has to come before ArrayFormat dereferences
    // it.
    if (!outArray || !inDesc || (inFlags & ~kArraySurfaceLoadStore) != 0)
        return cudaErrorInvalidValue;
    // Fills two fields at once: the format is returned and the channel count is written through
    // the reference. The count means something only when the format is not 0, which is tested
    // before the driver sees the descriptor.
    descriptor.Format = ArrayFormat(*inDesc, descriptor.NumChannels);
    descriptor.Flags = inFlags;
    if (descriptor.Format == 0)
        return cudaErrorInvalidValue;
    CUarray array = nullptr;
    if (cudaError_t const error = ToRuntimeError(inDriver.cuArray3DCreate(&array, &descriptor)))
        return error;
    *outArray = reinterpret_cast<cudaArray_t>(array);
    return cudaSuccess;
}

} // namespace

KR_RUNTIME_EXPORT cudaError_t cudaMalloc(void** outPointer, std::size_t inSize)
{
    return Run([&](DriverEntries const& inDriver) {
        if (!outPointer)
            return cudaErrorInvalidValue;
        CUdeviceptr address = 0;
        // Unlike the pitched and array allocations, this one also writes its output on failure,
        // setting it to null, so a caller never keeps a stale address.
        cudaError_t const error = ToRuntimeError(inDriver.cuMemAlloc(&address, inSize));
        *outPointer = error == cudaSuccess ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)) : nullptr;
        return error;
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMallocPitch(void** outPointer, std::size_t* outPitch, std::size_t inWidth,
                                              std::size_t inHeight)
{
    return Run([&](DriverEntries const& inDriver) {
        return AllocatePitched(inDriver, inWidth, inHeight, outPointer, outPitch);
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMalloc3D(cudaPitchedPtr* outPointer, cudaExtent inExtent)
{
    return Run([&](DriverEntries const& inDriver) {
        // Depth is tested for 0 before it is used as the divisor. The division keeps height *
        // depth from wrapping; a height or width of 0 passes here and is refused by
        // AllocatePitched.
        if (!outPointer || inExtent.depth == 0 ||
            inExtent.height > std::numeric_limits<std::size_t>::max() / inExtent.depth)
            return cudaErrorInvalidValue;
        // The slices are stacked as one tall pitched block, while ysize keeps the rows of a single
        // slice. An extent of 100 x 50 x 4 gets a pitch of 512 and 200 rows, 102400 bytes in all,
        // and slice z starts at z * 512 * 50.
        cudaPitchedPtr result{nullptr, 0, inExtent.width, inExtent.height};
        cudaError_t const error =
            AllocatePitched(inDriver, inExtent.width, inExtent.height * inExtent.depth, &result.ptr, &result.pitch);
        // Building the result in a local and copying it on success means the caller's struct is
        // never half filled.
        if (error == cudaSuccess)
            *outPointer = result;
        return error;
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaFree(void* inPointer)
{
    return Run([&](DriverEntries const& inDriver) {
        // Freeing null succeeds without reaching the driver's free entry, though Run still needs
        // the driver loaded and otherwise reports cudaErrorInsufficientDriver.
        return inPointer ? ToRuntimeError(inDriver.cuMemFree(ToDevice(inPointer))) : cudaSuccess;
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMallocHost(void** outPointer, std::size_t inSize)
{
    return Run(
        [&](DriverEntries const& inDriver) { return ToRuntimeError(inDriver.cuMemAllocHost(outPointer, inSize)); });
}

KR_RUNTIME_EXPORT cudaError_t cudaHostAlloc(void** outPointer, std::size_t inSize, unsigned inFlags)
{
    return Run([&](DriverEntries const& inDriver) {
        // The flags pass through untranslated, because the cudaHostAlloc constants have the same
        // bits as the driver's CU_MEMHOSTALLOC ones: portable 1, mapped 2, write-combined 4.
        return ToRuntimeError(inDriver.cuMemHostAlloc(outPointer, inSize, inFlags));
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaFreeHost(void* inPointer)
{
    return Run([&](DriverEntries const& inDriver) {
        return inPointer ? ToRuntimeError(inDriver.cuMemFreeHost(inPointer)) : cudaSuccess;
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMallocArray(cudaArray_t* outArray, cudaChannelFormatDesc const* inDesc,
                                              std::size_t inWidth, std::size_t inHeight, unsigned inFlags)
{
    return Run([&](DriverEntries const& inDriver) {
        // A depth of 0 asks the driver for a 2D array; a depth of 1 would ask for a 3D array with
        // one slice.
        return CreateArray(inDriver, outArray, inDesc, cudaExtent{inWidth, inHeight, 0}, inFlags);
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMalloc3DArray(cudaArray_t* outArray, cudaChannelFormatDesc const* inDesc,
                                                cudaExtent inExtent, unsigned inFlags)
{
    return Run(
        [&](DriverEntries const& inDriver) { return CreateArray(inDriver, outArray, inDesc, inExtent, inFlags); });
}

KR_RUNTIME_EXPORT cudaError_t cudaFreeArray(cudaArray_t inArray)
{
    return Run([&](DriverEntries const& inDriver) {
        return inArray ? ToRuntimeError(inDriver.cuArrayDestroy(reinterpret_cast<CUarray>(inArray))) : cudaSuccess;
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMallocMipmappedArray(cudaMipmappedArray_t*, cudaChannelFormatDesc const*, cudaExtent,
                                                       unsigned, unsigned)
{
    // Going through Run records the error for cudaGetLastError and lets a missing driver be
    // reported first.
    return Run([](DriverEntries const&) { return cudaErrorNotSupported; });
}

// None can have been made, so only the null array frees.
KR_RUNTIME_EXPORT cudaError_t cudaFreeMipmappedArray(cudaMipmappedArray_t inArray)
{
    return Run([&](DriverEntries const&) { return inArray ? cudaErrorInvalidResourceHandle : cudaSuccess; });
}

KR_RUNTIME_EXPORT cudaError_t cudaMemcpyAsync(void* outDestination, void const* inSource, std::size_t inCount,
                                              cudaMemcpyKind inKind, cudaStream_t inStream)
{
    return Run([&](DriverEntries const& inDriver) {
        auto const stream = reinterpret_cast<CUstream>(inStream);
        // The direction is taken from inKind alone, never worked out from the pointers, so
        // cudaMemcpyDefault ends in the error below, as does host to host.
        switch (inKind) {
        case cudaMemcpyHostToDevice:
            return ToRuntimeError(inDriver.cuMemcpyHtoDAsync(ToDevice(outDestination), inSource, inCount, stream));
        case cudaMemcpyDeviceToHost:
            return ToRuntimeError(inDriver.cuMemcpyDtoHAsync(outDestination, ToDevice(inSource), inCount, stream));
        case cudaMemcpyDeviceToDevice:
            return ToRuntimeError(
                inDriver.cuMemcpyDtoDAsync(ToDevice(outDestination), ToDevice(inSource), inCount, stream));
        default:
            return cudaErrorInvalidMemcpyDirection;
        }
    });
}

KR_RUNTIME_EXPORT cudaError_t cudaMemcpy2DFromArray(void* outDestination, std::size_t inPitch,
                                                    cudaArray_const_t inSource, std::size_t inXOffset,
                                                    std::size_t inYOffset, std::size_t inWidth, std::size_t inHeight,
                                                    cudaMemcpyKind inKind)
{
    return Run([&](DriverEntries const& inDriver) {
        // Zeroing the struct matters: only the fields for the chosen memory types are set below,
        // and the rest, such as srcPitch and the destination offsets, must reach the driver as 0.
        CUDA_MEMCPY2D copy{};
        // The horizontal offset and the width are in bytes, not elements: in an array of four
        // 32-bit channels, starting at element 10 means an offset of 160.
        copy.srcXInBytes = inXOffset;
        copy.srcY = inYOffset;
        copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
        copy.srcArray = reinterpret_cast<CUarray>(const_cast<cudaArray*>(inSource));
        copy.dstPitch = inPitch;
        copy.WidthInBytes = inWidth;
        copy.Height = inHeight;
        // The source is an array in either case, so the kind only decides whether the destination
        // is a device address or a host pointer.
        if (inKind == cudaMemcpyDeviceToDevice) {
            copy.dstMemoryType = CU_MEMORYTYPE_DEVICE;
            copy.dstDevice = ToDevice(outDestination);
        } else if (inKind == cudaMemcpyDeviceToHost) {
            copy.dstMemoryType = CU_MEMORYTYPE_HOST;
            copy.dstHost = outDestination;
        } else {
            return cudaErrorInvalidMemcpyDirection;
        }
        return ToRuntimeError(inDriver.cuMemcpy2D(&copy));
    });
}
