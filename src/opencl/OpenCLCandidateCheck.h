#pragma once
// The checks of one enumerated OpenCL device, in their fixed order: each step stores what it learns on
// the device and the first that fails ends the check with its log line.

#include "opencl/OpenCLDevice.h"

#include <qelcore/String.h>

#include <string>

namespace KR {

class OpenCLCandidateCheck {
public:
    // inSupportsSSG only goes into the device's "Found" line.
    OpenCLCandidateCheck(OpenCLDevice& ioDevice, bool inSupportsSSG, bool inSupportCPUDevices,
                         qelcore::UTF8StringStream& ioLog);

    // The failure line, or null when the device passed every check.
    char const* Run();

private:
    char const* Name();
    char const* Platform();
    char const* Available();
    char const* ImageSupport();
    char const* PlatformVersion();
    char const* PlatformVendor();
    char const* DeviceVendor();
    char const* DeviceVersion();
    char const* Type();
    char const* ComputeUnits();
    char const* GlobalMemory();
    char const* InstructionWidth();
    char const* ImageSizes();
    char const* Integration();

    template <class Value>
    bool Query(cl_device_info inInfo, Value& outValue);
    bool PlatformText(cl_platform_info inInfo, std::string& outText);
    bool IsCPUDevice();

    OpenCLDevice& mDevice;
    cl_device_id mId;
    bool mSupportsSSG;
    bool mSupportCPUDevices;
    bool mCPUOfUnknownPlatform = false; // accepted with vendor Unknown, whatever its vendor texts say
    qelcore::UTF8StringStream& mLog;
};

} // namespace KR
