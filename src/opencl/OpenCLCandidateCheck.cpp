/*
 * Decides whether an enumerated OpenCL device is usable and fills in its description on the way.
 * Run walks a fixed table of steps; each returns null to go on or a log line that ends the check.
 * Steps share state through the device and one flag, so later steps rely on what earlier ones
 * stored. After a failure the device is only partly filled in.
 */
#include "opencl/OpenCLCandidateCheck.h"

#include "core/config/Config.h"
#include "opencl/OpenCLDiscovery.h"

#include <CL/cl_ext.h>
#include <qelcore/Utility.h>

#include <cstdlib>
#include <cstring>

namespace KR {
namespace {

constexpr std::size_t kVersionPrefix = 7; // "OpenCL "
constexpr std::size_t kShortestVersionText = 6;
constexpr u64 kMiB = 1048576;
constexpr cl_uint kAMDDefaultInstructionWidth = 4;

// Counts up to the first NUL, because the sizes the runtime reports include the terminator: a name
// of four letters arrives as five bytes.
std::size_t TextLength(std::string const& inText) { return std::strlen(inText.c_str()); }

// The number after "OpenCL ", read as atof reads it.
double VersionNumber(std::string const& inText)
{
    // "OpenCL 1.2 XYZ" gives 1.2, since atof stops at the first character that cannot belong to
    // the number. A text with nothing after the prefix gives 0.0.
    return inText.size() > kVersionPrefix ? std::atof(inText.c_str() + kVersionPrefix) : 0.0;
}

} // namespace

// The id is copied here, so mDeviceId must be set beforehand. The device and the log are held by
// reference and must outlive the check.
OpenCLCandidateCheck::OpenCLCandidateCheck(OpenCLDevice& ioDevice, bool inSupportsSSG, bool inSupportCPUDevices,
                                           qelcore::UTF8StringStream& ioLog)
    : mDevice(ioDevice), mId(ioDevice.mDeviceId), mSupportsSSG(inSupportsSSG), mSupportCPUDevices(inSupportCPUDevices),
      mLog(ioLog)
{
}

char const* OpenCLCandidateCheck::Run()
{
    using Step = char const* (OpenCLCandidateCheck::*)();
    // The order matters. Platform finds the handle that the two platform text steps query,
    // PlatformVendor sets the flag that DeviceVendor reads, InstructionWidth needs the device
    // vendor, and Integration needs the type, platform vendor and memory size.
    static constexpr Step kSteps[] = {
        &OpenCLCandidateCheck::Name,
        &OpenCLCandidateCheck::Platform,
        &OpenCLCandidateCheck::Available,
        &OpenCLCandidateCheck::ImageSupport,
        &OpenCLCandidateCheck::PlatformVersion,
        &OpenCLCandidateCheck::PlatformVendor,
        &OpenCLCandidateCheck::DeviceVendor,
        &OpenCLCandidateCheck::DeviceVersion,
        &OpenCLCandidateCheck::Type,
        &OpenCLCandidateCheck::ComputeUnits,
        &OpenCLCandidateCheck::GlobalMemory,
        &OpenCLCandidateCheck::InstructionWidth,
        &OpenCLCandidateCheck::ImageSizes,
        &OpenCLCandidateCheck::Integration,
    };
    for (Step const step : kSteps)
        if (char const* const failure = (this->*step)())
            return failure;
    return nullptr;
}

char const* OpenCLCandidateCheck::Name()
{
    char const* const failure = "\tFound OpenCL device but couldn't query name!";
    std::size_t size = 0;
    if (CL().clGetDeviceInfo(mId, CL_DEVICE_NAME, 0, nullptr, &size) != CL_SUCCESS)
        return failure;
    mDevice.mName.assign(size, '\0');
    if (CL().clGetDeviceInfo(mId, CL_DEVICE_NAME, size, mDevice.mName.data(), nullptr) != CL_SUCCESS)
        return failure;
    // Drops the terminator, which would otherwise be part of the name wherever it is logged or
    // compared.
    mDevice.mName.resize(TextLength(mDevice.mName));
    mLog << "\tFound OpenCL device "
         << "Name: " << qelcore::string::StdToUTF8String(mDevice.mName) << " supportsSSG: " << (mSupportsSSG ? 1 : 0)
         << std::endl;
    return nullptr;
}

char const* OpenCLCandidateCheck::Platform()
{
    if (!Query(CL_DEVICE_PLATFORM, mDevice.mPlatform))
        return "\tGetCLInfo CL_DEVICE_PLATFORM check failed!";
    mDevice.mFramework = kDeviceFramework_OpenCL;
    return nullptr;
}

char const* OpenCLCandidateCheck::Available()
{
    cl_bool available = CL_FALSE;
    // The result can be ignored: a failed Query leaves the value at CL_FALSE, so the device counts
    // as unavailable.
    Query(CL_DEVICE_AVAILABLE, available);
    return available ? nullptr : "\tGetCLInfo CL_DEVICE_AVAILABLE check failed!";
}

char const* OpenCLCandidateCheck::ImageSupport()
{
    cl_bool images = CL_FALSE;
    return Query(CL_DEVICE_IMAGE_SUPPORT, images) && images ? nullptr
                                                            : "\tGetCLInfo CL_DEVICE_IMAGE_SUPPORT check failed!";
}

char const* OpenCLCandidateCheck::PlatformVersion()
{
    std::string version;
    if (!PlatformText(CL_PLATFORM_VERSION, version) || TextLength(version) < kShortestVersionText)
        return "\tGetCLInfo CL_PLATFORM_VERSION check failed!";
    mDevice.mComputeCapability = VersionNumber(version);
    return nullptr;
}

// A known vendor other than NVIDIA passes. An unknown one passes only for a CPU device, and only
// when the caller supports those.
char const* OpenCLCandidateCheck::PlatformVendor()
{
    char const* const failure = "\tGetCLInfo CL_PLATFORM_VENDOR check failed!";
    std::string vendor;
    if (!PlatformText(CL_PLATFORM_VENDOR, vendor))
        return failure;
    mDevice.mPlatformVendor = GetVendorFromName(vendor);
    if (mDevice.mPlatformVendor == kDeviceVendor_NVIDIA)
        return "\tSkipping nVidia OpenCL device";
    if (mDevice.mPlatformVendor != kDeviceVendor_Unknown)
        return nullptr;
    // Asks the runtime for the type directly, because the Type step has not run yet and mType is
    // not set.
    mCPUOfUnknownPlatform = mSupportCPUDevices && IsCPUDevice();
    return mCPUOfUnknownPlatform ? nullptr : failure;
}

char const* OpenCLCandidateCheck::DeviceVendor()
{
    std::string vendor;
    if (GetCLInfo(mId, CL_DEVICE_VENDOR, vendor) != CL_SUCCESS)
        return "\tGetCLInfo CL_DEVICE_VENDOR check failed!";
    // A CPU accepted from an unknown platform keeps the vendor Unknown even if its own vendor text
    // would be recognized. For other devices an unknown vendor ends the check.
    mDevice.mVendor = mCPUOfUnknownPlatform ? kDeviceVendor_Unknown : GetVendorFromName(vendor);
    return mDevice.mVendor != kDeviceVendor_Unknown || mCPUOfUnknownPlatform
               ? nullptr
               : "\tGetCLInfo CL_DEVICE_VENDOR check failed!";
}

char const* OpenCLCandidateCheck::DeviceVersion()
{
    std::string version;
    if (GetCLInfo(mId, CL_DEVICE_VERSION, version) != CL_SUCCESS || TextLength(version) < kShortestVersionText)
        return "\tGetCLInfo CL_DEVICE_VERSION check failed!";
    // Taken from CL_DEVICE_VERSION, so this is the OpenCL version the device reports, such as 2.0,
    // and not the text of CL_DRIVER_VERSION.
    mDevice.mDriverVersion = VersionNumber(version);
    return nullptr;
}

char const* OpenCLCandidateCheck::Type()
{
    cl_device_type type = 0;
    if (!Query(CL_DEVICE_TYPE, type))
        return "\tGetCLInfo CL_DEVICE_TYPE check failed!";
    // The type is a bit field and is compared as a whole, so a device that reports a further bit
    // beside GPU or CPU is turned down.
    if (type != CL_DEVICE_TYPE_GPU && type != CL_DEVICE_TYPE_CPU)
        return "\tUnknown CL_DEVICE_TYPE";
    mDevice.mType = type == CL_DEVICE_TYPE_GPU ? kDeviceType_GPU : kDeviceType_CPU;
    return nullptr;
}

char const* OpenCLCandidateCheck::ComputeUnits()
{
    return Query(CL_DEVICE_MAX_COMPUTE_UNITS, mDevice.mComputeUnits)
               ? nullptr
               : "\tGetCLInfo CL_DEVICE_MAX_COMPUTE_UNITS check failed!";
}

char const* OpenCLCandidateCheck::GlobalMemory()
{
    cl_ulong memory = 0;
    if (!Query(CL_DEVICE_GLOBAL_MEM_SIZE, memory))
        return "\tGetCLInfo CL_DEVICE_GLOBAL_MEM_SIZE check failed!";
    mDevice.mTotalMemory = memory;
    // A non-zero setting replaces the reported size: 2048 becomes 2048 * 1048576 = 2147483648
    // bytes. Widening before the multiplication matters, as that product no longer fits an int.
    // The runtime query must succeed even when the setting is used.
    if (int const megabytes = ReadConfigInt("KR.VideoMemoryMB", 0, 0))
        mDevice.mTotalMemory = static_cast<u64>(static_cast<i64>(megabytes)) * kMiB;
    return nullptr;
}

// Never fails: AMD devices answer their SIMD width, else their float vector width, else 4.
char const* OpenCLCandidateCheck::InstructionWidth()
{
    mDevice.mInstructionWidth = 1;
    if (mDevice.mVendor != kDeviceVendor_AMD)
        return nullptr;
    std::string extensions;
    GetCLInfo(mId, CL_DEVICE_EXTENSIONS, extensions);
    cl_uint width = 0;
    // The SIMD width is an AMD extension query, so it is asked only of devices that list the
    // extension. If it fails, the fallback below still applies.
    if (extensions.find("cl_amd_device_attribute_query") != std::string::npos &&
        Query(CL_DEVICE_SIMD_INSTRUCTION_WIDTH_AMD, width)) {
        mDevice.mInstructionWidth = width;
        return nullptr;
    }
    // Stored first, so that 4 remains when the vector width query fails.
    mDevice.mInstructionWidth = kAMDDefaultInstructionWidth;
    if (Query(CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT, width))
        mDevice.mInstructionWidth = width;
    return nullptr;
}

char const* OpenCLCandidateCheck::ImageSizes()
{
    std::size_t width = 0;
    std::size_t height = 0;
    if (!Query(CL_DEVICE_IMAGE2D_MAX_WIDTH, width))
        return "\tGetCLInfo CL_DEVICE_IMAGE2D_MAX_WIDTH check failed!";
    if (!Query(CL_DEVICE_IMAGE2D_MAX_HEIGHT, height))
        return "\tGetCLInfo CL_DEVICE_IMAGE2D_MAX_HEIGHT check failed!";
    mDevice.mMax2DWidth = static_cast<i64>(width);
    mDevice.mMax2DHeight = static_cast<i64>(height);
    return nullptr;
}

// Never fails: the integrated-device memory rules and the zero-copy flag.
char const* OpenCLCandidateCheck::Integration()
{
    cl_bool unified = CL_FALSE;
    // A failed query counts as not integrated.
    mDevice.mIntegrated = Query(CL_DEVICE_HOST_UNIFIED_MEMORY, unified) && unified;
    bool const amdGPU = mDevice.mType == kDeviceType_GPU && mDevice.mPlatformVendor == kDeviceVendor_AMD;
    // Works on the size GlobalMemory stored, so a configured size passes through this adjustment
    // too.
    mDevice.mTotalMemory = AdjustOpenCLDeviceMemory(mDevice.mTotalMemory, mDevice.mIntegrated, amdGPU,
                                                    qelcore::utility::TotalPhysicalMemory());
    mDevice.mZeroCopy = ReadConfigBool("KR.EnableZeroCopy", true);
    return nullptr;
}

// Reads into a local, so outValue keeps its old value on failure. Value must have the size of the
// type OpenCL defines for inInfo, because the runtime rejects a buffer that is too small.
template <class Value>
bool OpenCLCandidateCheck::Query(cl_device_info inInfo, Value& outValue)
{
    Value value{};
    if (CL().clGetDeviceInfo(mId, inInfo, sizeof(value), &value, nullptr) != CL_SUCCESS)
        return false;
    outValue = value;
    return true;
}

// Needs mPlatform. The text keeps its terminating NUL, which is why callers measure it with
// TextLength instead of size().
bool OpenCLCandidateCheck::PlatformText(cl_platform_info inInfo, std::string& outText)
{
    std::size_t size = 0;
    if (CL().clGetPlatformInfo(mDevice.mPlatform, inInfo, 0, nullptr, &size) != CL_SUCCESS)
        return false;
    outText.assign(size, '\0');
    return CL().clGetPlatformInfo(mDevice.mPlatform, inInfo, size, outText.data(), nullptr) == CL_SUCCESS;
}

// A failed query means no, so such a device is not accepted as a CPU.
bool OpenCLCandidateCheck::IsCPUDevice()
{
    cl_device_type type = 0;
    return Query(CL_DEVICE_TYPE, type) && type == CL_DEVICE_TYPE_CPU;
}

} // namespace KR
