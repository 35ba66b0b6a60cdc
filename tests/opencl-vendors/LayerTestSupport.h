#pragma once
// What the tests of the vendor layer and of the SSG frame cache share: owners of OpenCL objects, the
// layer's platforms, and a context with a queue on the first of them.

#include "opencl-vendors/DeviceVendorSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace KR::Testing {

template <class Handle>
struct Releaser;
template <>
struct Releaser<cl_context> {
    void operator()(cl_context inContext) const { CL().clReleaseContext(inContext); }
};
template <>
struct Releaser<cl_command_queue> {
    void operator()(cl_command_queue inQueue) const { CL().clReleaseCommandQueue(inQueue); }
};
template <>
struct Releaser<cl_mem> {
    void operator()(cl_mem inMemory) const { CL().clReleaseMemObject(inMemory); }
};
template <>
struct Releaser<cl_program> {
    void operator()(cl_program inProgram) const { CL().clReleaseProgram(inProgram); }
};
template <>
struct Releaser<cl_kernel> {
    void operator()(cl_kernel inKernel) const { CL().clReleaseKernel(inKernel); }
};

template <class Handle>
using Owned = std::unique_ptr<std::remove_pointer_t<Handle>, Releaser<Handle>>;

struct LayerHandles {
    cl_platform_id mPlatform = nullptr;
    cl_device_id mDevice = nullptr;
};

// Every platform of the layer as its configuration is now (read anew), with its first GPU device.
inline std::vector<LayerHandles> ReadLayerHandles()
{
    cl_uint count = 0;
    CL().clGetPlatformIDs(0, nullptr, &count);
    std::vector<cl_platform_id> platforms(count);
    if (count)
        CL().clGetPlatformIDs(count, platforms.data(), nullptr);
    std::vector<LayerHandles> handles;
    for (cl_platform_id const platform : platforms) {
        cl_device_id device = nullptr;
        CL().clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr);
        handles.push_back({platform, device});
    }
    return handles;
}

// A context and an in-order queue on the device of the layer's first platform.
struct LayerContext {
    LayerContext()
    {
        std::vector<LayerHandles> const handles = ReadLayerHandles();
        EXPECT_FALSE(handles.empty()) << "the layer presents no platform";
        if (handles.empty())
            return;
        mHandles = handles.front();
        cl_int error = CL_SUCCESS;
        mContext.reset(CL().clCreateContext(nullptr, 1, &mHandles.mDevice, nullptr, nullptr, &error));
        EXPECT_EQ(error, CL_SUCCESS);
        mQueue.reset(CL().clCreateCommandQueue(mContext.get(), mHandles.mDevice, 0, &error));
        EXPECT_EQ(error, CL_SUCCESS);
    }

    Owned<cl_mem> Buffer(std::size_t inBytes, cl_mem_flags inFlags = CL_MEM_READ_WRITE) const
    {
        cl_int error = CL_SUCCESS;
        Owned<cl_mem> buffer(CL().clCreateBuffer(mContext.get(), inFlags, inBytes, nullptr, &error));
        EXPECT_EQ(error, CL_SUCCESS);
        return buffer;
    }

    template <class Value>
    void Write(cl_mem inBuffer, std::vector<Value> const& inData, std::size_t inOffset = 0) const
    {
        EXPECT_EQ(CL().clEnqueueWriteBuffer(mQueue.get(), inBuffer, CL_TRUE, inOffset, inData.size() * sizeof(Value),
                                            inData.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
    }

    // Read through this context's queue, after the work queued on it before.
    template <class Value>
    std::vector<Value> Read(cl_mem inBuffer, std::size_t inCount, std::size_t inOffset = 0) const
    {
        std::vector<Value> data(inCount);
        EXPECT_EQ(CL().clEnqueueReadBuffer(mQueue.get(), inBuffer, CL_TRUE, inOffset, inCount * sizeof(Value),
                                           data.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        return data;
    }

    LayerHandles mHandles;
    Owned<cl_context> mContext;
    Owned<cl_command_queue> mQueue;
};

} // namespace KR::Testing
