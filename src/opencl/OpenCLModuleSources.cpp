#include "opencl/OpenCLModuleSources.h"

#include "core/config/Trace.h"
#include "core/device/DeviceRegistry.h"
#include "core/modules/ModuleManagerCommon.h"

#include <Korrin/ModuleManager.h>

#include <qelcore/Threads.h>

#include <boost/make_shared.hpp>

namespace KR {

using qelcore::threads::RecursiveMutex;

// Only discovery makes collectors.
class OpenCLModuleSourcesAccess {
public:
    static OpenCLModuleSources Make() { return {}; }
};

namespace {

bool sSourcesCollected = false; // guarded by GetModuleManagerMutex

void ReloadDevice(DevicePtr const& inDevice)
{
    if (inDevice->mFramework != kDeviceFramework_OpenCL || !inDevice->AcquireExclusiveAccessUnlessClosing())
        return;
    // Shutdown drops the manager under the exclusive access, so it is read under it.
    if (boost::shared_ptr<DeviceModuleManager> const manager = inDevice->mModuleManager;
        manager && manager->IsModulesDiscovered()) {
        manager->ResetModules();
        manager->LoadModule();
    }
    inDevice->ReleaseExclusiveAccess();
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
    qelcore::threads::CreateIOBoundExecutor()->Post(&ReloadOpenCLModules);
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

void ReloadOpenCLModules() { ForEachInitializedDevice(&ReloadDevice); }

// The library's own kernels are offered for as long as the library is loaded.
static OpenCLModuleLoader const sLibraryModules{&FillOpenCLModuleSources};

} // namespace KR
