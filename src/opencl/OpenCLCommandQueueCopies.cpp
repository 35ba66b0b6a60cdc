#include "opencl/OpenCLCommandQueue.h"

#include "core/config/Trace.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>

namespace KR {
namespace {

u64 MemSize(cl_mem inBuffer, cl_int* outError)
{
    size_t bytes = 0;
    *outError = CL().clGetMemObjectInfo(inBuffer, CL_MEM_SIZE, sizeof(bytes), &bytes, nullptr);
    return bytes;
}

cl_int SizeTest(cl_mem inSource, cl_mem inDestination, u64 inBytes)
{
    cl_int error = CL_SUCCESS;
    u64 const sourceBytes = MemSize(inSource, &error);
    if (error != CL_SUCCESS)
        return error;
    u64 const destinationBytes = MemSize(inDestination, &error);
    if (error != CL_SUCCESS)
        return error;
    return inBytes > sourceBytes || inBytes > destinationBytes ? CL_INVALID_VALUE : CL_SUCCESS;
}

cl_mem ToMem(void const* inHandle) { return static_cast<cl_mem>(const_cast<void*>(inHandle)); }

// How the source buffer lays out the image's pixels. A pooled image may be four-channel where the format
// is two-channel (devices without two-channel images); the buffer then holds half an element per pixel.
struct CopyLayout {
    size_t mElementBytes = 0; // one pixel of the image
    size_t mPixelBytes = 0;   // one pixel of the buffer
    size_t mRowPitch = 0;
};

cl_int GetCopyLayout(cl_mem inImage, qelmediatypes::PixelFormat inFormat, int inPitch, int inWidth,
                     CopyLayout* outLayout)
{
    cl_image_format imageFormat{};
    cl_int result =
        CL().clGetImageInfo(inImage, CL_IMAGE_ELEMENT_SIZE, sizeof(size_t), &outLayout->mElementBytes, nullptr);
    if (result == CL_SUCCESS)
        result = CL().clGetImageInfo(inImage, CL_IMAGE_FORMAT, sizeof(imageFormat), &imageFormat, nullptr);
    if (result != CL_SUCCESS)
        return result;
    bool const widened =
        imageFormat.image_channel_order == CL_RGBA && GetCLImageFormat(inFormat, 0).image_channel_order == CL_RG;
    outLayout->mPixelBytes = widened ? outLayout->mElementBytes / 2 : outLayout->mElementBytes;
    outLayout->mRowPitch = inPitch > 0 ? static_cast<size_t>(inPitch) : outLayout->mPixelBytes * inWidth;
    return CL_SUCCESS;
}

cl_int CopyIntoStaging(cl_command_queue inQueue, cl_mem inBuffer, size_t inOffset, CopyLayout const& inLayout,
                       cl_mem inStaging, size_t const inRegion[3])
{
    size_t const width = inRegion[0];
    size_t const height = inRegion[1];
    size_t const zero[3] = {0, 0, 0};
    if (inLayout.mPixelBytes == inLayout.mElementBytes) {
        size_t const source[3] = {inOffset, 0, 0};
        size_t const bytes[3] = {width * inLayout.mElementBytes, height, inRegion[2]};
        return CL().clEnqueueCopyBufferRect(inQueue, inBuffer, inStaging, source, zero, bytes, inLayout.mRowPitch,
                                            inLayout.mRowPitch * height, bytes[0], bytes[0] * height, 0, nullptr,
                                            nullptr);
    }
    if (inLayout.mRowPitch % inLayout.mPixelBytes != 0)
        return CL_INVALID_VALUE;
    // Each pixel is a "row" of the rectangle and each image row a "slice", so one copy per image slice
    // spreads the buffer's pixels over the wider elements.
    size_t const pixels[3] = {inLayout.mPixelBytes, width, height};
    cl_int result = CL_SUCCESS;
    for (size_t slice = 0; slice < inRegion[2] && result == CL_SUCCESS; ++slice) {
        size_t const source[3] = {inOffset + slice * inLayout.mRowPitch * height, 0, 0};
        size_t const destination[3] = {slice * width * height * inLayout.mElementBytes, 0, 0};
        result = CL().clEnqueueCopyBufferRect(inQueue, inBuffer, inStaging, source, destination, pixels,
                                              inLayout.mPixelBytes, inLayout.mRowPitch, inLayout.mElementBytes,
                                              width * inLayout.mElementBytes, 0, nullptr, nullptr);
    }
    return result;
}

// Rows that are not tightly packed go through a packed staging buffer, which the runtime keeps until the
// copies that use it have run.
cl_int CopyStaged(cl_command_queue inQueue, cl_mem inBuffer, size_t inOffset, CopyLayout const& inLayout,
                  cl_mem inImage, size_t const inRegion[3])
{
    cl_context context = nullptr;
    cl_int result = CL().clGetCommandQueueInfo(inQueue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
    if (result != CL_SUCCESS)
        return result;
    size_t const bytes = inRegion[0] * inRegion[1] * inRegion[2] * inLayout.mElementBytes;
    cl_mem const staging = CL().clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &result);
    if (result != CL_SUCCESS)
        return result;
    size_t const origin[3] = {0, 0, 0};
    result = CopyIntoStaging(inQueue, inBuffer, inOffset, inLayout, staging, inRegion);
    if (result == CL_SUCCESS)
        result = CL().clEnqueueCopyBufferToImage(inQueue, staging, inImage, 0, origin, inRegion, 0, nullptr, nullptr);
    CL().clReleaseMemObject(staging);
    return result;
}

} // namespace

i32 OpenCLCommandQueue::CopyHostToDevice(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                         bool)
{
    cl_mem const source = ToMem(inSource);
    cl_mem const destination = static_cast<cl_mem>(outDestination);
    cl_event event = nullptr;
    cl_int result = SizeTest(source, destination, inBytes);
    if (result == CL_SUCCESS)
        result = CL().clEnqueueCopyBuffer(mWorking, source, destination, 0, 0, inBytes, 0, nullptr,
                                          outEvent ? &event : nullptr);
    if (result != CL_SUCCESS) {
        KR_TRACE("OpenCLCommandQueue", 6,
                 "CopyHostToDevice - clEnqueueCopyBuffer failed with result = " << result << TraceEndl);
        return MapOpenCLResult(result);
    }
    if (outEvent)
        *outEvent = TakeEvent(event, mWorking);
    return kResult_Success;
}

i32 OpenCLCommandQueue::CopyDeviceToHost(void const* inSource, void* outDestination, u64 inBytes, EventPtr* outEvent,
                                         bool inKeepInOrder)
{
    cl_mem const source = ToMem(inSource);
    cl_mem const destination = static_cast<cl_mem>(outDestination);
    cl_event marker = nullptr;
    // The download queue runs beside the working queue, after everything enqueued there so far.
    bool const download = !inKeepInOrder && outEvent && CL().clEnqueueMarker(mWorking, &marker) == CL_SUCCESS;
    cl_command_queue const queue = download ? mDownload : mWorking;
    cl_event event = nullptr;
    cl_int const result = CL().clEnqueueCopyBuffer(queue, source, destination, 0, 0, inBytes, download ? 1 : 0,
                                                   download ? &marker : nullptr, outEvent ? &event : nullptr);
    if (download) {
        CL().clReleaseEvent(marker);
        CL().clFlush(mWorking);
    }
    if (result != CL_SUCCESS) {
        KR_TRACE("OpenCLCommandQueue", 6,
                 "CopyDeviceToHost - clEnqueueCopyBuffer failed with result = " << result << TraceEndl);
        return MapOpenCLResult(result);
    }
    if (outEvent)
        *outEvent = TakeEvent(event, queue);
    return kResult_Success;
}

i32 OpenCLCommandQueue::CopyBufferToTexture(void const* inBuffer, int inOffset, int inPitch,
                                            qelmediatypes::PixelFormat inFormat, void* outTexture, int inWidth,
                                            int inHeight, int inDepth)
{
    if (inWidth <= 0 || inHeight <= 0)
        return kResult_Success;
    if (inOffset < 0 || inPitch < 0)
        return kResult_Failure;
    cl_mem const buffer = ToMem(inBuffer);
    auto const image = static_cast<cl_mem>(outTexture);
    CopyLayout layout;
    cl_int result = GetCopyLayout(image, inFormat, inPitch, inWidth, &layout);
    if (result != CL_SUCCESS)
        return MapOpenCLResult(result);
    size_t const origin[3] = {0, 0, 0};
    size_t const region[3] = {static_cast<size_t>(inWidth), static_cast<size_t>(inHeight),
                              static_cast<size_t>(inDepth > 1 ? inDepth : 1)};
    bool const packed = layout.mPixelBytes == layout.mElementBytes && layout.mRowPitch == layout.mPixelBytes * inWidth;
    if (packed)
        result = CL().clEnqueueCopyBufferToImage(mWorking, buffer, image, static_cast<size_t>(inOffset), origin, region,
                                                 0, nullptr, nullptr);
    else
        result = CopyStaged(mWorking, buffer, static_cast<size_t>(inOffset), layout, image, region);
    return MapOpenCLResult(result);
}

} // namespace KR
