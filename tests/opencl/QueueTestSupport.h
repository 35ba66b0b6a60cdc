#pragma once
// What the queue, memory and texture tests share: a test device over the runtime's CPU device and context
// with the OpenCL queue, pools, buffer manager and texture handler; small kernels built from source; and
// buffer helpers.

#include "opencl/ModuleTestSupport.h"
#include "opencl/OpenCLCommandQueue.h"

#include <Korrin/CommandQueue.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace KR::Testing {

// A fake device whose handles are the runtime's and whose resources are the OpenCL backend's own. Flags
// that the queue reads at creation must be set before it is made.
class QueueTestDevice : public FakeDevice {
public:
    QueueTestDevice();
    void* GetDeviceHandle() override { return GetOpenCLRuntime().mDevice; }
    void* GetContextHandle() override { return GetOpenCLRuntime().mContext; }
    bool SupportsTextureAccessMode(AccessMode inMode) override
    {
        return inMode == kAccessMode_Read || mImagesOverBuffers;
    }

    OpenCLCommandQueue& Queue() { return static_cast<OpenCLCommandQueue&>(*mDefaultCommandQueue); }
    cl_command_queue Working() { return static_cast<cl_command_queue>(Queue().GetPlatformHandle()); }

    bool mImagesOverBuffers = false;
};

// The device with its resources made; no locks held. The device pool's soft limit is inDeviceSoftLimit.
boost::shared_ptr<QueueTestDevice> MakeQueueTestDevice(u64 inDeviceSoftLimit = u64{1} << 30);

// A kernel object over a kernel built from inSource; owns the cl_kernel.
class SourceKernel {
public:
    SourceKernel(char const* inSource, char const* inName);
    ~SourceKernel();
    SourceKernel(SourceKernel const&) = delete;
    SourceKernel& operator=(SourceKernel const&) = delete;

    KernelObject mObject;
};

// "Probe(out, base, scratch)": out[4 + y * W + x] = base + y * W + x over the global range W x H, through
// local memory; out[0..3] = global size x, y and local size x, y.
SourceKernel& ProbeKernel();
// "Spin(out, rounds)": out[0] = the sum of 0 .. rounds - 1 modulo 2^32 (unsigned), slowly, on one work item.
SourceKernel& SpinKernel();

// Buffers of the runtime's context, owned by the test.
class Buffer {
public:
    explicit Buffer(std::size_t inBytes, cl_mem_flags inFlags = CL_MEM_READ_WRITE);
    ~Buffer();
    Buffer(Buffer const&) = delete;
    Buffer& operator=(Buffer const&) = delete;

    void Write(std::vector<std::uint8_t> const& inBytes);
    std::vector<std::uint8_t> Read();
    template <class T>
    std::vector<T> ReadAs()
    {
        std::vector<std::uint8_t> const bytes = Read();
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    cl_mem mMem;
    std::size_t mBytes;
};

// Texels of a 2-D or 3-D image, read on the runtime's own queue.
std::vector<std::uint8_t> ReadImage(cl_mem inImage, int inWidth, int inHeight, int inDepth);
cl_mem CreateImage(cl_image_format inFormat, int inWidth, int inHeight, int inDepth);

} // namespace KR::Testing
