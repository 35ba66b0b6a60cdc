#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/EventPoll.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/ModuleManager.h>

#include "core/config/Config.h"
#include "core/device/DeviceThreadHandler.h"
#include "core/device/OffscreenContextHandler.h"
#include "core/device/ResumeEventPoll.h"

#include <Ostrane/Ostrane.h>
#include <qelcore/Utility.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>

namespace KR {
namespace {

// One counter for all devices of the process, so that a generation is never seen twice.
std::atomic<u64> sContextGenerations{0};

constexpr u64 kMaximumHostPoolBase = u64{20} << 30;

u64 ScaleInFloat(u64 inBytes, float inFactor) { return static_cast<u64>(static_cast<float>(inBytes) * inFactor); }

} // namespace

Device::Device(u32 inIndexInFramework, u32 inGlobalIndex)
    : mFrameworkIndex(inIndexInFramework), mGlobalIndex(inGlobalIndex),
      mSSGManager(boost::make_shared<DeviceSSGManager>()), mThreadHandler(boost::make_shared<DeviceThreadHandler>()),
      mOffscreenContextHandler(boost::make_shared<DeviceOffscreenContextHandler>())
{
}

Device::~Device() = default;

void Device::Initialize(KernelLoadAction inKernelLoadAction, void* inOpenGLContext, void* inDeviceContext,
                        void* inD3D11Context)
{
    DeviceOffscreenContextHandler& handler = *mOffscreenContextHandler;
    handler.mOwnsContext = inOpenGLContext == nullptr || inDeviceContext == nullptr;
    handler.mGLContext = static_cast<HGLRC>(inOpenGLContext);
    handler.mDeviceContext = static_cast<HDC>(inDeviceContext);
    handler.mD3D11Context = inD3D11Context;
    InitializeImpl(inKernelLoadAction);
}

void Device::InitializeImpl(KernelLoadAction inKernelLoadAction)
{
    ResetDebugFlags();
    bool const first = !GetPrimaryDevice(mFramework);
    if (mOffscreenContextHandler->mOwnsContext && first)
        CreateOffscreenContext();
    mContextGeneration = ++sContextGenerations;
    if (!CreateContext(first)) {
        mInitialized = false;
        return;
    }

    u64 const memory = mMemoryBudget != 0 ? mMemoryBudget : mTotalMemory;
    u64 const ram = std::min(qelcore::utility::TotalPhysicalMemory(), kMaximumHostPoolBase);
    auto const factor = static_cast<u64>(static_cast<i64>(ReadConfigInt("KR.HostPoolFactor", 10, 0)));
    u64 const hostHardLimit = factor * ram / 100;
    InitializeResources(ScaleInFloat(memory, 0.5f), ScaleInFloat(memory, 0.75f), hostHardLimit / 2, hostHardLimit);
    if (!mDefaultCommandQueue || !mDeviceMemoryManager || !mHostMemoryManager || !mModuleManager || !mTextureHandler) {
        // A device without its resources must not look usable; nor may it keep a context that Shutdown
        // would take the locks for, since the creating thread still holds them.
        mTextureHandler.reset();
        mModuleManager.reset();
        mDefaultCommandQueue.reset();
        DestroyContext();
        mInitialized = false;
        return;
    }

    mInitialized = true;
    mTerminated = false;
    mReserved = 0;
    wglMakeCurrent(nullptr, nullptr);
    mThreadHandler->SetClosing(false);
    ResumeEventPoll(*this);
    ReleaseExclusiveAccess();
    mModuleManager->ApplyKernelLoadAction(inKernelLoadAction);
    ReleaseReservation(true);
    Ostrane::LogKRDevice(mName, static_cast<u32>(mTotalMemory), GetDeviceFrameworkName(mFramework), mGlobalIndex,
                         GetVendorName(mVendor), GetDeviceTypeName(mType), mDriverVersion, mIntegrated,
                         mComputeCapability, static_cast<int>(mInstructionWidth));
}

void Device::Shutdown(bool inTerminate)
{
    // Tasks of the device that wait for its exclusive access give up from here on, so that the waits
    // below for the executor and the module loader cannot wait for a task that waits for this thread.
    mThreadHandler->SetClosing(true);
    if (HasContext()) {
        AcquireReservation(true);
        AcquireExclusiveAccess();
    }
    if (inTerminate) {
        mThreadHandler->StopExecutor();
        OnTerminate();
    }
    if (mDeviceMemoryManager)
        mDeviceMemoryManager->Purge(kAllBytes);
    if (mHostMemoryManager)
        mHostMemoryManager->Purge(kAllBytes);
    if (mDefaultCommandQueue)
        Synchronize();
    if (inTerminate) {
        DevicePtr self = GetDevice(mGlobalIndex);
        if (self.get() != this)
            self = weak_from_this().lock();
        TerminateEventPoll(self);
        mDeviceMemoryManager.reset();
        mHostMemoryManager.reset();
    }
    if (mModuleManager)
        mModuleManager->Terminate();
    mTextureHandler.reset();
    mDefaultCommandQueue.reset();
    if (mModuleManager) {
        mModuleManager->ResetModules();
        mModuleManager.reset();
    }
    DestroyContext();
    DestroyOffscreenContext();
    if (inTerminate) {
        mTerminated = true;
        // Threads waiting for the access or the reservation wake and find the device terminated.
        mThreadHandler->Terminate();
    }
}

void Device::ResetDebugFlags()
{
    bool const old = mProfileKernels;
    mProfileKernels = ReadConfigBool("KR.ProfileKernels", false) && ReadConfigBool("EnableDogEars", false);
    // A terminated device is never initialised again: the library's next initialisation makes new devices.
    if (mProfileKernels != old && mContextGeneration != 0 && !mTerminated) {
        Shutdown(false);
        InitializeImpl(kKernelLoadAction_Preload);
    }
}

void* Device::FindModule(std::string inName)
{
    return mModuleManager ? mModuleManager->FindModule(std::move(inName)) : nullptr;
}

void Device::CreateOffscreenContext() { mOffscreenContextHandler->Create(); }

void Device::DestroyOffscreenContext() { mOffscreenContextHandler->Destroy(); }

void* Device::GetOffscreenOpenGLContextHandle() const { return mOffscreenContextHandler->mGLContext; }

void* Device::GetOffscreenOpenGLDeviceHandle() const { return mOffscreenContextHandler->mDeviceContext; }

} // namespace KR
