#pragma once
// Building one OpenCL program for one device: from the cached binary when the cache holds this device's
// build of the same source, otherwise from source, writing the new binary to the cache. A failed build
// traces its log under "BuildFailure" at level 0. While a build runs, the device's runtime-error reports
// are suspended.

#include <Korrin/Device.h>

#include "opencl/OpenCLApi.h"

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
// half-float and Intel-subgroup options the device asks for.
std::string MakeOpenCLBuildOptions(bool inSupports16F, bool inIntelSubgroups);
// The pieces that BuildOpenCLProgram compiles, and names its cached binary by, for inDevice: a device of
// CL_DEVICE_TYPE_CPU gets a first piece that defines KR_OPENCL_CPU_DEVICE, for kernels whose form suits a
// processor's runtime better than a GPU's.
std::vector<std::string> OpenCLProgramPieces(cl_device_id inDevice, std::vector<std::string> const& inPieces);

// The program of inName built for inDevice (an OpenCL device) from inPieces, or null.
cl_program BuildOpenCLProgram(DevicePtr const& inDevice, std::string const& inName,
                              std::vector<std::string> const& inPieces);

} // namespace KR
