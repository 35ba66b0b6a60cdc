/*
 * Creates, frees and orders the reuse of the OpenCL memory objects behind the pooled device and
 * host blocks. A context has to be set before blocks are allocated. Device keys become buffers or
 * images, host keys become buffers, and both allocation paths finish in Created. Before a block is
 * reused, WaitBeforeReuse makes the new use follow the block's release event, on the queue for
 * device blocks where one is set and on the calling thread for host blocks.
 */
#include "opencl/OpenCLMemory.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>

#include <vector>

namespace KR {
namespace {

// A null mData is how failure shows; *outBytes is then left unwritten. The release event is
// cleared in either case, so a new block does not inherit a wait from an earlier use of the
// structure.
PooledBlock& Created(PooledBlock& outBlock, cl_mem inMem, cl_int inError, u64 inBytes, u64* outBytes)
{
    outBlock.mData = inError == CL_SUCCESS ? inMem : nullptr;
    outBlock.mReleaseEvent.reset();
    if (outBlock.mData)
        *outBytes = inBytes;
    return outBlock;
}

} // namespace

void OpenCLDeviceMemoryPoolManager::SetContext(cl_context inContext)
{
    mContext = inContext;
    // Supported formats belong to a context, so the cached set has to go with the old one; the
    // next two-channel request asks again.
    mImageFormats.clear();
    mImageFormatsKnown = false;
}

cl_image_format OpenCLDeviceMemoryPoolManager::PooledImageFormat(cl_image_format inWanted)
{
    if (inWanted.image_channel_order != CL_RG)
        return inWanted;
    if (!mImageFormatsKnown) {
        cl_uint count = 0;
        CL().clGetSupportedImageFormats(mContext, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count);
        std::vector<cl_image_format> formats(count);
        if (count != 0 && CL().clGetSupportedImageFormats(mContext, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count,
                                                          formats.data(), nullptr) == CL_SUCCESS)
            for (cl_image_format const& format : formats)
                mImageFormats.emplace(format.image_channel_order, format.image_channel_data_type);
        // Set even if the query failed or listed nothing, so it is not repeated for this context.
        // The set then stays empty and two-channel requests become four-channel images.
        mImageFormatsKnown = true;
    }
    // Without two-channel images the pooled image is the four-channel one; buffers stay two-channel.
    if (mImageFormats.count({CL_RG, inWanted.image_channel_data_type}) == 0)
        inWanted.image_channel_order = CL_RGBA;
    return inWanted;
}

PooledBlock& OpenCLDeviceMemoryPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey,
                                                          u64* outBytes)
{
    u64 const bytes = inKey.GetByteSize();
    cl_int error = CL_SUCCESS;
    cl_mem created = nullptr;
    if (inKey.IsLinear()) {
        cl_mem_flags const flags = CL_MEM_READ_WRITE | (mSharingInfo.mFound ? kCLMemFlag_IntelWGLSharing : 0);
        created = CL().clCreateBuffer(mContext, flags, bytes, nullptr, &error);
    } else {
        // With 0 channels a two-plane format asks for CL_RG, the one order that PooledImageFormat
        // may replace.
        cl_image_format const format = PooledImageFormat(GetCLImageFormat(inKey.mPixelFormat, 0));
        // Depths 0 and 1 both mean a flat image; from 2 on the key makes a volume. The pitches are
        // 0 because no host data is passed.
        if (inKey.mDepth < 2)
            created = CL().clCreateImage2D(mContext, CL_MEM_READ_WRITE, &format, inKey.mWidth, inKey.mHeight, 0,
                                           nullptr, &error);
        else
            created = CL().clCreateImage3D(mContext, CL_MEM_READ_WRITE, &format, inKey.mWidth, inKey.mHeight,
                                           inKey.mDepth, 0, 0, nullptr, &error);
    }
    return Created(outBlock, created, error, bytes, outBytes);
}

void OpenCLDeviceMemoryPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const&)
{
    // Gives up the pool's reference without looking at the release event: OpenCL itself keeps the
    // object until queued commands that use it have finished.
    CL().clReleaseMemObject(static_cast<cl_mem>(inBlock.mData));
}

void OpenCLDeviceMemoryPoolManager::WaitBeforeReuse(PooledBlock const& inBlock)
{
    // A block without a release event has no earlier use to wait for.
    if (!inBlock.mReleaseEvent)
        return;
    // Before the device links its queue there is nothing to order the reuse on but the calling thread.
    if (mQueue)
        mQueue->WaitForEvent(inBlock.mReleaseEvent);
    else
        inBlock.mReleaseEvent->Wait();
}

PooledBlock& OpenCLHostMemoryPoolManager::AllocateBlock(PooledBlock& outBlock, AllocationKey const& inKey,
                                                        u64* outBytes)
{
    u64 const bytes = inKey.GetByteSize();
    cl_int error = CL_SUCCESS;
    // The host-pointer flag asks the runtime to allocate memory the host can reach, and no pointer
    // is passed in, so the buffer's storage is the runtime's to manage.
    cl_mem const created =
        CL().clCreateBuffer(mContext, CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, bytes, nullptr, &error);
    return Created(outBlock, created, error, bytes, outBytes);
}

void OpenCLHostMemoryPoolManager::FreeBlock(PooledBlock const& inBlock, AllocationKey const&)
{
    CL().clReleaseMemObject(static_cast<cl_mem>(inBlock.mData));
}

void OpenCLHostMemoryPoolManager::WaitBeforeReuse(PooledBlock const& inBlock)
{
    if (inBlock.mReleaseEvent)
        inBlock.mReleaseEvent->Wait();
}

} // namespace KR
