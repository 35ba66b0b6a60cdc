#pragma once
// Building one OpenCL program for one device: from the cached binary when the cache holds this device's
// build of the same source, otherwise from source, writing the new binary to the cache. A failed build
// traces its log under "BuildFailure" at level 0. While a build runs, the device's runtime-error reports
// are suspended.

#include <Korrin/Device.h>

#include "opencl/OpenCLApi.h"
#include "opencl/OpenCLBinaryCache.h"

#include <string>
#include <vector>

namespace KR {

// Clears the device's mReportRuntimeErrors while it lives. Overlapping suspensions of one device (on
// several threads) are counted: the first saves the flag, the last restores it.
class ScopedRuntimeErrorSuspension {
public:
    explicit ScopedRuntimeErrorSuspension(DevicePtr inDevice);
    ~ScopedRuntimeErrorSuspension();
    ScopedRuntimeErrorSuspension(ScopedRuntimeErrorSuspension const&) = delete;
    ScopedRuntimeErrorSuspension& operator=(ScopedRuntimeErrorSuspension const&) = delete;

private:
    DevicePtr mDevice;
};

// "-cl-single-precision-constant -cl-fast-relaxed-math -cl-denorms-are-zero -cl-mad-enable", then the
// half-float and Intel-subgroup options the device asks for, and KR_OPENCL_CPU_DEVICE for a device of
// CL_DEVICE_TYPE_CPU (inProcessor), whose kernels may take another form than a GPU's.
std::string MakeOpenCLBuildOptions(bool inSupports16F, bool inIntelSubgroups, bool inProcessor);
// The options, and the cache file of inPieces, with which BuildOpenCLProgram builds for inDevice.
std::string MakeOpenCLBuildOptions(DevicePtr const& inDevice);
qelcore::UTF16String MakeOpenCLProgramCachePath(DevicePtr const& inDevice, std::vector<std::string> const& inPieces);

// The program of inName built for inDevice (an OpenCL device) from inPieces, or null.
cl_program BuildOpenCLProgram(DevicePtr const& inDevice, std::string const& inName,
                              std::vector<std::string> const& inPieces);

} // namespace KR
