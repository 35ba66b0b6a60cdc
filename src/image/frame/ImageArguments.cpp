/*
 * Decides whether an operation's device, images and parameters may reach a launch, and traces a
 * line for a refusal. CheckImages takes the device first, because the image checks dereference it,
 * and then each image in turn. CheckImage settles the geometry in 64-bit arithmetic before it
 * looks for the memory block behind the pointer, first in the device's pools and then, where the
 * pools can tell, through the framework. The parameter checks need no device. Nothing is
 * remembered between calls.
 */
#include "image/frame/ImageArguments.h"

#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormats.h>

#include "core/config/Trace.h"
#include "core/device/UsableDevice.h"
#include "core/memory/BlockLookup.h"
#include "cuda/CUDAModuleGlobal.h"
#include "directx/DirectXResourceLookup.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace KR {
namespace {

// Returns the code it was given, so that a check traces and refuses in one return statement.
// inReason continues the traced sentence, hence the clauses that begin with "which" or "whose".
i32 Refuse(i32 inResult, char const* inOperation, char const* inArgument, char const* inReason)
{
    KR_TRACE("Korrin", 0, inOperation << ": refused the " << inArgument << ", " << inReason << TraceEndl);
    return inResult;
}

i32 CheckInside(OperationFrame const& inFrame, ImageArgument const& inImage, i64 inEnd, BlockRange const& inBlock)
{
    // inEnd counts from mData, not from the start of the block. CheckImage has turned negative
    // ends away, so the cast keeps the value.
    if (!inBlock.Holds(inImage.mData, static_cast<u64>(inEnd)))
        return Refuse(kResult_Failure, inFrame.mOperation, inImage.mName, "which reaches past the end of its block");
    return kResult_Success;
}

constexpr char kOtherDevice[] = "which is memory of another device";

// A buffer that no pool of the device made: CUDA tells device memory by its allocation and the context
// that made it, and refuses an address of no memory the device may address; Direct3D 12 knows its live
// resource wrappers, the device of each and the size of each buffer; the OpenCL runtime cannot be asked
// about a foreign pointer, so the buffer is refused.
i32 CheckForeignBlock(OperationFrame const& inFrame, ImageArgument const& inImage, i64 inEnd)
{
    switch (inFrame.mDevice->mFramework) {
    case kDeviceFramework_OpenCL:
        return Refuse(kResult_Failure, inFrame.mOperation, inImage.mName, "which is no buffer of the device");
    case kDeviceFramework_DirectX: {
        DirectXResource const resource = FindDirectXResource(*inFrame.mDevice, inImage.mData);
        if (resource.mKind == DirectXResource::kNone)
            return Refuse(kResult_Failure, inFrame.mOperation, inImage.mName, "which is no resource of the device");
        if (resource.mKind == DirectXResource::kOther)
            return Refuse(kResult_Failure, inFrame.mOperation, inImage.mName, kOtherDevice);
        // The range begins at mData itself, so the image's end is measured against the whole size
        // of the buffer.
        if (resource.mKind == DirectXResource::kBuffer)
            return CheckInside(inFrame, inImage, inEnd, {inImage.mData, resource.mBytes});
        // A resource of the device that is not a buffer passes without a test of its extent.
        return kResult_Success;
    }
    // CUDA leaves the switch here and goes on to the allocation lookup.
    default:
        break;
    }
    CUDAAllocation const allocation = FindCUDAAllocation(inFrame.mDevice, inImage.mData);
    if (allocation.mKind == CUDAAllocation::kNone)
        return Refuse(kResult_Failure, inFrame.mOperation, inImage.mName, "which is no memory of the device");
    if (allocation.mKind == CUDAAllocation::kOther)
        return Refuse(kResult_Failure, inFrame.mOperation, inImage.mName, kOtherDevice);
    if (allocation.mKind == CUDAAllocation::kFound)
        return CheckInside(
            inFrame, inImage, inEnd,
            {reinterpret_cast<void const*>(static_cast<std::uintptr_t>(allocation.mBase)), allocation.mBytes});
    // An answer that is neither none, other nor found does not refuse the image.
    return kResult_Success;
}

// Whether the block that holds the image holds all of it.
i32 CheckBlock(OperationFrame const& inFrame, ImageArgument const& inImage, i64 inEnd)
{
    PoolPlacement const pooled = FindPooledBlock(*inFrame.mDevice, inImage.mData);
    if (pooled.mBlock)
        return CheckInside(inFrame, inImage, inEnd, *pooled.mBlock);
    // With mPoolsTell false, a pointer found in no pool is accepted without a test of its extent.
    return pooled.mPoolsTell ? CheckForeignBlock(inFrame, inImage, inEnd) : kResult_Success;
}

} // namespace

// The order of the tests matters: pixel size, size, origin and offset are settled before the row
// is computed, and the row before the extent, so the later arithmetic works on values already in
// range.
i32 CheckImage(OperationFrame const& inFrame, ImageArgument const& inImage)
{
    char const* const operation = inFrame.mOperation;
    if (!inImage.mData)
        return Refuse(kResult_Failure, operation, inImage.mName, "which is null");
    // A pixel size given with the image wins over any format, and the image's own format wins over
    // the frame's.
    int const bytesPerPixel =
        inImage.mPixelBytes > 0 ? inImage.mPixelBytes : BytesPerPixel(inImage.mFormat.value_or(inFrame.mFormat));
    if (bytesPerPixel < 1)
        return Refuse(kResult_Failure, operation, inImage.mName, "whose format has no pixel size");
    std::array<int, 2> const size = inImage.mSize.value_or(inFrame.mSize);
    if (size[0] < 1 || size[1] < 1)
        return Refuse(kResult_Failure, operation, inImage.mName, "whose size is empty");
    if (inImage.mOrigin[0] < 0 || inImage.mOrigin[1] < 0)
        return Refuse(kResult_Failure, operation, inImage.mName, "whose origin is negative");
    if (inImage.mOffset < 0)
        return Refuse(kResult_Failure, operation, inImage.mName, "whose offset is negative");
    // The row runs from column 0, origin included: x 10 and width 20 at 16 bytes give 480. The
    // origin is widened first, because the sum of two large ints could overflow.
    i64 const rowBytes = (i64{inImage.mOrigin[0]} + size[0]) * bytesPerPixel;
    if (rowBytes > INT_MAX)
        return Refuse(kResult_ArgumentOverflow, operation, inImage.mName, "whose row is longer than a pitch can hold");
    // Zero and negative pitches are refused here too, since rowBytes is at least 1.
    if (inImage.mRowBytes < rowBytes)
        return Refuse(kResult_Failure, operation, inImage.mName, "whose pitch is below the row's bytes");
    // At least one pixel is touched, so a real extent is never 0 and 0 can mean that none was
    // given.
    i64 const end = inImage.mEnd != 0 ? inImage.mEnd : ImageEnd(inImage, bytesPerPixel, size);
    if (end < 0)
        return Refuse(kResult_ArgumentOverflow, operation, inImage.mName, "whose extent overflows");
    return CheckBlock(inFrame, inImage, end);
}

i32 CheckDevice(DevicePtr const& inDevice, char const* inOperation)
{
    if (!inDevice)
        return Refuse(kResult_Failure, inOperation, "device", "which is null");
    if (!IsUsable(inDevice))
        return Refuse(kResult_Failure, inOperation, "device", "which is not initialised");
    return kResult_Success;
}

i32 CheckImages(OperationFrame const& inFrame, std::initializer_list<ImageArgument> inImages)
{
    // The result doubles as the condition, which relies on kResult_Success being 0.
    if (i32 const refused = CheckDevice(inFrame.mDevice, inFrame.mOperation))
        return refused;
    // The first refusal ends the loop, so later images are neither checked nor traced.
    for (ImageArgument const& image : inImages)
        if (i32 const refused = CheckImage(inFrame, image))
            return refused;
    return kResult_Success;
}

i32 CheckFinite(char const* inOperation, char const* inName, float inValue)
{
    return std::isfinite(inValue) ? kResult_Success
                                  : Refuse(kResult_Failure, inOperation, inName, "which is not finite");
}

i32 CheckFinite(char const* inOperation, char const* inName, float4 const& inValue)
{
    // The four components share one name, so the trace does not tell which of them was refused.
    for (float const value : {inValue.x, inValue.y, inValue.z, inValue.w})
        if (i32 const refused = CheckFinite(inOperation, inName, value))
            return refused;
    return kResult_Success;
}

i32 CheckEnumerated(char const* inOperation, char const* inName, i64 inValue, i64 inFirst, i64 inLast)
{
    // Both ends belong to the range: with 0 to 2, a value of 2 passes and 3 is refused.
    if (inValue >= inFirst && inValue <= inLast)
        return kResult_Success;
    KR_TRACE("Korrin", 0,
             inOperation << ": refused the " << inName << ", whose value " << inValue << " is not one from " << inFirst
                         << " to " << inLast << TraceEndl);
    return kResult_Failure;
}

// The last row counts up to its final touched pixel, not to the full pitch, so a block may end
// right there. For 100 x 50 pixels of 16 bytes from origin (0, 0) with a pitch of 2048, that is 49
// * 2048 + 1600 = 101952.
i64 ImageEnd(ImageArgument const& inImage, int inBytesPerPixel, std::array<int, 2> inSize)
{
    i64 const rows = i64{inImage.mOrigin[1]} + inSize[1] - 1;
    i64 const lastRow = (i64{inImage.mOrigin[0]} + inSize[0]) * inBytesPerPixel;
    i64 end = 0;
    // Each step runs only if the one before did not overflow. -1 cannot be mistaken for an extent,
    // because CheckImage calls this with no negative origin, offset or pitch.
    if (__builtin_mul_overflow(rows, i64{inImage.mRowBytes}, &end) || __builtin_add_overflow(end, lastRow, &end) ||
        __builtin_add_overflow(end, inImage.mOffset, &end))
        return -1;
    return end;
}

} // namespace KR
