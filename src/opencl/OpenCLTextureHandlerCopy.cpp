#include "opencl/OpenCLTextureHandlerCopy.h"

#include "config/Trace.h"
#include "opencl/OpenCLTextureHandler.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <iterator>

namespace KR {
namespace {

constexpr std::uint32_t kDepthCode10 = 1;

// What the copy reads from a buffer: unsigned normalised 8-bit R, RG and RGBA; half floats R and RGBA (where the
// device has them); 16-bit words R and RG (normalised) or R and RGBA (integer), copied unchanged; 32-bit floats
// R, RG and RGBA.
constexpr cl_image_format kCopyableFormats[] = {
    {CL_R, CL_UNORM_INT8},        {CL_RG, CL_UNORM_INT8}, {CL_RGBA, CL_UNORM_INT8}, {CL_R, CL_HALF_FLOAT},
    {CL_RGBA, CL_HALF_FLOAT},     {CL_R, CL_UNORM_INT16}, {CL_RG, CL_UNORM_INT16},  {CL_R, CL_UNSIGNED_INT16},
    {CL_RGBA, CL_UNSIGNED_INT16}, {CL_R, CL_FLOAT},       {CL_RG, CL_FLOAT},        {CL_RGBA, CL_FLOAT}};

bool IsCopyable(Device& inDevice, cl_image_format inFormat)
{
    auto const same = [&](cl_image_format const& inEntry) {
        return inEntry.image_channel_order == inFormat.image_channel_order &&
               inEntry.image_channel_data_type == inFormat.image_channel_data_type;
    };
    bool const listed = std::any_of(std::begin(kCopyableFormats), std::end(kCopyableFormats), same);
    return listed && (inFormat.image_channel_data_type != CL_HALF_FLOAT || inDevice.Supports16F());
}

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
    char const* const origin = (inFlags & CL_MEM_USE_HOST_PTR) ? "CL_MEM_USE_HOST_PTR" : "CL_MEM_ALLOC_HOST_PTR";
    KR_TRACE("Korrin", 7,
             inAttempting << " image-from-buffer on buffer created with " << origin << " from offset "
                          << inRequest.mOffset << " at " << static_cast<void*>(hostPointer) << TraceEndl);
    cl_uint const baseAlignment = DeviceAlignment(inDevice, CL_DEVICE_IMAGE_BASE_ADDRESS_ALIGNMENT);
    cl_uint const pitchAlignment = DeviceAlignment(inDevice, CL_DEVICE_IMAGE_PITCH_ALIGNMENT);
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

int BindBytesPerPixel(qelmediatypes::PixelFormat inFormat, int inChannels)
{
    if (qelmediatypes::IsYUV_420_MPEG(inFormat))
        return qelmediatypes::DepthCode(inFormat) == kDepthCode10 ? 4 : 2;
    if (inFormat == kPixelFormat_GPU_UV_32f)
        return 8;
    if (inChannels != 0)
        return GetBitsPerComponent(inFormat) * inChannels / 8;
    return BytesPerPixel(inFormat);
}

i32 CopyBufferIntoImage(Device& inDevice, TextureBindRequest const& inRequest, cl_mem)
{
    // The buffer side keeps the request's channel count; the pooled image may have more channels.
    if (!IsCopyable(inDevice, GetCLImageFormat(inRequest.mFormat, inRequest.mChannels)))
        return kResult_Failure;
    // Not implemented yet: the launch of "CopyBufferToImageKernel" of the "Memory" module, reading from the
    // offset with the pitch and storing 16-bit words unscaled, so that the texels equal those of an image
    // over the buffer.
    return kResult_NotImplemented;
}

void TraceImageFromBufferDiagnostics(Device& inDevice, TextureBindRequest const& inRequest, bool inAttempt,
                                     u64 inRowPixelAlignment, bool inPitchAligned)
{
    char const* const attempting = inAttempt ? "Attempting" : "NOT attempting";
    auto const flags = MemInfo<cl_mem_flags>(inRequest.mBuffer, CL_MEM_FLAGS);
    if (flags & (CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR))
        TraceHostBufferDiagnostics(inDevice, inRequest, flags, attempting);
    else
        KR_TRACE("Korrin", 7,
                 attempting << " image-from-buffer on device-only buffer " << inRequest.mWidth << "x"
                            << inRequest.mHeight << ", " << inRequest.mBytesPerPixel << " Bpp" << TraceEndl);
    if (!inAttempt)
        KR_TRACE("Korrin", 7,
                 "inRowBytes: " << inRequest.mPitch
                                << ", rowPixelAlign * bytesPerPixel: " << inRowPixelAlignment * inRequest.mBytesPerPixel
                                << ", Aligned=" << (inPitchAligned ? "true" : "false") << TraceEndl);
}

} // namespace KR
