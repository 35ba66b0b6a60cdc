/*
 * Wraps host memory in cl_mem buffers, maps and unmaps buffers on the device's default queue, and
 * brackets OpenCL use of an OpenGL object. Non-blocking map and unmap share one path: enqueue with
 * an event, wrap the event, flush, then hand it out. Blocking calls ask the runtime for no event.
 * The scoped class acquires its object on construction and releases it on destruction, so OpenCL
 * work on the object belongs between the two.
 */
#include "opencl/OpenCLBufferManager.h"

#include "opencl/OpenCLDevice.h"
#include "opencl/OpenCLEvent.h"
#include "opencl/OpenCLMemory.h"

#include <Korrin/OpenCL/ScopedMapOpenCLMemory.h>

#include <GL/gl.h>

namespace KR {

cl_command_queue OpenCLDeviceBufferManager::Queue() const
{
    return static_cast<cl_command_queue>(mDevice->mDefaultCommandQueue->GetPlatformHandle());
}

void* OpenCLDeviceBufferManager::RegisterHostMemory(void* inHostMemory, u64 inBytes)
{
    cl_mem_flags flags = CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR;
    // The host memory flag is a member of OpenCLDevice, so any other kind of device gets the plain
    // flags.
    auto const* const device = dynamic_cast<OpenCLDevice const*>(mDevice);
    if (device && device->mForceHostMemory)
        flags |= kCLMemFlag_ForceHostMemoryIntel;
    auto const context = static_cast<cl_context>(mDevice->GetContextHandle());
    cl_int error = CL_SUCCESS;
    cl_mem const buffer = CL().clCreateBuffer(context, flags, inBytes, inHostMemory, &error);
    return error == CL_SUCCESS ? buffer : nullptr;
}

i32 OpenCLDeviceBufferManager::UnregisterHostMemory(void* inBuffer)
{
    return CL().clReleaseMemObject(static_cast<cl_mem>(inBuffer)) == CL_SUCCESS ? kResult_Success : kResult_Failure;
}

void* OpenCLDeviceBufferManager::MapData(void* inBuffer, u64 inBytes, EventPtr* outEvent, bool inBlocking)
{
    cl_command_queue const queue = Queue();
    cl_event event = nullptr;
    cl_int error = CL_SUCCESS;
    void* const mapped = CL().clEnqueueMapBuffer(queue, static_cast<cl_mem>(inBuffer), inBlocking ? CL_TRUE : CL_FALSE,
                                                 CL_MAP_READ | CL_MAP_WRITE, 0, inBytes, 0, nullptr,
                                                 inBlocking ? nullptr : &event, &error);
    if (error != CL_SUCCESS)
        return nullptr;
    if (!inBlocking) {
        // Wrapped even when the caller passes no outEvent, so that the event reference from the
        // runtime has an owner.
        EventPtr wrapped = MakeOpenCLEvent(event);
        // Without the flush the map could stay queued, and a caller polling the event might never
        // see it complete.
        CL().clFlush(queue);
        if (outEvent)
            *outEvent = std::move(wrapped);
    }
    return mapped;
}

i32 OpenCLDeviceBufferManager::UnmapData(void* inBuffer, void* inMapped, EventPtr* outEvent, bool inBlocking)
{
    cl_command_queue const queue = Queue();
    cl_event event = nullptr;
    cl_int const error = CL().clEnqueueUnmapMemObject(queue, static_cast<cl_mem>(inBuffer), inMapped, 0, nullptr,
                                                      inBlocking ? nullptr : &event);
    if (error != CL_SUCCESS)
        return kResult_Failure;
    if (!inBlocking) {
        EventPtr wrapped = MakeOpenCLEvent(event);
        CL().clFlush(queue);
        if (outEvent)
            *outEvent = std::move(wrapped);
    }
    return kResult_Success;
}

ScopedMapOpenCLMemory::ScopedMapOpenCLMemory(cl_command_queue inQueue, cl_mem inObject, bool inOpenGLFinished,
                                             cl_event* outRelease)
    : mQueue(inQueue), mObject(inObject), mRelease(outRelease)
{
    // OpenGL must be done with the object before OpenCL acquires it. A caller that passes true has
    // already seen to that.
    if (!inOpenGLFinished)
        glFinish();
    CL().clEnqueueAcquireGLObjects(mQueue, 1, &mObject, 0, nullptr, nullptr);
}

ScopedMapOpenCLMemory::~ScopedMapOpenCLMemory()
{
    CL().clEnqueueReleaseGLObjects(mQueue, 1, &mObject, 0, nullptr, mRelease);
    // Without a release event the destructor blocks until the queue is done, so OpenGL may use the
    // object afterwards. With one, the caller has to wait on the event.
    if (!mRelease)
        CL().clFinish(mQueue);
}

} // namespace KR
