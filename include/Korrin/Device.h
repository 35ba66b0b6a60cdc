#pragma once
// A compute device of one framework, the object behind every DevicePtr.
//
// Locks: a device has an exclusive access, re-entrant per thread, that callers hold around GPU work
// (launches, copies, pool allocations), and a reservation, a shared lock that host code holds around
// longer stretches of use. The thread that constructs a device holds both until the device's
// initialisation releases them; Shutdown takes both again, reservation first.

#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <qelcore/Threads.h>
#include <qelcore/Utility.h>
#include <qelmediatypes/PixelAspectRatio.h>
#include <qelmediatypes/PixelFormat.h>

#include <boost/date_time/posix_time/ptime.hpp>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <atomic>
#include <memory>
#include <set>
#include <string>

struct ID3D11Device;
struct ID3D11DeviceContext;

namespace KR {

class CommandQueue;
class MemoryManager;
class DeviceModuleManager;
class DeviceBufferManager;
class TextureHandler;
class DeviceThreadHandler;
class DeviceOffscreenContextHandler;
class Device;

using DevicePtr = boost::shared_ptr<Device>;

// Intel's WGL and OpenCL sharing entry points; mFound only when all three were found.
struct WGL_INTEL_cl_sharing_info {
    void* mTexture2DFromCLImage = nullptr;
    void* mAcquireCLObjects = nullptr;
    void* mReleaseCLObjects = nullptr;
    bool mFound = false;
};

// The host's description of one frame in the AMD SSG frame cache; the cache keeps every field but the
// state and the last access as the host gave it.
struct SSGFrameInfo {
    qelmediatypes::PixelFormat mPixelFormat;
    u32 mValues[2];
    qelmediatypes::PixelAspectRatio mPixelAspectRatio;
    u32 mMoreValues[3];
    u32 mCacheState;                      // 0 cached, 1 not cached, anything else neither
    boost::posix_time::ptime mLastAccess; // local time, renewed by every successful read
};

// The AMD SSG frame cache of a device, which the host reaches through KR::Device::mSSGManager. This base
// answers false to every question and does nothing.
class KR_EXPORT DeviceSSGManager {
public:
    virtual ~DeviceSSGManager();
    // inBuffer is the device buffer (a cl_mem on OpenCL); its first inBytes go to the frame's file at inFileOffset.
    virtual bool WriteFrame(void* inBuffer, u64 inBytes, u64 inFileOffset, qelcore::utility::Guid const& inFrame);
    // Queues the read of inBytes of the frame's file from inFileOffset into the start of outBuffer; work
    // queued on the device's default queue afterwards sees the data.
    virtual bool ReadFrame(void* outBuffer, u64 inBytes, u64 inFileOffset, qelcore::utility::Guid const& inFrame);
    virtual bool AdoptCachedFrame(qelcore::utility::Guid const& inFrame, SSGFrameInfo const& inInfo);
    virtual bool IsFrameCached(qelcore::utility::Guid const& inFrame);
    virtual void GetFrameInfo(qelcore::utility::Guid const& inFrame, SSGFrameInfo& outInfo);
    virtual void SetFrameInfo(qelcore::utility::Guid const& inFrame, SSGFrameInfo const& inInfo);
};

class KR_EXPORT Device : public boost::enable_shared_from_this<Device> {
public:
    virtual ~Device();

    virtual bool Supports16F();
    virtual bool IsSSGEnabled();
    virtual bool SupportsSSG();
    virtual void SetSSGEnabled(bool inEnabled);
    virtual bool SupportsTextureAccessMode(AccessMode inMode);
    virtual void* GetPlatformHandle();
    virtual void* GetDeviceHandle() = 0;
    virtual void* GetContextHandle() = 0;
    virtual void* GetD3D11Device();
    virtual void* GetD3D11DeviceContext();
    virtual std::shared_ptr<qelcore::threads::RecursiveMutex> GetD3D11ContextMutex();
    virtual bool SupportsIntelSubgroups();
    virtual bool CreateD3D11Device(ID3D11Device** outDevice, ID3D11DeviceContext** outContext);
    virtual bool MeetsMinimumDriverRequirements() = 0;
    virtual bool MeetsMinimumComputeCapability() = 0;
    // Called at the end of every AcquireExclusiveAccess, outside the access's own mutex.
    virtual void MakeContextCurrent();
    virtual void Reserved();
    virtual void OnTerminate();
    virtual bool HasContext() = 0;
    virtual void Synchronize() = 0;
    virtual bool CreateContext(bool inFirstOfFramework) = 0;
    // Also called when there is no context, and then does nothing.
    virtual void DestroyContext() = 0;
    // Creates the default queue, both memory managers, the module manager and the texture handler.
    virtual void InitializeResources(u64 inDeviceSoftLimit, u64 inDeviceHardLimit, u64 inHostSoftLimit,
                                     u64 inHostHardLimit) = 0;

    // Called by Initialize: stores the host's OpenGL, device and Direct3D 11 contexts, then initialises.
    void Initialize(KernelLoadAction inKernelLoadAction, void* inOpenGLContext, void* inDeviceContext,
                    void* inD3D11Context);
    void InitializeImpl(KernelLoadAction inKernelLoadAction);
    void Shutdown(bool inTerminate);
    // Re-reads "KR.ProfileKernels" and "EnableDogEars"; re-initialises an initialised device when
    // profiling changes.
    void ResetDebugFlags();
    // The module of that name, or null; null on a device that is not initialised or has been terminated.
    void* FindModule(std::string inName);

    // Once the device is terminated, every thread but the one that shut it down returns at once without
    // the access, and every thread, that one too, without the reservation; a release then does nothing,
    // and the operations refuse the device.
    void AcquireExclusiveAccess();
    void ReleaseExclusiveAccess();
    bool CurrentThreadHasExclusiveAccess();
    // For tasks that run on behalf of the device: like AcquireExclusiveAccess, but gives up and answers
    // false once the device is being shut down, so that a shutdown that holds the access can wait for
    // the task.
    bool AcquireExclusiveAccessUnlessClosing();
    void AcquireReservation(bool inExclusive);
    void ReleaseReservation(bool inExclusive);
    // The device's executor, made on the first call; empty when its thread cannot be started.
    boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> GetExecutor();
    void SetExecutor(boost::shared_ptr<qelcore::threads::AsyncThreadedExecutor> const& inExecutor);
    void* GetOffscreenOpenGLContextHandle() const;
    void* GetOffscreenOpenGLDeviceHandle() const;
    // Empty unless "QZ.disable_WGL_INTEL_cl_sharing" is off and the offscreen context offers the extension.
    WGL_INTEL_cl_sharing_info GetWGL_INTEL_cl_sharing_info_OffscreenGL() const;

    bool Terminated() const { return mTerminated; }

    boost::shared_ptr<CommandQueue> mDefaultCommandQueue;
    boost::shared_ptr<MemoryManager> mDeviceMemoryManager;
    boost::shared_ptr<MemoryManager> mHostMemoryManager;
    boost::shared_ptr<DeviceModuleManager> mModuleManager;
    boost::shared_ptr<DeviceBufferManager> mBufferManager;
    bool mInitialized = false;
    bool mTerminated = false;
    u32 mFrameworkIndex;
    u32 mGlobalIndex;
    DeviceFramework mFramework = kDeviceFramework_CUDA;
    DeviceType mType = kDeviceType_GPU;
    DeviceVendor mVendor = kDeviceVendor_NotSet;
    DeviceVendor mPlatformVendor = kDeviceVendor_NotSet;
    // Drawn from one process-wide counter at every initialisation, so no two initialisations of any
    // devices share a value and kernel caches never confuse a new device with a destroyed one.
    u64 mContextGeneration = 0;
    std::set<std::string> mExtensions;
    std::string mName = std::string(255, '\0');
    double mComputeCapability = -1.0; // CUDA compute capability, OpenCL platform version, D3D12 shader model
    double mDriverVersion = -1.0;     // CUDA driver version, OpenCL device version, D3D12 feature level
    u64 mTotalMemory = 0;
    u64 mMemoryBudget = 0; // 0: no budget; otherwise it replaces mTotalMemory for the pool limits
    bool mProfileKernels = false;
    bool mGLSharing = false;
    u32 mInstructionWidth = 1;
    u32 mComputeUnits = 0;
    i64 mMax2DWidth = -1;
    i64 mMax2DHeight = -1;
    bool mIntegrated = false;
    bool mZeroCopy = false;
    std::atomic<bool> mReportRuntimeErrors{true};
    u64 mReserved = 0;
    bool mReservedFlags[3] = {false, true, false};
    boost::shared_ptr<DeviceSSGManager> mSSGManager;
    boost::shared_ptr<DeviceThreadHandler> mThreadHandler;
    boost::shared_ptr<DeviceOffscreenContextHandler> mOffscreenContextHandler;
    boost::shared_ptr<TextureHandler> mTextureHandler;

protected:
    Device(u32 inIndexInFramework, u32 inGlobalIndex);

private:
    void CreateOffscreenContext();
    void DestroyOffscreenContext();
};

// framework x 4 + index within the framework. Only devices with an index below 4 have a slot; every
// other device gets kDeviceSlotCount, which no table holds, rather than another device's slot.
inline u32 DeviceSlotIndex(Device const& inDevice)
{
    if (inDevice.mFrameworkIndex >= kMaxDevicesPerFramework || inDevice.mFramework >= kDeviceFramework_None)
        return kDeviceSlotCount;
    return static_cast<u32>(inDevice.mFramework) * kMaxDevicesPerFramework + inDevice.mFrameworkIndex;
}

// Takes the device's exclusive access for its lifetime; an empty pointer does nothing.
class KR_EXPORT ScopedExclusiveDeviceAccess {
public:
    explicit ScopedExclusiveDeviceAccess(DevicePtr inDevice);
    ~ScopedExclusiveDeviceAccess();
    ScopedExclusiveDeviceAccess(ScopedExclusiveDeviceAccess const&) = delete;
    ScopedExclusiveDeviceAccess& operator=(ScopedExclusiveDeviceAccess const&) = delete;

private:
    DevicePtr mDevice;
};

// The requirement checks of Initialize; each is false for an empty pointer.
KR_EXPORT bool MeetsDeviceCount(DevicePtr const& inDevice);
KR_EXPORT bool MeetsMinimumComputeCapability(DevicePtr const& inDevice);
KR_EXPORT bool MeetsMinimumComputeUnitRequirements(DevicePtr const& inDevice);
KR_EXPORT bool MeetsMinimumDriverRequirements(DevicePtr const& inDevice);
KR_EXPORT bool MeetsMinimumMemoryRequirements(DevicePtr const& inDevice);
// Driver (when asked), compute capability, memory, compute units, device count; stops at the first failure.
KR_EXPORT bool MeetsAllRequirements(DevicePtr const& inDevice, bool inCheckDriver);

constexpr u64 kMinimumDeviceMemory = 802160640; // 765 MiB
constexpr u32 kMinimumIntelComputeUnits = 20;

} // namespace KR
