#pragma once
// The OpenCL entry points, bound by name from the runtime library "OpenCL.dll" on first use, so that the
// library also loads on a machine without OpenCL. Every call of the backend goes through this table.

#define CL_TARGET_OPENCL_VERSION 200
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>
#include <CL/cl_gl.h>

namespace KR {

// Entry points of OpenCL 1.1 to 2.0; a runtime that lacks one of them leaves it null.
// clang-format off
#define KR_OPENCL_ENTRY_POINTS(X) \
    X(clGetPlatformIDs) \
    X(clGetPlatformInfo) \
    X(clGetDeviceIDs) \
    X(clGetDeviceInfo) \
    X(clCreateContext) \
    X(clRetainContext) \
    X(clReleaseContext) \
    X(clGetContextInfo) \
    X(clCreateCommandQueue) \
    X(clCreateCommandQueueWithProperties) \
    X(clReleaseCommandQueue) \
    X(clFlush) \
    X(clFinish) \
    X(clEnqueueMarker) \
    X(clEnqueueMarkerWithWaitList) \
    X(clEnqueueBarrierWithWaitList) \
    X(clEnqueueBarrier) \
    X(clEnqueueWaitForEvents) \
    X(clCreateBuffer) \
    X(clCreateImage) \
    X(clCreateImage2D) \
    X(clRetainMemObject) \
    X(clReleaseMemObject) \
    X(clGetMemObjectInfo) \
    X(clSetMemObjectDestructorCallback) \
    X(clGetImageInfo) \
    X(clGetSupportedImageFormats) \
    X(clCreateSampler) \
    X(clReleaseSampler) \
    X(clEnqueueReadBuffer) \
    X(clEnqueueWriteBuffer) \
    X(clEnqueueCopyBuffer) \
    X(clEnqueueCopyBufferRect) \
    X(clEnqueueReadBufferRect) \
    X(clEnqueueCopyBufferToImage) \
    X(clEnqueueCopyImageToBuffer) \
    X(clEnqueueCopyImage) \
    X(clEnqueueReadImage) \
    X(clEnqueueWriteImage) \
    X(clEnqueueFillBuffer) \
    X(clEnqueueMapBuffer) \
    X(clEnqueueUnmapMemObject) \
    X(clCreateProgramWithSource) \
    X(clCreateProgramWithBinary) \
    X(clBuildProgram) \
    X(clGetProgramInfo) \
    X(clGetProgramBuildInfo) \
    X(clRetainProgram) \
    X(clReleaseProgram) \
    X(clCreateKernel) \
    X(clCreateKernelsInProgram) \
    X(clRetainKernel) \
    X(clReleaseKernel) \
    X(clSetKernelArg) \
    X(clGetKernelInfo) \
    X(clGetKernelWorkGroupInfo) \
    X(clEnqueueNDRangeKernel) \
    X(clGetEventInfo) \
    X(clGetEventProfilingInfo) \
    X(clWaitForEvents) \
    X(clRetainEvent) \
    X(clReleaseEvent) \
    X(clSetEventCallback) \
    X(clCreateUserEvent) \
    X(clSetUserEventStatus) \
    X(clUnloadCompiler) \
    X(clUnloadPlatformCompiler) \
    X(clGetExtensionFunctionAddress) \
    X(clGetExtensionFunctionAddressForPlatform) \
    X(clCreateSubBuffer) \
    X(clCreateImage3D) \
    X(clEnqueueAcquireGLObjects) \
    X(clEnqueueReleaseGLObjects) \
    X(clGetCommandQueueInfo)
// clang-format on

struct OpenCLApi {
#define KR_OPENCL_DECLARE_ENTRY(inName) decltype(&::inName) inName = nullptr;
    KR_OPENCL_ENTRY_POINTS(KR_OPENCL_DECLARE_ENTRY)
#undef KR_OPENCL_DECLARE_ENTRY
};

// Whether the runtime library can be loaded at all; loads and frees it at once.
bool ProbeOpenCLRuntime();
// The table, bound on the first call and kept for the process; entries are null when the runtime is
// missing or lacks them.
OpenCLApi const& CL();

} // namespace KR
