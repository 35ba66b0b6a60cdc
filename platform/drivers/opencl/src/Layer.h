#pragma once
// The layer's own parts: the installed runtime behind it, its configuration, the platform and device
// handles it makes, and the helpers of its entry points.

#define CL_TARGET_OPENCL_VERSION 200
#define CL_USE_DEPRECATED_OPENCL_1_0_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
// Every entry point that the layer defines is exported under its OpenCL name.
#pragma GCC visibility push(default)
#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <CL/cl_gl.h>
#include <KorrinOpenCLLayer.h>
#pragma GCC visibility pop

// Direct3D 11 sharing, whose header needs the Direct3D headers.
#define CL_INVALID_D3D11_DEVICE_KHR -1006
#define CL_D3D11_DEVICE_KHR 0x4019
#define CL_D3D11_DXGI_ADAPTER_KHR 0x401A
#define CL_PREFERRED_DEVICES_FOR_D3D11_KHR 0x401B
#define CL_ALL_DEVICES_FOR_D3D11_KHR 0x401C
#define CL_CONTEXT_D3D11_DEVICE_KHR 0x401D

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// The OpenCL 2.0 entry points, all of which the layer exports; the first ones have parameters the layer
// translates or checks, the others go to the runtime as they are (Forwarded.cpp).
// clang-format off
#define KRL_OWN_ENTRY_POINTS(X) \
    X(clGetPlatformIDs) \
    X(clGetPlatformInfo) \
    X(clGetDeviceIDs) \
    X(clGetDeviceInfo) \
    X(clCreateSubDevices) \
    X(clRetainDevice) \
    X(clReleaseDevice) \
    X(clCreateContext) \
    X(clCreateContextFromType) \
    X(clGetContextInfo) \
    X(clCreateCommandQueue) \
    X(clCreateCommandQueueWithProperties) \
    X(clGetCommandQueueInfo) \
    X(clCreateBuffer) \
    X(clCreateImage) \
    X(clCreateProgramWithBinary) \
    X(clCreateProgramWithBuiltInKernels) \
    X(clBuildProgram) \
    X(clCompileProgram) \
    X(clLinkProgram) \
    X(clGetProgramInfo) \
    X(clGetProgramBuildInfo) \
    X(clUnloadPlatformCompiler) \
    X(clGetKernelWorkGroupInfo) \
    X(clCreateKernel) \
    X(clCreateKernelsInProgram) \
    X(clSetKernelArg) \
    X(clReleaseKernel) \
    X(clEnqueueNDRangeKernel) \
    X(clEnqueueTask) \
    X(clEnqueueReadImage) \
    X(clEnqueueWriteImage) \
    X(clEnqueueFillImage) \
    X(clEnqueueCopyImage) \
    X(clEnqueueCopyImageToBuffer) \
    X(clEnqueueCopyBufferToImage) \
    X(clEnqueueMapImage) \
    X(clGetExtensionFunctionAddress) \
    X(clGetExtensionFunctionAddressForPlatform)
// clang-format on

// clang-format off
#define KRL_FORWARDED_ENTRY_POINTS(X) \
    X(clRetainContext, 1) \
    X(clReleaseContext, 1) \
    X(clRetainCommandQueue, 1) \
    X(clReleaseCommandQueue, 1) \
    X(clCreateSubBuffer, 5) \
    X(clCreatePipe, 6) \
    X(clRetainMemObject, 1) \
    X(clReleaseMemObject, 1) \
    X(clGetSupportedImageFormats, 6) \
    X(clGetMemObjectInfo, 5) \
    X(clGetImageInfo, 5) \
    X(clGetPipeInfo, 5) \
    X(clSetMemObjectDestructorCallback, 3) \
    X(clSVMAlloc, 4) \
    X(clSVMFree, 2) \
    X(clCreateSamplerWithProperties, 3) \
    X(clRetainSampler, 1) \
    X(clReleaseSampler, 1) \
    X(clGetSamplerInfo, 5) \
    X(clCreateProgramWithSource, 5) \
    X(clRetainProgram, 1) \
    X(clReleaseProgram, 1) \
    X(clRetainKernel, 1) \
    X(clSetKernelArgSVMPointer, 3) \
    X(clSetKernelExecInfo, 4) \
    X(clGetKernelInfo, 5) \
    X(clGetKernelArgInfo, 6) \
    X(clWaitForEvents, 2) \
    X(clGetEventInfo, 5) \
    X(clCreateUserEvent, 2) \
    X(clRetainEvent, 1) \
    X(clReleaseEvent, 1) \
    X(clSetUserEventStatus, 2) \
    X(clSetEventCallback, 4) \
    X(clGetEventProfilingInfo, 5) \
    X(clFlush, 1) \
    X(clFinish, 1) \
    X(clEnqueueReadBuffer, 9) \
    X(clEnqueueReadBufferRect, 14) \
    X(clEnqueueWriteBuffer, 9) \
    X(clEnqueueWriteBufferRect, 14) \
    X(clEnqueueFillBuffer, 9) \
    X(clEnqueueCopyBuffer, 9) \
    X(clEnqueueCopyBufferRect, 13) \
    X(clEnqueueMapBuffer, 10) \
    X(clEnqueueUnmapMemObject, 6) \
    X(clEnqueueMigrateMemObjects, 7) \
    X(clEnqueueNativeKernel, 10) \
    X(clEnqueueMarkerWithWaitList, 4) \
    X(clEnqueueBarrierWithWaitList, 4) \
    X(clEnqueueSVMFree, 8) \
    X(clEnqueueSVMMemcpy, 8) \
    X(clEnqueueSVMMemFill, 8) \
    X(clEnqueueSVMMap, 8) \
    X(clEnqueueSVMUnmap, 5) \
    X(clSetCommandQueueProperty, 4) \
    X(clCreateImage2D, 8) \
    X(clCreateImage3D, 10) \
    X(clEnqueueMarker, 2) \
    X(clEnqueueWaitForEvents, 3) \
    X(clEnqueueBarrier, 1) \
    X(clUnloadCompiler, 0) \
    X(clCreateSampler, 5)
// clang-format on

namespace KorrinOpenCLLayer {

// The installed runtime's entry points; null where it lacks one, all null when it is missing.
struct RealRuntime {
#define KRL_DECLARE_OWN(inName) decltype(&::inName) inName = nullptr;
#define KRL_DECLARE_FORWARDED(inName, inArity) decltype(&::inName) inName = nullptr;
    KRL_OWN_ENTRY_POINTS(KRL_DECLARE_OWN)
    KRL_FORWARDED_ENTRY_POINTS(KRL_DECLARE_FORWARDED)
#undef KRL_DECLARE_OWN
#undef KRL_DECLARE_FORWARDED
};

RealRuntime const& Real();

enum class Vendor { kAMD, kIntel, kNVIDIA };

// What a vendor's device and platform answer in place of the runtime's.
struct Persona {
    Vendor mVendor;
    char const* mWord;       // as the configuration names it
    char const* mVendorText; // CL_PLATFORM_VENDOR and CL_DEVICE_VENDOR
    char const* mPlatformName;
    char const* mVersionText; // CL_PLATFORM_VERSION and CL_DEVICE_VERSION
    char const* mDeviceName;  // " (software)" follows
    cl_uint mVendorId;
    cl_uint mComputeUnits;
    cl_uint mClockMHz;
    cl_uint mPitchAlignment; // pixels, also the base-address alignment
    char const* mExtensions; // added to the device's
    char const* mPlatformExtensions;
};

Persona const* FindPersona(std::string const& inWord);

struct LayerPlatform;

struct LayerDevice {
    LayerPlatform* mPlatform;
    cl_device_id mReal;
    cl_platform_id mRealPlatform;
};

// Made at every change of configuration and never freed, so that a handle of an earlier configuration
// is recognised and refused.
struct LayerPlatform {
    Persona const* mPersona;
    bool mSSG;        // AMD boards are SSG boards
    bool mProcessors; // the devices are the vendor's processors, not GPUs
    std::vector<LayerDevice*> mDevices;
};

// Reads the configuration and applies it when it changed (at every clGetPlatformIDs); the platforms.
std::vector<LayerPlatform*> ReadConfiguration();
// The platforms of the configuration in force.
std::vector<LayerPlatform*> CurrentPlatforms();
// A platform or device of the current configuration, else null.
LayerPlatform* FindPlatform(cl_platform_id inHandle);
LayerDevice* FindDevice(cl_device_id inHandle);
// The wrapped device of inPlatform standing for the runtime's inReal, else null.
LayerDevice* FindDeviceOf(LayerPlatform const* inPlatform, cl_device_id inReal);
// The runtime's devices of the handles; false when any handle is not a current device (of inPlatform
// when it is given).
bool UnwrapDevices(cl_uint inCount, cl_device_id const* inDevices, std::vector<cl_device_id>& outReal,
                   LayerPlatform const** ioPlatform = nullptr);

// The platform a context was made on; null for a context the layer did not make.
LayerPlatform const* PlatformOfContext(cl_context inContext);
void RecordContext(cl_context inContext, LayerPlatform const* inPlatform,
                   std::vector<cl_context_properties> const& inProperties);
std::vector<cl_context_properties> PropertiesOfContext(cl_context inContext);
// Rewrites a list of the runtime's devices of an object made in inContext into the layer's handles.
cl_int TranslateDeviceList(cl_context inContext, size_t inSize, void* ioValue, size_t inAnswered);

// Failure injection: true when this call of inEntryPoint is the one the configuration fails.
bool Failing(char const* inEntryPoint);

// A failed call of an entry point that returns a handle: sets the error code, answers null.
template <class Handle>
Handle Refuse(cl_int inError, cl_int* outError)
{
    if (outError)
        *outError = inError;
    return Handle{};
}

inline void Succeed(cl_int* outError)
{
    if (outError)
        *outError = CL_SUCCESS;
}

// Answers of the info queries, by the OpenCL rules: the size always, the value when there is room.
cl_int AnswerBytes(void const* inData, size_t inBytes, size_t inSize, void* outValue, size_t* outSize);
cl_int AnswerText(std::string const& inText, size_t inSize, void* outValue, size_t* outSize);

template <class T>
cl_int AnswerValue(T const& inValue, size_t inSize, void* outValue, size_t* outSize)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return AnswerBytes(&inValue, sizeof(T), inSize, outValue, outSize);
}

// The runtime's answer to a text query of inObject.
template <class Query, class Object, class Name>
std::string RealText(Query inQuery, Object inObject, Name inName)
{
    size_t size = 0;
    if (!inQuery || inQuery(inObject, inName, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return {};
    std::string text(size, '\0');
    inQuery(inObject, inName, size, text.data(), nullptr);
    return text.c_str();
}

// Misuse and leaks are named on stderr.
void Report(std::string const& inText);

} // namespace KorrinOpenCLLayer
