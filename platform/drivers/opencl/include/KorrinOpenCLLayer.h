#pragma once
// The OpenCL vendor layer: what a test of this system includes to set the layer up, and the entry
// points of the SSG file objects that the layer's AMD SSG boards offer.
//
// The layer presents every device of the installed runtime once per configured vendor, each vendor a
// platform of its own, as a discrete GPU of that vendor whose name ends in " (software)". It reads its
// configuration at every clGetPlatformIDs. Other vendors, SSG boards where there were none, or processors
// in place of GPUs make new platform and device handles (the old ones are refused from then on); a
// changed failure starts the count afresh.
//
// The environment configures it:
//   KORRIN_OPENCL_LAYER       "amd", "intel", "nvidia", or vendors joined by '+' ("amd+intel"), one
//                             platform each, in that order; unset or empty: no platform
//   KORRIN_OPENCL_LAYER_SSG   "1": the AMD boards are SSG boards, with SSG file objects
//   KORRIN_OPENCL_LAYER_CPU   "1": the devices are the vendors' processors (CL_DEVICE_TYPE_CPU), not GPUs
//   KORRIN_OPENCL_LAYER_FAIL  "<entry point>:<n>": the n-th call (from 1) of that entry point fails,
//                             with CL_OUT_OF_RESOURCES, or a null handle and that error code; the
//                             entry point "thread" is the start of the layer's thread, whose failure
//                             fails the SSG transfer that wanted it with CL_OUT_OF_HOST_MEMORY
//
// SSG file objects stand for files on the board's SSD: they are made over existing files of this
// system's file system, named by their full path. Reads and writes run later, on a thread of the layer,
// ordered on the command queue like any other command.

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 200
#endif
#include <CL/cl.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORRIN_OPENCL_LAYER_API __attribute__((visibility("default")))

// Replaces what the environment says, from the next clGetPlatformIDs on: inVendors as
// KORRIN_OPENCL_LAYER, inSSG as KORRIN_OPENCL_LAYER_SSG = "1", inFail as KORRIN_OPENCL_LAYER_FAIL (null
// or empty: none); the devices are GPUs.
KORRIN_OPENCL_LAYER_API void KorrinOpenCLLayerConfigure(char const* inVendors, int inSSG, char const* inFail);
// From the next clGetPlatformIDs on, the environment configures the layer again.
KORRIN_OPENCL_LAYER_API void KorrinOpenCLLayerUseEnvironment(void);
// Writes one line per entry point called since the configuration last changed, "<entry point> <calls>"
// (failed calls included, in the order of the names), into outText (NUL-terminated, cut at inCapacity;
// null for none) and returns the number of entry points: the same count that a failure goes by.
KORRIN_OPENCL_LAYER_API size_t KorrinOpenCLLayerCallCounts(char* outText, size_t inCapacity);

// SSG file objects, found with clGetExtensionFunctionAddressForPlatform on an AMD SSG platform.
typedef struct _cl_file_amd* cl_file_amd;
typedef cl_uint cl_file_flags_amd;
typedef cl_uint cl_file_info_amd;

// Flags of a file object: 1 reads only; 2 reads and writes (the file is not emptied).
#define KORRIN_OPENCL_LAYER_FILE_READ 1u
#define KORRIN_OPENCL_LAYER_FILE_WRITE 2u
// What clGetSsgFileObjectInfoAMD answers: the file's size now in bytes (cl_ulong), the references (cl_uint).
#define KORRIN_OPENCL_LAYER_FILE_SIZE 1u
#define KORRIN_OPENCL_LAYER_FILE_REFERENCE_COUNT 2u

typedef cl_file_amd (*clCreateSsgFileObjectAMD_fn)(cl_context inContext, cl_file_flags_amd inFlags,
                                                   wchar_t const* inFileName, cl_int* outError);
typedef cl_int (*clGetSsgFileObjectInfoAMD_fn)(cl_file_amd inFile, cl_file_info_amd inName, size_t inSize,
                                               void* outValue, size_t* outSize);
typedef cl_int (*clRetainSsgFileObjectAMD_fn)(cl_file_amd inFile);
typedef cl_int (*clReleaseSsgFileObjectAMD_fn)(cl_file_amd inFile);
// File to buffer: inBytes from inFileOffset of the file into the buffer at inBufferOffset.
typedef cl_int (*clEnqueueReadSsgFileAMD_fn)(cl_command_queue inQueue, cl_mem inBuffer, cl_bool inBlocking,
                                             size_t inBufferOffset, size_t inBytes, cl_file_amd inFile,
                                             size_t inFileOffset, cl_uint inWaitCount, cl_event const* inWaitList,
                                             cl_event* outEvent);
// Buffer to file; the file grows as needed.
typedef cl_int (*clEnqueueWriteSsgFileAMD_fn)(cl_command_queue inQueue, cl_mem inBuffer, cl_bool inBlocking,
                                              size_t inBufferOffset, size_t inBytes, cl_file_amd inFile,
                                              size_t inFileOffset, cl_uint inWaitCount, cl_event const* inWaitList,
                                              cl_event* outEvent);

#ifdef __cplusplus
}
#endif
