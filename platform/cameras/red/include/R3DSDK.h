#pragma once
// The camera decoder's SDK as the library calls it. This stand-in is present only when asked for
// (the environment variable KORRIN_SOFTWARE_RAW set to 1); otherwise it behaves as a machine without
// the decoder: starting the SDK fails with kStatus_NotFound, no API object gets a handle, and every
// call on one reports kProcess_NotLoaded.
//
// It decodes one synthetic frame layout of its own (kFrameMagic): the host's raw data holds a
// FrameHeader, the device data holds the samples, three 16-bit words (red, green, blue, 12 significant
// bits) per pixel, row by row. The output is four floats per pixel, blue, green, red and 1, each sample
// divided by 4095, in packed rows. Real camera files need the vendor's decoder.
//
// The decoder allocates its memory only through the callback table it was built with, on the calling
// thread. An asynchronous job keeps its working buffer until CompleteJob; work is queued on the queue
// the caller hands over. The OpenCL and the CUDA flavours decode alike; the CUDA one works in the calling
// thread's current context and queues its copies on the stream it is given.

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#endif
#ifndef CL_USE_DEPRECATED_OPENCL_1_2_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#endif
#include <CL/cl.h>
#include <cuda_runtime_api.h>

#include <cstdint>
#include <functional>

namespace R3DSDK {

enum InitializeStatus {
    kStatus_Ok = 0,
    kStatus_NotFound = 1, // the decoder libraries are not installed
    kStatus_AlreadyInitialized = 2,
};

// inPath: the folder that holds the decoder libraries; inOptionalComponents: a bit set of extras.
InitializeStatus InitializeSdk(char const* inPath, unsigned inOptionalComponents);
// Ends a successful start; does nothing otherwise.
void FinalizeSdk();
bool IsSdkInitialized();

// The results of the calls that return a status.
enum ProcessStatus : int {
    kProcess_Ok = 0,
    kProcess_Refused = 2,    // job missing, malformed or too small an output; see the error
    kProcess_NotLoaded = 11, // the SDK was not started
};

constexpr std::uint32_t kFrameMagic = 0x31465352; // "RSF1"

struct FrameHeader {
    std::uint32_t mMagic;
    std::uint32_t mWidth;
    std::uint32_t mHeight;
    std::uint32_t mReserved;
};

// The runtime entry points the decoder calls, in this order; version 3, 360 bytes.
// clang-format off
#define R3DSDK_OPENCL_ENTRIES(X) \
    X(clSetKernelArg) X(clFlush) X(clFinish) X(clEnqueueCopyImage) X(clCreateContext) X(clCreateCommandQueue) \
    X(clCreateSampler) X(clCreateKernel) X(clCreateBuffer) X(clCreateProgramWithSource) \
    X(clCreateProgramWithBinary) X(clReleaseEvent) X(clReleaseSampler) X(clReleaseKernel) X(clReleaseMemObject) \
    X(clReleaseProgram) X(clReleaseContext) X(clReleaseCommandQueue) X(clGetPlatformInfo) X(clGetDeviceIDs) \
    X(clGetPlatformIDs) X(clGetDeviceInfo) X(clGetContextInfo) X(clGetImageInfo) X(clGetProgramBuildInfo) \
    X(clGetProgramInfo) X(clGetKernelWorkGroupInfo) X(clBuildProgram) X(clEnqueueWriteBuffer) \
    X(clEnqueueReadBuffer) X(clEnqueueCopyBuffer) X(clEnqueueCopyBufferToImage) X(clEnqueueWriteImage) \
    X(clEnqueueNDRangeKernel) X(clEnqueueMapBuffer) X(clEnqueueUnmapMemObject) X(clWaitForEvents) \
    X(clEnqueueBarrier) X(clEnqueueMarker) X(clCreateImage2D) X(clSetMemObjectDestructorCallback) \
    X(clCreateSubBuffer) X(clGetMemObjectInfo) X(clCreateImage3D)
// clang-format on

struct RedOpenCLCallbackTable {
    std::uint32_t mVersion;
    std::uint32_t mSize;
#define R3DSDK_DECLARE_ENTRY(inName) decltype(&::inName) inName;
    R3DSDK_OPENCL_ENTRIES(R3DSDK_DECLARE_ENTRY)
#undef R3DSDK_DECLARE_ENTRY
};

constexpr std::uint32_t kOpenCLTableVersion = 3;

// The API object of one device's debayer context: the SDK's handle, null when the SDK is not loaded.
struct REDCL {
    void* mHandle = nullptr;
};

// One debayer job. The caller fills the first seven members; the rest is the SDK's.
struct DebayerOpenCLJob {
    void* raw_host_mem = nullptr;             // starts with a FrameHeader
    void* raw_device_mem = nullptr;           // cl_mem holding the samples
    std::uint64_t output_device_mem_size = 0; // bytes the output can take
    void* output_device_mem = nullptr;        // cl_mem receiving the pixels
    std::uint32_t mode = 0;                   // 0: full resolution
    void const* imageProcessingSettings = nullptr;
    std::uint32_t pixelType = 0; // "BFRB": four floats, blue first
    void* mState = nullptr;      // the SDK's; holds an asynchronous job's working buffer
};

constexpr std::uint32_t kPixelType_BGRA_32f = 0x42524642; // "BFRB" in memory order

// Sets the table's header and clears every entry.
void InitializeTable(RedOpenCLCallbackTable* outTable);
// Builds ioApi's handle from a table whose entries are all set; leaves it null when not loaded. The table
// is copied: it need not outlive the call.
void ConstructREDCL(REDCL* ioApi, RedOpenCLCallbackTable const* inTable, char const* inKernelCacheFolder);
void DestroyREDCL(REDCL* ioApi);
// Status 0 and *outError 0 when the decoder can run on the context and queue.
int CheckCompatibility(REDCL const* inApi, cl_context inContext, cl_command_queue inQueue, int* outError);
// Null when not loaded.
DebayerOpenCLJob* CreateDebayerJob(REDCL const* inApi);
// The bytes that the job's output takes, from the frame header; 0 for a malformed job.
std::uint64_t GetOutputBufferSize(DebayerOpenCLJob const* inJob);
// Queues the job's work on inQueue. The synchronous form has finished it on return; the asynchronous one
// needs CompleteJob once the queue has run it.
int ProcessSync(REDCL const* inApi, cl_context inContext, cl_command_queue inQueue, DebayerOpenCLJob* ioJob,
                int* outError);
int ProcessAsync(REDCL const* inApi, cl_context inContext, cl_command_queue inQueue, DebayerOpenCLJob* ioJob,
                 int* outError);
void CompleteJob(DebayerOpenCLJob* ioJob);
void ReleaseDebayerJob(REDCL const* inApi, DebayerOpenCLJob* inJob);

// The CUDA runtime entry points the decoder calls, in alphabetical order; version 1, 104 bytes.
// clang-format off
#define R3DSDK_CUDA_ENTRIES(X) \
    X(cudaFree) X(cudaFreeArray) X(cudaFreeHost) X(cudaFreeMipmappedArray) X(cudaHostAlloc) X(cudaMalloc) \
    X(cudaMalloc3D) X(cudaMalloc3DArray) X(cudaMallocArray) X(cudaMallocHost) X(cudaMallocMipmappedArray) \
    X(cudaMallocPitch)
// clang-format on

struct RedCudaCallbackTable {
    std::uint32_t mVersion;
    std::uint32_t mSize;
#define R3DSDK_DECLARE_ENTRY(inName) decltype(&::inName) inName;
    R3DSDK_CUDA_ENTRIES(R3DSDK_DECLARE_ENTRY)
#undef R3DSDK_DECLARE_ENTRY
};

constexpr std::uint32_t kCudaTableVersion = 1;

struct REDCuda {
    void* mHandle = nullptr;
};

// The CUDA job: the members of the OpenCL one, with device pointers for the device data and the output.
struct DebayerCudaJob {
    void* raw_host_mem = nullptr;
    void* raw_device_mem = nullptr;
    std::uint64_t output_device_mem_size = 0;
    void* output_device_mem = nullptr;
    std::uint32_t mode = 0;
    void const* imageProcessingSettings = nullptr;
    std::uint32_t pixelType = 0;
    void* mState = nullptr;
};

// The calls of the OpenCL flavour, with the device given as a 32-bit value and the queue as a stream.
void InitializeTable(RedCudaCallbackTable* outTable);
void ConstructREDCuda(REDCuda* ioApi, RedCudaCallbackTable const* inTable);
void DestroyREDCuda(REDCuda* ioApi);
int CheckCompatibility(REDCuda const* inApi, int inDevice, cudaStream_t inStream, int* outError);
DebayerCudaJob* CreateDebayerJob(REDCuda const* inApi);
std::uint64_t GetOutputBufferSize(DebayerCudaJob const* inJob);
int ProcessSync(REDCuda const* inApi, int inDevice, cudaStream_t inStream, DebayerCudaJob* ioJob, int* outError);
int ProcessAsync(REDCuda const* inApi, int inDevice, cudaStream_t inStream, DebayerCudaJob* ioJob, int* outError);
void CompleteJob(DebayerCudaJob* ioJob);
void ReleaseDebayerJob(REDCuda const* inApi, DebayerCudaJob* inJob);

// What the stand-in holds now, for tests: live API handles, live jobs, working buffers not yet freed.
struct SdkCounts {
    int mApis;
    int mJobs;
    int mBuffers;
};
SdkCounts GetSdkCounts();
// Makes the n-th following processing call (1: the next) fail with outError set to inError; 0 clears.
void FailProcessingCall(int inCallNumber, int inError);
// Calls inHook on the processing thread whenever a processing call has decoded its frame and queued the
// copies, before it completes a synchronous job or returns an asynchronous one; an empty hook clears it.
void SetProcessedHook(std::function<void()> inHook);

} // namespace R3DSDK
