#include "opencl/OpenCLModuleSources.h"

#include "core/config/Trace.h"
#include "core/device/DeviceRegistry.h"
#include "core/device/DeviceThreadHandler.h"
#include "core/modules/ModuleManagerCommon.h"

#include <Korrin/ModuleManager.h>

#include <qelcore/Threads.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include <exception>
#include <vector>

namespace KR {

using qelcore::threads::RecursiveMutex;

// Only discovery makes collectors.
class OpenCLModuleSourcesAccess {
public:
    static OpenCLModuleSources Make() { return {}; }
};

namespace {

bool sSourcesCollected = false; // guarded by GetModuleManagerMutex

// A device to reload, as the device registry held it. The device is held weakly and its access through
// the thread handler, so that the reload never owns a device that Terminate expects to be the last to hold.
struct ReloadTarget {
    boost::weak_ptr<Device> mDevice;
    boost::shared_ptr<DeviceThreadHandler> mThreadHandler;
};

// Under the registry's lock only while the vector is read: a host thread that holds a device's access
// may call Initialize or Terminate, which take that lock, while the reload waits for the access.
std::vector<ReloadTarget> InitializedOpenCLDevices()
{
    RecursiveMutex::ScopedLock lock(DeviceRegistryMutex(), "ReloadOpenCLModules");
    std::vector<ReloadTarget> targets;
    for (DevicePtr const& device : DeviceVector())
        if (device && device->mInitialized && device->mFramework == kDeviceFramework_OpenCL)
            targets.push_back({device, device->mThreadHandler});
    return targets;
}

void ReloadDevice(ReloadTarget const& inTarget)
{
    // A shutdown closes the handler before it takes the access; a device shut down meanwhile is skipped.
    if (!inTarget.mThreadHandler->AcquireExclusiveUnlessClosing())
        return;
    if (DevicePtr device = inTarget.mDevice.lock()) {
        device->MakeContextCurrent();
        // Shutdown drops the manager under the exclusive access, so it is read under it.
        if (boost::shared_ptr<DeviceModuleManager> const manager = device->mModuleManager;
            manager && manager->IsModulesDiscovered()) {
            manager->ResetModules();
            manager->LoadModule();
        }
        device.reset(); // before the access goes, so that a waiting shutdown finds the device free
    }
    inTarget.mThreadHandler->ReleaseExclusive();
}

} // namespace

bool OpenCLModuleSources::HasCurrentModule()
{
    KR_ASSERT(!mModules.empty(), "OpenCL module text added before any AddKernel");
    return !mModules.empty();
}

void OpenCLModuleSources::AddKernel(char const* inKey) { mModules.push_back({inKey}); }

void OpenCLModuleSources::AddKernelString(char const* inText)
{
    if (HasCurrentModule())
        mModules.back().push_back(inText);
}

void OpenCLModuleSources::AddKernelStrings(char const* const* inTexts, i32 inCount)
{
    KR_ASSERT(inCount >= 0, "Negative OpenCL module text count: " << inCount);
    if (inCount <= 0 || !HasCurrentModule())
        return;
    Module& module = mModules.back();
    module.insert(module.end(), inTexts, inTexts + inCount);
}

OpenCLModuleSourceRegistry& GetOpenCLModuleSourceRegistry()
{
    static OpenCLModuleSourceRegistry sRegistry;
    return sRegistry;
}

OpenCLModuleLoader::OpenCLModuleLoader(FillFunction inFill) : mFill(boost::make_shared<FillFunction>(std::move(inFill)))
{
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "OpenCLModuleLoader::OpenCLModuleLoader");
    GetOpenCLModuleSourceRegistry().push_back(mFill);
    if (!sSourcesCollected)
        return;
    sSourcesCollected = false;
    // Without the executor's threads the sources are collected by the next Initialize instead.
    try {
        qelcore::threads::CreateIOBoundExecutor()->Post(&ReloadOpenCLModules);
    } catch (std::exception const& inException) {
        KR_TRACE("Korrin", 0, "OpenCL modules not reloaded, " << inException.what() << TraceEndl);
    }
}

OpenCLModuleLoader::~OpenCLModuleLoader()
{
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "OpenCLModuleLoader::~OpenCLModuleLoader");
    mFill.reset();
}

void CollectOpenCLModuleSources(boost::function<void(OpenCLModuleSources const&)> const& inConsume)
{
    for (auto const& entry : GetOpenCLModuleSourceRegistry()) {
        boost::shared_ptr<OpenCLModuleLoader::FillFunction> const fill = entry.lock();
        if (!fill)
            continue;
        OpenCLModuleSources sources = OpenCLModuleSourcesAccess::Make();
        (*fill)(sources);
        inConsume(sources);
    }
    sSourcesCollected = true;
}

bool AreOpenCLModuleSourcesCollected()
{
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "AreOpenCLModuleSourcesCollected");
    return sSourcesCollected;
}

void ReloadOpenCLModules()
{
    for (ReloadTarget const& target : InitializedOpenCLDevices())
        ReloadDevice(target);
}

// The library's own kernels are offered for as long as the library is loaded.
static OpenCLModuleLoader const sLibraryModules{&FillOpenCLModuleSources};

} // namespace KR
