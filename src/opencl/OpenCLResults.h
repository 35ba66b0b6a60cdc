#pragma once
// OpenCL result codes in the library's terms, their names for messages, and the notify function that
// every context the library creates reports runtime errors through.

#include <Korrin/Types.h>

#include "opencl/OpenCLApi.h"

#include <cstddef>
#include <string>

namespace KR {

class OpenCLDevice;

// OpenCL error to library result: -4, -5 and -6 are kResult_OutOfMemory, every other error kResult_Failure.
inline i32 MapOpenCLResult(cl_int inError)
{
    if (inError == CL_SUCCESS)
        return kResult_Success;
    bool const outOfMemory = inError == CL_MEM_OBJECT_ALLOCATION_FAILURE || inError == CL_OUT_OF_RESOURCES ||
                             inError == CL_OUT_OF_HOST_MEMORY;
    return outOfMemory ? kResult_OutOfMemory : kResult_Failure;
}

// The code's name in the OpenCL headers ("CL_INVALID_VALUE") for 0, -1 to -14, -30 to -64 and five extension
// codes; "Unrecognized OpenCL result (<code>)" for any other.
std::string GetOpenCLResultName(cl_int inError);

// Runtime errors that a context reports become an assertion report ("OpenCL runtime reported an error: "
// and the runtime's text) and a crash-report entry "OpenCL Runtime Error"; a device whose
// mReportRuntimeErrors is off (a program build is running) reports nothing.
//
// The runtime calls Report on threads of its own at any time, also while Initialize or Terminate change
// the device vector, so the reporter does not read that vector: it keeps its own registry of the OpenCL
// devices that may own a context, under its own mutex. CreateContext registers its device before the
// first context is made, DestroyContext (and a failed CreateContext) removes it, and a device is never
// destroyed while registered, since its destruction destroys its context first. An index that names no
// registered device is still reported.
class OpenCLErrorReporter {
public:
    // The notify function of clCreateContext; inUserData is the device's global index.
    static void CL_CALLBACK Report(char const* inError, void const* inPrivateInfo, std::size_t inPrivateInfoSize,
                                   void* inUserData);
    static void Register(OpenCLDevice const& inDevice);
    // Waits for a report that reads the device's flag.
    static void Unregister(OpenCLDevice const& inDevice);
};

} // namespace KR
