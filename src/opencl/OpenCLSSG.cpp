/*
 * Decides which OpenCL devices count as SSG boards and ties the SSG entry points and the frame
 * cache to the life of such a device's context. Context creation looks the driver's functions up
 * and stores them process-wide; resource initialisation then builds a manager that takes the
 * stored set, so it must come second. SSG stays enabled when the configuration allows it, every
 * entry point was found and the manager's set-up succeeded.
 */
#include "opencl/OpenCLSSG.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "opencl/OpenCLDiscovery.h"
#include "opencl/OpenCLSSGManager.h"

#include <CL/cl_ext.h>

#include <boost/make_shared.hpp>

namespace KR {
namespace {

// The entry points of the SSG device that created a context last; each lookup replaces the set.
struct ProcessEntryPoints {
    std::mutex mMutex; // guards mEntryPoints
    SSGEntryPoints mEntryPoints;
};

ProcessEntryPoints& GetProcessEntryPoints()
{
    static ProcessEntryPoints sEntryPoints;
    return sEntryPoints;
}

// The cast takes its target type from the member passed in, so the member's declared signature
// must match the driver's function. A name the platform does not offer gives null, which
// IsComplete detects.
template <class Function>
void LookUp(cl_platform_id inPlatform, char const* inName, Function& outFunction)
{
    outFunction = reinterpret_cast<Function>(CL().clGetExtensionFunctionAddressForPlatform(inPlatform, inName));
}

SSGEntryPoints LookUpEntryPoints(cl_platform_id inPlatform)
{
    SSGEntryPoints found;
    LookUp(inPlatform, "clCreateSsgFileObjectAMD", found.clCreateSsgFileObjectAMD);
    LookUp(inPlatform, "clGetSsgFileObjectInfoAMD", found.clGetSsgFileObjectInfoAMD);
    LookUp(inPlatform, "clRetainSsgFileObjectAMD", found.clRetainSsgFileObjectAMD);
    LookUp(inPlatform, "clReleaseSsgFileObjectAMD", found.clReleaseSsgFileObjectAMD);
    LookUp(inPlatform, "clEnqueueReadSsgFileAMD", found.clEnqueueReadSsgFileAMD);
    LookUp(inPlatform, "clEnqueueWriteSsgFileAMD", found.clEnqueueWriteSsgFileAMD);
    return found;
}

bool PlatformIsAMD(cl_platform_id inPlatform)
{
    // The first call asks for the length alone, the second fills a string of that length,
    // terminating null included.
    std::size_t size = 0;
    if (CL().clGetPlatformInfo(inPlatform, CL_PLATFORM_VENDOR, 0, nullptr, &size) != CL_SUCCESS)
        return false;
    std::string vendor(size, '\0');
    return CL().clGetPlatformInfo(inPlatform, CL_PLATFORM_VENDOR, size, vendor.data(), nullptr) == CL_SUCCESS &&
           GetVendorFromName(vendor) == kDeviceVendor_AMD;
}

} // namespace

bool SSGEntryPoints::IsComplete() const
{
    return clCreateSsgFileObjectAMD && clGetSsgFileObjectInfoAMD && clRetainSsgFileObjectAMD &&
           clReleaseSsgFileObjectAMD && clEnqueueReadSsgFileAMD && clEnqueueWriteSsgFileAMD;
}

SSGEntryPoints LoadSSGEntryPoints(cl_platform_id inPlatform)
{
    SSGEntryPoints const found = LookUpEntryPoints(inPlatform);
    ProcessEntryPoints& process = GetProcessEntryPoints();
    // The driver is queried before the lock is taken, so the mutex covers the copy alone. A reader
    // gets the old set or the new one, not a mix of two platforms.
    std::lock_guard<std::mutex> lock(process.mMutex);
    process.mEntryPoints = found;
    return found;
}

SSGEntryPoints CurrentSSGEntryPoints()
{
    ProcessEntryPoints& process = GetProcessEntryPoints();
    std::lock_guard<std::mutex> lock(process.mMutex);
    return process.mEntryPoints;
}

bool SupportsSSG(cl_device_id inDevice)
{
    cl_device_type type = 0;
    if (CL().clGetDeviceInfo(inDevice, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) != CL_SUCCESS ||
        type == CL_DEVICE_TYPE_CPU)
        return false;
    cl_platform_id platform = nullptr;
    if (CL().clGetDeviceInfo(inDevice, CL_DEVICE_PLATFORM, sizeof(platform), &platform, nullptr) != CL_SUCCESS ||
        !PlatformIsAMD(platform))
        return false;
    // This query belongs to an AMD extension, hence the platform check before it.
    std::string board;
    if (GetCLInfo(inDevice, CL_DEVICE_BOARD_NAME_AMD, board) != CL_SUCCESS)
        return false;
    return board.find("SSG") != std::string::npos || board.find("6862:00") != std::string::npos;
}

SSGFrameInfo DefaultSSGFrameInfo()
{
    SSGFrameInfo info{};
    info.mPixelFormat = qelmediatypes::MakePixelFormat("badf", qelmediatypes::kPixelFormatProperties_Invalid);
    info.mCacheState = 1;
    info.mLastAccess = boost::posix_time::ptime(boost::posix_time::not_a_date_time);
    return info;
}

OpenCLSSGDevice::OpenCLSSGDevice(u32 inIndexInFramework, u32 inGlobalIndex, cl_device_id inDeviceId)
    : OpenCLDevice(inIndexInFramework, inGlobalIndex, inDeviceId)
{
}

void OpenCLSSGDevice::Synchronize()
{
    // The cast fails for the base manager, which is in place before InitializeResources and after
    // DestroyContext; the default queue is not finished then either.
    auto const manager = boost::dynamic_pointer_cast<OpenCLDeviceSSGManager>(mSSGManager);
    if (!manager)
        return;
    if (mDefaultCommandQueue)
        CL().clFinish(static_cast<cl_command_queue>(mDefaultCommandQueue->GetPlatformHandle()));
    manager->Synchronize();
}

bool OpenCLSSGDevice::CreateContext(bool inFirstOfFramework)
{
    bool const created = OpenCLDevice::CreateContext(inFirstOfFramework);
    // Init looks functions up on mPlatform, so it waits for the base class to report a context;
    // after a failure mSSGEnabled keeps its earlier value.
    if (created)
        Init();
    return created;
}

// The host may still hold the device: it finds the base manager, which answers false.
void OpenCLSSGDevice::DestroyContext()
{
    OpenCLDevice::DestroyContext();
    mSSGManager = boost::make_shared<DeviceSSGManager>();
}

void OpenCLSSGDevice::InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                          u64 inHostHardLimit)
{
    OpenCLDevice::InitializeResources(inDeviceSoftLimit, inDeviceHardLimit, inHostSoftLimit, inHostHardLimit);
    auto const manager = boost::make_shared<OpenCLDeviceSSGManager>(mContext, mDefaultCommandQueue);
    // The manager is installed before its set-up and stays when that fails; it is then not ready,
    // and its queries find no frame.
    mSSGManager = manager;
    bool const ready = manager->Initialize(mDeviceId);
    // Set-up can only take SSG away: with SSGENABLE off, mSSGEnabled is already false and a ready
    // manager does not turn it on.
    mSSGEnabled = mSSGEnabled && ready;
}

// A missing entry point leaves SSG off, and the frame cache then refuses to set itself up.
void OpenCLSSGDevice::Init()
{
    SSGEntryPoints const found = LoadSSGEntryPoints(mPlatform);
    mSSGEnabled = ReadConfigBool("SSGENABLE", true) && found.IsComplete();
    // Tests the entry points alone, so a driver without them is reported even when SSGENABLE is
    // off.
    KR_ASSERT_AS("(clCreateSsgFileObjectAMD != nullptr) && (clGetSsgFileObjectInfoAMD != nullptr) && "
                 "(clRetainSsgFileObjectAMD != nullptr) && (clReleaseSsgFileObjectAMD != nullptr) && "
                 "(clEnqueueReadSsgFileAMD != nullptr) && (clEnqueueWriteSsgFileAMD != nullptr)",
                 found.IsComplete(),
                 "error creating SSG Functions"
                     << "\r\n");
}

} // namespace KR
