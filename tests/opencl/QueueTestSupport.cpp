/*
 * Builds the device, memory pools, kernels, buffers and images that the tests run on, all in the
 * one context that GetOpenCLRuntime provides. MakeQueueTestDevice gives each device its own
 * command queue, while buffer and image transfers go through the runtime's queue. Nothing orders
 * the two queues against each other, so a test waits for or finishes the device's work before it
 * reads results back. Failures are reported with EXPECT, which marks the running test as failed
 * but lets the helper carry on.
 */
#include "opencl/QueueTestSupport.h"

#include "core/memory/TemplateMemoryManager.h"
#include "opencl/OpenCLBufferManager.h"
#include "opencl/OpenCLMemory.h"
#include "opencl/OpenCLTextureHandler.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

// Each item stores base in its own slot of scratch and reads it back after the barrier, so the
// results are right only if local memory was bound with at least one int per item of the group.
// Item (0, 0) alone writes the four header ints.
char const kProbeSource[] = R"(
__kernel void Probe(__global int* out, int base, __local int* scratch)
{
    size_t x = get_global_id(0), y = get_global_id(1), w = get_global_size(0);
    scratch[get_local_id(1) * get_local_size(0) + get_local_id(0)] = base;
    barrier(CLK_LOCAL_MEM_FENCE);
    out[4 + y * w + x] = scratch[get_local_id(1) * get_local_size(0) + get_local_id(0)] + (int)(y * w + x);
    if (x == 0 && y == 0) {
        out[0] = (int)w; out[1] = (int)get_global_size(1);
        out[2] = (int)get_local_size(0); out[3] = (int)get_local_size(1);
    }
}
)";

// The store to volatile out[1] in every round keeps the compiler from replacing the loop with a
// closed formula, which would make the kernel fast. The buffer therefore needs two uints, though
// only out[0] is the result.
char const kSpinSource[] = R"(
__kernel void Spin(__global volatile uint* out, uint rounds)
{
    uint sum = 0;
    for (uint i = 0; i < rounds; ++i) { sum += i; out[1] = sum; }
    out[0] = sum;
}
)";

cl_command_queue RuntimeQueue()
{
    return static_cast<cl_command_queue>(GetOpenCLRuntime().mQueue->GetPlatformHandle());
}

} // namespace

QueueTestDevice::QueueTestDevice() : FakeDevice(0, 0, kDeviceFramework_OpenCL) { mName = "Queue Test Device"; }

boost::shared_ptr<QueueTestDevice> MakeQueueTestDevice(u64 inDeviceSoftLimit)
{
    OpenCLRuntime const& runtime = GetOpenCLRuntime();
    EXPECT_NE(runtime.mContext, nullptr) << "no OpenCL CPU device";
    auto device = boost::make_shared<QueueTestDevice>();
    // The queue comes before the pools because the device pool is handed it below.
    device->mDefaultCommandQueue = OpenCLCommandQueue::Create(runtime.mDevice, runtime.mContext, false);
    // The device owns its pools, so they get only a weak pointer back; a shared one would form a
    // cycle and neither would ever be freed.
    auto pool = boost::make_shared<TemplateMemoryManager<OpenCLDeviceMemoryPoolManager>>(
        "device", inDeviceSoftLimit, u64{4} << 30, boost::weak_ptr<Device>(device));
    pool->SetCommandQueue(device->mDefaultCommandQueue);
    pool->SetContext(runtime.mContext);
    auto host = boost::make_shared<TemplateMemoryManager<OpenCLHostMemoryPoolManager>>(
        "host", u64{1} << 30, u64{4} << 30, boost::weak_ptr<Device>(device));
    host->SetContext(runtime.mContext);
    device->mDeviceMemoryManager = pool;
    device->mHostMemoryManager = host;
    device->mBufferManager = boost::make_shared<OpenCLDeviceBufferManager>(device.get());
    device->mTextureHandler = boost::make_shared<OpenCLTextureHandler>();
    device->ReleaseExclusiveAccess();
    device->ReleaseReservation(true);
    return device;
}

SourceKernel::SourceKernel(char const* inSource, char const* inName)
{
    OpenCLRuntime const& runtime = GetOpenCLRuntime();
    cl_int error = CL_SUCCESS;
    cl_program program = CL().clCreateProgramWithSource(runtime.mContext, 1, &inSource, nullptr, &error);
    EXPECT_EQ(CL().clBuildProgram(program, 1, &runtime.mDevice, "", nullptr, nullptr), CL_SUCCESS);
    mObject.mName = inName;
    mObject.mKernel = CL().clCreateKernel(program, inName, &error);
    EXPECT_EQ(error, CL_SUCCESS);
    CL().clReleaseProgram(program); // the kernel keeps it
}

SourceKernel::~SourceKernel()
{
    // The handle is null if the kernel could not be created, and then there is nothing to release.
    if (mObject.mKernel)
        CL().clReleaseKernel(static_cast<cl_kernel>(mObject.mKernel));
}

SourceKernel& ProbeKernel()
{
    // Built on the first call and kept until the program ends, so tests share one kernel object
    // and set its arguments anew before launching.
    static SourceKernel sKernel(kProbeSource, "Probe");
    return sKernel;
}

SourceKernel& SpinKernel()
{
    static SourceKernel sKernel(kSpinSource, "Spin");
    return sKernel;
}

Buffer::Buffer(std::size_t inBytes, cl_mem_flags inFlags) : mBytes(inBytes)
{
    cl_int error = CL_SUCCESS;
    mMem = CL().clCreateBuffer(GetOpenCLRuntime().mContext, inFlags, inBytes, nullptr, &error);
    EXPECT_EQ(error, CL_SUCCESS);
}

Buffer::~Buffer()
{
    if (mMem)
        CL().clReleaseMemObject(mMem);
}

// The write blocks, so the vector may go as soon as this returns. It starts at byte 0 and must not
// be longer than the buffer.
void Buffer::Write(std::vector<std::uint8_t> const& inBytes)
{
    EXPECT_EQ(CL().clEnqueueWriteBuffer(RuntimeQueue(), mMem, CL_TRUE, 0, inBytes.size(), inBytes.data(), 0, nullptr,
                                        nullptr),
              CL_SUCCESS);
}

std::vector<std::uint8_t> Buffer::Read()
{
    std::vector<std::uint8_t> bytes(mBytes);
    EXPECT_EQ(CL().clEnqueueReadBuffer(RuntimeQueue(), mMem, CL_TRUE, 0, mBytes, bytes.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    return bytes;
}

std::vector<std::uint8_t> ReadImage(cl_mem inImage, int inWidth, int inHeight, int inDepth)
{
    size_t element = 0;
    // The element size comes from the image, not from the pixel format, because an image may have
    // more channels than the pixels copied into it.
    CL().clGetImageInfo(inImage, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
    std::vector<std::uint8_t> texels(element * inWidth * inHeight * inDepth);
    size_t const origin[3] = {0, 0, 0};
    size_t const region[3] = {size_t(inWidth), size_t(inHeight), size_t(inDepth)};
    // Zero row and slice pitches mean tightly packed output: texel (x, y, z) starts at ((z *
    // height + y) * width + x) * element. A 5 x 3 x 2 image of 16-byte elements gives 480 bytes.
    EXPECT_EQ(CL().clEnqueueReadImage(RuntimeQueue(), inImage, CL_TRUE, origin, region, 0, 0, texels.data(), 0, nullptr,
                                      nullptr),
              CL_SUCCESS);
    return texels;
}

cl_mem CreateImage(cl_image_format inFormat, int inWidth, int inHeight, int inDepth)
{
    // Zeroing the description leaves both pitches at 0, as OpenCL requires when no host pointer is
    // given. The caller releases the returned image.
    cl_image_desc description{};
    description.image_type = inDepth > 1 ? CL_MEM_OBJECT_IMAGE3D : CL_MEM_OBJECT_IMAGE2D;
    description.image_width = size_t(inWidth);
    description.image_height = size_t(inHeight);
    description.image_depth = inDepth > 1 ? size_t(inDepth) : 0;
    cl_int error = CL_SUCCESS;
    cl_mem const image =
        CL().clCreateImage(GetOpenCLRuntime().mContext, CL_MEM_READ_WRITE, &inFormat, &description, nullptr, &error);
    EXPECT_EQ(error, CL_SUCCESS);
    return image;
}

} // namespace KR::Testing
