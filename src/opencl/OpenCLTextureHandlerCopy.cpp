/*
 * Fills an image from a buffer with a compute kernel, for read binds that cannot share the
 * buffer's memory, and supplies the texel size and traces used when deciding on such a bind.
 * CopyBufferIntoImage looks the request's format up in a table, checks that offset and pitch fall
 * on whole texels, fetches the device's cached kernel and launches it over the region. The kernel
 * cache is static and has no lock of its own, so copies rely on the caller's exclusive access to
 * the device. The trace functions only query and log; they do not affect the bind.
 */
#include "opencl/OpenCLTextureHandlerCopy.h"

#include "core/config/Trace.h"
#include "core/modules/KernelLookup.h"
#include "core/queue/LaunchKernel.h"
#include "opencl/OpenCLTextureHandler.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace KR {
namespace {

constexpr std::uint32_t kDepthCode10 = 1;

// What the copy reads from a buffer, and as which of the copy kernel's types: 8-bit, half and float texels
// as they are, and 16-bit words of either kind as words copied unchanged, so that the texels equal those of an
// image over the buffer.
struct CopyableFormat {
    cl_image_format mFormat;
    // Handed to the kernel in place of the format's own type.
    cl_channel_type mReadAs;
    // Size of a whole texel, not of one channel: RGBA half is 4 x 2 = 8. The pitch is divided by
    // it, so a wrong size would skew every row after the first.
    int mElementBytes;
};

// A format without a row is refused, for example CL_RG with CL_HALF_FLOAT. A new row needs a type
// the copy kernel can read, and channels times channel size as its last value.
constexpr CopyableFormat kCopyableFormats[] = {
    {{CL_R, CL_UNORM_INT8}, CL_UNORM_INT8, 1},
    {{CL_RG, CL_UNORM_INT8}, CL_UNORM_INT8, 2},
    {{CL_RGBA, CL_UNORM_INT8}, CL_UNORM_INT8, 4},
    {{CL_R, CL_HALF_FLOAT}, CL_HALF_FLOAT, 2},
    {{CL_RGBA, CL_HALF_FLOAT}, CL_HALF_FLOAT, 8},
    {{CL_R, CL_UNORM_INT16}, CL_UNSIGNED_INT16, 2},
    {{CL_RG, CL_UNORM_INT16}, CL_UNSIGNED_INT16, 4},
    {{CL_R, CL_UNSIGNED_INT16}, CL_UNSIGNED_INT16, 2},
    {{CL_RGBA, CL_UNSIGNED_INT16}, CL_UNSIGNED_INT16, 8},
    {{CL_R, CL_FLOAT}, CL_FLOAT, 4},
    {{CL_RG, CL_FLOAT}, CL_FLOAT, 8},
    {{CL_RGBA, CL_FLOAT}, CL_FLOAT, 16},
};

CopyableFormat const* FindCopyable(Device& inDevice, cl_image_format inFormat)
{
    auto const same = [&](CopyableFormat const& inEntry) {
        return inEntry.mFormat.image_channel_order == inFormat.image_channel_order &&
               inEntry.mFormat.image_channel_data_type == inFormat.image_channel_data_type;
    };
    auto const found = std::find_if(std::begin(kCopyableFormats), std::end(kCopyableFormats), same);
    // Half texels are read as halves, so they also need a device that supports 16-bit floats.
    if (found == std::end(kCopyableFormats) || (found->mReadAs == CL_HALF_FLOAT && !inDevice.Supports16F()))
        return nullptr;
    return found;
}

// The copy kernel of the device, looked up once per context generation (drawn from one counter for the whole
// process, so a slot never serves another device object). The caller holds the device's exclusive access.
void* CopyKernel(DevicePtr const& inDevice)
{
    struct Slot {
        u64 mGeneration = 0;
        void* mKernel = nullptr;
    };
    // Shared by all devices of the process, one slot each.
    static std::array<Slot, kDeviceSlotCount> sSlots;
    u32 const index = DeviceSlotIndex(*inDevice);
    // A device beyond the table gets no kernel, and its copy fails.
    if (index >= sSlots.size())
        return nullptr;
    Slot& slot = sSlots[index];
    // The result is kept even if it is null, so a failed lookup is not repeated until the
    // generation changes.
    if (slot.mGeneration != inDevice->mContextGeneration) {
        slot.mGeneration = inDevice->mContextGeneration;
        slot.mKernel = GetKernelFromModule(inDevice, "Memory", "CopyBufferToImageKernel");
    }
    return slot.mKernel;
}

// T must be the exact type OpenCL defines for inName, as its size is passed along. A failed query
// gives zero or null.
template <class T>
T MemInfo(cl_mem inBuffer, cl_mem_info inName)
{
    T value{};
    CL().clGetMemObjectInfo(inBuffer, inName, sizeof(value), &value, nullptr);
    return value;
}

cl_uint DeviceAlignment(Device& inDevice, cl_device_info inName)
{
    cl_uint value = 0;
    CL().clGetDeviceInfo(static_cast<cl_device_id>(inDevice.GetDeviceHandle()), inName, sizeof(value), &value, nullptr);
    return value;
}

void TraceHostBufferDiagnostics(Device& inDevice, TextureBindRequest const& inRequest, cl_mem_flags inFlags,
                                char const* inAttempting)
{
    auto* const hostPointer = MemInfo<char*>(inRequest.mBuffer, CL_MEM_HOST_PTR);
    // OpenCL does not allow both flags on one buffer, so testing one is enough to name the other.
    char const* const origin = (inFlags & CL_MEM_USE_HOST_PTR) ? "CL_MEM_USE_HOST_PTR" : "CL_MEM_ALLOC_HOST_PTR";
    KR_TRACE("Korrin", 7,
             inAttempting << " image-from-buffer on buffer created with " << origin << " from offset "
                          << inRequest.mOffset << " at " << static_cast<void*>(hostPointer) << TraceEndl);
    cl_uint const baseAlignment = DeviceAlignment(inDevice, CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT);
    cl_uint const pitchAlignment = DeviceAlignment(inDevice, CL_DEVICE_IMAGE_PITCH_ALIGNMENT);
    // The image would begin at the offset, so that address is tested and not the start of the
    // buffer.
    auto const start = reinterpret_cast<std::uintptr_t>(hostPointer) + static_cast<std::uintptr_t>(inRequest.mOffset);
    if ((start & (baseAlignment - 1u)) != 0)
        KR_TRACE("Korrin", 7,
                 "Host pointer " << reinterpret_cast<void*>(start) << " not aligned to "
                                 << "CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT of " << baseAlignment << TraceEndl);
    if ((static_cast<cl_uint>(inRequest.mPitch) & (pitchAlignment - 1u)) != 0)
        KR_TRACE("Korrin", 7,
                 "Host pointer " << reinterpret_cast<void*>(start) << " not aligned to "
                                 << "CL_DEVICE_IMAGE_PITCH_ALIGNMENT of " << pitchAlignment << TraceEndl);
}

} // namespace

// The order matters: the first two cases have fixed sizes and ignore inChannels, which would
// otherwise replace the format's own channel count.
int BindBytesPerPixel(qelmediatypes::PixelFormat inFormat, int inChannels)
{
    if (qelmediatypes::IsYUV_420_MPEG(inFormat))
        return qelmediatypes::DepthCode(inFormat) == kDepthCode10 ? 4 : 2;
    if (inFormat == kPixelFormat_GPU_UV_32f)
        return 8;
    // Two channels of 16 bits give 32 / 8 = 4 bytes. A format that GetBitsPerComponent answers
    // with 0 gives 0.
    if (inChannels != 0)
        return GetBitsPerComponent(inFormat) * inChannels / 8;
    return BytesPerPixel(inFormat);
}

i32 CopyBufferIntoImage(DevicePtr const& inDevice, TextureBindRequest const& inRequest, cl_mem inImage)
{
    // The buffer side keeps the request's channel count; the pooled image may have more channels, which read
    // as an image of the request's order would (0, and 1 for alpha).
    CopyableFormat const* const format =
        FindCopyable(*inDevice, GetCLImageFormat(inRequest.mFormat, inRequest.mChannels));
    // Refused before anything is launched; BindCopy then returns the pooled image.
    if (!format)
        return kResult_Failure;
    int const bytes = format->mElementBytes;
    // Like an image over the buffer, a pitch of 0 means tightly packed rows.
    int const pitch = inRequest.mPitch != 0 ? inRequest.mPitch : inRequest.mWidth * bytes;
    // With 4-byte texels an offset of 6 is refused, since it starts in the middle of a texel.
    if (inRequest.mOffset % bytes != 0 || pitch % bytes != 0)
        return kResult_Failure; // the kernel addresses the buffer in whole elements
    // Nothing to copy counts as success. It must be caught before the group counts, where a
    // negative extent would turn into a huge unsigned number.
    if (inRequest.mWidth < 1 || inRequest.mHeight < 1)
        return kResult_Success;
    void* const kernel = CopyKernel(inDevice);
    if (!kernel)
        return kResult_Failure;
    std::array<u32, 3> const local = GetDefaultLocalSize(inDevice);
    // Rounds up so that the last columns and rows are covered: 1925 pixels in groups of 16 need
    // 121 groups, where plain division gives 120. The launch may then reach past the region, and
    // the kernel is given the real width and height as well.
    auto const groups = [](int inExtent, u32 inLocal) { return (static_cast<u32>(inExtent) + inLocal - 1) / inLocal; };
    // Both stay off, because the copy has to show the same texels as an image over the buffer
    // would.
    bool const swapComponents = false;
    bool const premultiply = false;
    // Kernel arguments go by position, so their order and types must match the kernel. The offset
    // is passed in bytes but the pitch in texels: 7680 bytes of 4-byte texels become 1920.
    return LaunchKernel2D(inDevice, kernel, {groups(inRequest.mWidth, local[0]), groups(inRequest.mHeight, local[1])},
                          {local[0], local[1]}, inRequest.mBuffer, inImage, inRequest.mOffset, pitch / bytes,
                          static_cast<int>(format->mFormat.image_channel_order), static_cast<int>(format->mReadAs),
                          swapComponents, premultiply, inRequest.mWidth, inRequest.mHeight);
}

void TraceImageFromBufferDiagnostics(Device& inDevice, TextureBindRequest const& inRequest, bool inAttempt,
                                     u64 inRowPixelAlignment, bool inPitchAligned)
{
    char const* const attempting = inAttempt ? "Attempting" : "NOT attempting";
    // A failed query reads as no flags, and the buffer is then logged as device-only.
    auto const flags = MemInfo<cl_mem_flags>(inRequest.mBuffer, CL_MEM_FLAGS);
    if (flags & (CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR))
        TraceHostBufferDiagnostics(inDevice, inRequest, flags, attempting);
    else
        KR_TRACE("Korrin", 7,
                 attempting << " image-from-buffer on device-only buffer " << inRequest.mWidth << "x"
                            << inRequest.mHeight << ", " << inRequest.mBytesPerPixel << " Bpp" << TraceEndl);
    // Tells why no attempt was made. BindImpl calls this only if the device can alias, so
    // Aligned=true leaves the config switch or the offset as the cause.
    if (!inAttempt)
        KR_TRACE("Korrin", 7,
                 "inRowBytes: " << inRequest.mPitch
                                << ", rowPixelAlign * bytesPerPixel: " << inRowPixelAlignment * inRequest.mBytesPerPixel
                                << ", Aligned=" << (inPitchAligned ? "true" : "false") << TraceEndl);
}

} // namespace KR
