/*
 * Starts and stops the library under the device registry's mutex, counting calls so that the first
 * Initialize does the work and the matching last Terminate undoes it. Initialize runs the
 * framework creators, which fill the device vector, then initializes the devices that meet the
 * requirements, and only after that starts the RED SDK and the asset caches. Terminate ends the
 * users of devices before the devices themselves. Progress and errors go to a log that
 * GetInitializationLog returns as text.
 */
#include <Korrin/AssetCache.h>
#include <Korrin/Korrin.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "core/device/DeviceRegistry.h"
#include "core/formats/CustomPixelFormats.h"
#include "library/Creators.h"

#include <Ostrane/Ostrane.h>
#include <qelcore/Files.h>
#include <R3DSDK.h>

namespace KR {
namespace {

// The device registry's mutex: tasks that walk the devices from other threads take it too.
qelcore::threads::RecursiveMutex& LibraryMutex() { return DeviceRegistryMutex(); }

// Initialize calls not yet matched by a Terminate.
u32 sInitializationCount = 0;

// Written only during Initialize; lines end with a line feed.
qelcore::UTF8StringStream& InitializationLog()
{
    // Built on first use, and not cleared by Terminate, so a later start appends to it.
    static qelcore::UTF8StringStream sLog;
    return sLog;
}

constexpr unsigned kRedOptionalComponents = 3;

void WriteHeader(bool inTryCUDA, bool inTryOpenCL, bool inTryMetal, bool inTryVulkan, bool inTryDirectX,
                 KernelLoadAction inKernelLoadAction, void* inOpenGLContext, void* inDeviceContext,
                 void* inD3D11Context)
{
    auto& log = InitializationLog();
    log << "Initializing GPU Tech:" << std::endl;
    log << "\tTry CUDA: " << inTryCUDA << std::endl;
    log << "\tTry OpenCL: " << inTryOpenCL << std::endl;
    log << "\tTry Metal: " << inTryMetal << std::endl;
    log << "\tTry Vulkan: " << inTryVulkan << std::endl;
    // The line appears only while the configuration offers DirectX, whatever the caller asked for.
    if (DirectXEnabled())
        log << "\tTry DirectX: " << inTryDirectX << std::endl;
    log << "\tKernelLoadAction: " << static_cast<int>(inKernelLoadAction) << std::endl;
    log << "\tUseOpenGLContext: " << inOpenGLContext << std::endl;
    log << "\tUseDeviceContext: " << inDeviceContext << std::endl;
    log << "\tUseD3D11Context: " << inD3D11Context << std::endl;
}

// Both settings have to be on; with just one of them initialization goes ahead.
bool AcceleratedRenderingDisabled()
{
    return ReadConfigBool("KR.DisableAcceleratedRenderer", false) &&
           ReadConfigBool("KR.DisableAcceleratedDisplay", false);
}

void InitializeDevices(KernelLoadAction inKernelLoadAction, void* inOpenGLContext, void* inDeviceContext,
                       void* inD3D11Context)
{
    auto& devices = DeviceVector();
    for (std::size_t position = 0; position < devices.size(); ++position) {
        DevicePtr const device = devices[position];
        // A device that falls short stays in the vector, but uninitialized.
        if (!MeetsAllRequirements(device, true))
            continue;
        device->Initialize(inKernelLoadAction, inOpenGLContext, inDeviceContext, inD3D11Context);
        KR_TRACE("Korrin", 6,
                 "Initialized Device " << device->mName << " for framework "
                                       << GetDeviceFrameworkName(device->mFramework) << TraceEndl);
    }
}

// A failure is logged and traced but not returned, so initialization carries on without the SDK.
void StartRedSdk()
{
    qelcore::UTF8String const folder = qelcore::string::UTF16to8(qelcore::filesupport::Dir::AppDir().FullPath());
    int const status = R3DSDK::InitializeSdk(folder.c_str(), kRedOptionalComponents);
    if (status == R3DSDK::kStatus_Ok)
        return;
    InitializationLog() << "Error initializing RED SDK: " << status << std::endl;
    KR_TRACE("Korrin", 0,
             "Error initializing RED SDK (options: " << kRedOptionalComponents << "): " << status << TraceEndl);
}

void ReleaseDevices()
{
    auto& devices = DeviceVector();
    // All devices are shut down while the vector still holds every one of them; only then are they
    // dropped, last one first.
    for (DevicePtr const& device : devices)
        device->Shutdown(true);
    while (!devices.empty()) {
        // The local pointer takes over before pop_back, so it should be the sole owner. A
        // DevicePtr still held elsewhere trips the assertion.
        DevicePtr device = devices.back();
        devices.pop_back();
        KR_ASSERT(device.unique(), "KR terminating with outstanding DevicePtrs for framework: "
                                       << GetDeviceFrameworkName(device->mFramework) << "\r\n");
    }
}

} // namespace

void Initialize(bool inTryCUDA, bool inTryOpenCL, bool inTryMetal, bool inTryVulkan, bool inTryDirectX,
                KernelLoadAction inKernelLoadAction, void* inOpenGLContext, void* inDeviceContext, void* inD3D11Context)
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(LibraryMutex(), nullptr);
    // Later calls only raise the count, and their arguments have no effect. Each call still needs
    // its own Terminate.
    if (++sInitializationCount != 1)
        return;
    WriteHeader(inTryCUDA, inTryOpenCL, inTryMetal, inTryVulkan, inTryDirectX, inKernelLoadAction, inOpenGLContext,
                inDeviceContext, inD3D11Context);
    qelcore::debug::GlobalTimeMeasurement::IntermediateMeasurementWithLogging("StartupTime",
                                                                              "Start Initializing Korrin");
    // The count stays raised, so IsInitialized answers true although no creator has run.
    if (AcceleratedRenderingDisabled())
        return;

    RegisterCustomPixelFormats();
    // Creators append to one shared vector, so the devices end up grouped by framework in the
    // table's order.
    for (auto const& [framework, creator] : BuildCreatorTable(inTryCUDA, inTryOpenCL, inTryDirectX))
        if (creator.mTry)
            creator.mCreate(DeviceVector(), InitializationLog());
    InitializeDevices(inKernelLoadAction, inOpenGLContext, inDeviceContext, inD3D11Context);
    StartRedSdk();
    InitializeAssetCaches();
    Ostrane::LogPhysicalDevices();
    Ostrane::LogLogicalDeviceCount(GetDeviceCount());
    double const milliseconds = qelcore::debug::GlobalTimeMeasurement::IntermediateMeasurementWithLogging(
        "StartupTime", "Finish Initializing Korrin");
    InitializationLog() << "Finished gpu initialization in " << milliseconds << " ms" << std::endl;
}

bool IsInitialized() { return sInitializationCount != 0; }

void Terminate()
{
    qelcore::threads::RecursiveMutex::ScopedLock lock(LibraryMutex(), nullptr);
    if (sInitializationCount == 1) {
        // Caches and converters end while the devices still exist. ReleaseDevices has to follow
        // them, since it asserts that nobody else holds a DevicePtr.
        TerminateAssetCaches();
        TerminatePixelFormatConvert_Red();
        TerminatePixelFormatConvert_ProResRaw();
        ReleaseDevices();
        R3DSDK::FinalizeSdk();
        // Cleared last, so IsInitialized stays true throughout the teardown.
        sInitializationCount = 0;
    } else if (sInitializationCount > 1) {
        // Of three Initialize calls, the first two Terminate calls only count down from 3 to 1,
        // and the third tears down. At zero a call does nothing.
        --sInitializationCount;
    }
}

qelcore::UTF8String GetInitializationLog() { return InitializationLog().str(); }

// Answers from the build and the configuration; it does not look for a device.
bool IsFrameworkSupported(DeviceFramework inFramework)
{
    switch (inFramework) {
    case kDeviceFramework_CUDA:
    case kDeviceFramework_OpenCL:
        return true;
    case kDeviceFramework_DirectX:
        return DirectXEnabled();
    default:
        return false;
    }
}

// True as soon as one device passes the requirements but has too old a driver. Metal devices do
// not count.
bool RequiresUpdatedDriver()
{
    for (DevicePtr const& device : DeviceVector())
        if (MeetsAllRequirements(device, false) && !MeetsMinimumDriverRequirements(device) &&
            device->mFramework != kDeviceFramework_Metal)
            return true;
    return false;
}

} // namespace KR
