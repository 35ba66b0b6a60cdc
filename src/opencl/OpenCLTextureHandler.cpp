/*
 * Binds a region of a device buffer to a Texture as an OpenCL image. BindImpl packs its arguments
 * into one request, checks offset and pitch against the device's alignments and, if they pass, has
 * BindOverBuffer make an image that shares the buffer's memory. If that is ruled out or fails, a
 * read bind goes on to BindCopy, which fills an image from the device pool. Either way the image
 * ends up in the texture's mImpl, and whether a pool was stored with it decides how the destructor
 * gives it back.
 */
#include "opencl/OpenCLTextureHandler.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "opencl/OpenCLCommandQueue.h"
#include "opencl/OpenCLTextureHandlerCopy.h"

#include <Korrin/MemoryManager.h>
#include <Korrin/OpenCL/OpenCLImageFormat.h>
#include <Korrin/PixelFormats.h>

#include <boost/make_shared.hpp>

namespace KR {
namespace {

constexpr u32 kDefaultRowPixelAlignment = 256;
// Eight bits are one byte, so a device that does not answer puts no limit on the offset.
constexpr cl_uint kDefaultBaseAddressBits = 8;

// Binds the result to the texture: an image made over the buffer, owned by the texture.
i32 BindOverBuffer(Device& inDevice, Texture& ioTexture, TextureBindRequest const& inRequest, cl_int* outError)
{
    cl_mem buffer = inRequest.mBuffer;
    cl_mem subBuffer = nullptr;
    // An image description has no field for an offset, so a region further into the buffer needs a
    // sub-buffer that starts there.
    if (inRequest.mOffset != 0) {
        // Widened before multiplying: a pitch of 65536 with 32768 rows is 2^31, one more than an
        // int holds.
        cl_buffer_region const region{static_cast<size_t>(inRequest.mOffset),
                                      static_cast<size_t>(i64{inRequest.mPitch} * i64{inRequest.mHeight})};
        subBuffer = CL().clCreateSubBuffer(buffer, CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &region, outError);
        if (*outError != CL_SUCCESS)
            return MapOpenCLResult(*outError);
        buffer = subBuffer;
    }
    cl_image_format const format = GetCLImageFormat(inRequest.mFormat, inRequest.mChannels);
    // Zeroed, because the fields not set below, such as slice pitch, mip levels and samples, have
    // to be 0.
    cl_image_desc description{};
    bool const volume = inRequest.mDepth > 1;
    description.image_type = volume ? CL_MEM_OBJECT_IMAGE3D : CL_MEM_OBJECT_IMAGE2D;
    description.image_width = static_cast<size_t>(inRequest.mWidth);
    description.image_height = static_cast<size_t>(inRequest.mHeight);
    description.image_depth = volume ? static_cast<size_t>(inRequest.mDepth) : 0;
    description.image_row_pitch = static_cast<size_t>(inRequest.mPitch);
    description.buffer = buffer;
    cl_mem const image = CL().clCreateImage(static_cast<cl_context>(inDevice.GetContextHandle()), CL_MEM_READ_WRITE,
                                            &format, &description, nullptr, outError);
    // Done before the error check, so that a failed clCreateImage does not leak the sub-buffer.
    if (subBuffer)
        CL().clReleaseMemObject(subBuffer); // the image holds its own reference
    if (*outError != CL_SUCCESS)
        return kResult_Failure;
    // No pool is passed, which makes the texture release the image itself.
    ioTexture.mImpl = boost::make_shared<OpenCLTextureImpl>(image);
    return kResult_Success;
}

// A read bind that cannot alias the buffer: a pooled image filled from it.
i32 BindCopy(DevicePtr const& inDevice, Texture& ioTexture, TextureBindRequest const& inRequest, i32 inResult)
{
    MemoryManagerPtr const pool = inDevice->mDeviceMemoryManager;
    u64 bytes = 0;
    void* const image =
        !pool ? nullptr
        : inRequest.mDepth > 1
            ? pool->AllocateImage3D(inRequest.mWidth, inRequest.mHeight, inRequest.mDepth, inRequest.mFormat, &bytes)
            : pool->AllocateImage2D(inRequest.mWidth, inRequest.mHeight, inRequest.mFormat, &bytes, 0);
    // With no pool or no free image, the caller gets the result of the earlier attempt, or
    // kResult_OutOfMemory if there was none.
    if (!image)
        return inResult;
    // Owned by the texture before the copy starts, so the reset after a failed copy is enough to
    // return the image to the pool.
    ioTexture.mImpl = boost::make_shared<OpenCLTextureImpl>(static_cast<cl_mem>(image), pool);
    // Volumes are copied by the default queue, flat images by the copy kernel.
    i32 const result = inRequest.mDepth > 1
                           ? inDevice->mDefaultCommandQueue->CopyBufferToTexture(
                                 inRequest.mBuffer, inRequest.mOffset, inRequest.mPitch, inRequest.mFormat, image,
                                 inRequest.mWidth, inRequest.mHeight, inRequest.mDepth)
                           : CopyBufferIntoImage(inDevice, inRequest, static_cast<cl_mem>(image));
    if (result != kResult_Success)
        ioTexture.mImpl.reset();
    return result;
}

} // namespace

OpenCLTextureImpl::~OpenCLTextureImpl()
{
    if (mPool)
        mPool->Release(mImage, EventPtr());
    else
        CL().clReleaseMemObject(mImage);
}

u32 OpenCLTextureHandler::GetRowPixelAlignment(DevicePtr const& inDevice, qelmediatypes::PixelFormat const&)
{
    // Starts at 0, so a failed query ends in the same default as an answer of 0.
    cl_uint pixels = 0;
    CL().clGetDeviceInfo(static_cast<cl_device_id>(inDevice->GetDeviceHandle()), CL_DEVICE_IMAGE_PITCH_ALIGNMENT,
                         sizeof(pixels), &pixels, nullptr);
    // Some runtimes answer 0, which says nothing.
    return pixels != 0 ? pixels : kDefaultRowPixelAlignment;
}

u32 OpenCLTextureHandler::GetBaseAddressAlignment(DevicePtr const& inDevice)
{
    cl_uint bits = kDefaultBaseAddressBits;
    CL().clGetDeviceInfo(static_cast<cl_device_id>(inDevice->GetDeviceHandle()), CL_DEVICE_MEM_BASE_ADDR_ALIGN,
                         sizeof(bits), &bits, nullptr);
    // The device answers in bits: 1024 gives 128 bytes. Anything under 16 gives 1, which keeps the
    // mask in BindImpl valid.
    return bits / 8 > 1 ? bits / 8 : 1;
}

i32 OpenCLTextureHandler::BindImpl(DevicePtr const& inDevice, Texture& ioTexture, void const* inData, int inOffset,
                                   int inPitch, int inWidth, int inHeight, int inDepth,
                                   qelmediatypes::PixelFormat inFormat, int inChannels, AccessMode inMode)
{
    bool const canAlias = inDevice->SupportsTextureAccessMode(kAccessMode_Write);
    // Dropped first, so a bind that fails leaves the texture empty and not on its former image.
    ioTexture.mImpl.reset();
    TextureBindRequest const request{static_cast<cl_mem>(const_cast<void*>(inData)),
                                     inOffset,
                                     inPitch,
                                     inWidth,
                                     inHeight,
                                     inDepth,
                                     inFormat,
                                     inChannels,
                                     BindBytesPerPixel(inFormat, inChannels)};
    TextureHandler& handler = *inDevice->mTextureHandler;
    u64 const rowAlignment = handler.GetRowPixelAlignment(inDevice, inFormat);
    u64 const baseAlignment = handler.GetBaseAddressAlignment(inDevice);
    // With 256 pixels of 4 bytes the pitch must be a multiple of 1024: 8192 passes, 7680 (1920
    // pixels) leaves 512 and does not. The mask works as a multiple test only while the product is
    // a power of two.
    bool const pitchAligned = (static_cast<u64>(inPitch) & (rowAlignment * request.mBytesPerPixel - 1)) == 0;
    bool const attempt = canAlias && !ReadConfigBool("KR.disable_cl_khr_image2d_from_buffer", false) &&
                         (static_cast<u64>(inOffset) & (baseAlignment - 1)) == 0 && pitchAligned;
    if (canAlias && ReadConfigBool("INTEL.KR.USE_HOST_PTR_Diagnostics", false))
        TraceImageFromBufferDiagnostics(*inDevice, request, attempt, rowAlignment, pitchAligned);
    // What a write bind returns when no attempt was made.
    i32 result = kResult_OutOfMemory;
    cl_int error = CL_SUCCESS;
    if (attempt) {
        result = BindOverBuffer(*inDevice, ioTexture, request, &error);
        if (result == kResult_Success)
            return result;
    }
    // Writes into a copy would never reach the caller's buffer, so only reads may go on.
    if (inMode != kAccessMode_Read)
        return result;
    // Also traced when the attempt was ruled out beforehand; clResult is then still 0, whereas a
    // failed attempt shows its OpenCL error.
    if (canAlias)
        KR_TRACE("Korrin", 6,
                 "Image-from-buffer attempt FAILED for " << request.mBytesPerPixel << " Bpp buffer " << inData
                                                         << " !  (clResult = " << error << ")" << TraceEndl);
    return BindCopy(inDevice, ioTexture, request, result);
}

} // namespace KR
