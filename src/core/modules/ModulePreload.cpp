#include "core/modules/ModuleManagerCommon.h"

#include "core/config/Trace.h"

#include <Ostrane/Ostrane.h>

#include <exception>

namespace KR {

using qelcore::threads::RecursiveMutex;

void DeviceModuleManagerCommon::LoadModule()
{
    DiscoverModules();
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadModule");
    if (!IsPreloadEnabled() || mModulesToLoad[CurrentSet()].empty() || mTerminating) {
        // mLoading is left as it is: it is set only while a task is posted or running, and that task
        // ends the run. Clearing it here would let Terminate unload under the task's load.
        if (mTerminating)
            GetModuleManagerCondition().NotifyAll();
        return;
    }
    if (mLoading)
        return;
    mLoading = true;
    if (!PostNextModuleTask())
        StopLoading();
}

// False when the executor's threads cannot be started: the run ends, the modules load when they are
// found, and the next LoadModule tries again.
bool DeviceModuleManagerCommon::PostNextModuleTask()
{
    boost::weak_ptr<DeviceModuleManager> const manager = shared_from_this();
    try {
        qelcore::threads::CreateCPUBoundExecutor()->Post([manager] {
            if (auto const self = manager.lock())
                static_cast<DeviceModuleManagerCommon&>(*self).LoadNextModuleAsync();
        });
    } catch (std::exception const& inException) {
        KR_TRACE("Korrin", 0, "Loading modules: the task was not posted, " << inException.what() << TraceEndl);
        return false;
    }
    return true;
}

void DeviceModuleManagerCommon::LoadNextModuleAsync()
{
    DevicePtr device = mDevice.lock();
    if (!device) {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadNextModuleAsync");
        if (mTerminating)
            KR_TRACE("Korrin", 5, "Loading modules terminated with unavailable device" << TraceEndl);
        StopLoading();
        return;
    }
    DeviceLabel const label = LabelOf(device.get());
    bool const exclusive = LoadAsyncRequiresExclusiveDeviceAccess();
    // A shutdown holds the access while it waits for this task, so the task gives up once it closes.
    bool const acquired = exclusive && device->AcquireExclusiveAccessUnlessClosing();
    bool const closed = (exclusive && !acquired) || device->Terminated();
    if (!closed)
        LoadNextModule(label);
    if (acquired)
        device->ReleaseExclusiveAccess();
    device.reset();
    EndTask(label, closed);
}

void DeviceModuleManagerCommon::LoadNextModule(DeviceLabel const& inLabel)
{
    if (mLoadTimer.IsStopped()) {
        mLoadTimer.Start();
        KR_TRACE("Korrin", 5,
                 "Starting loading modules for device: " << inLabel.mFramework << "(" << inLabel.mGlobalIndex << ")"
                                                         << TraceEndl);
    }
    std::string name;
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadNextModuleAsync");
        ModuleList& toLoad = mModulesToLoad[CurrentSet()];
        if (toLoad.empty() || mTerminating)
            return;
        name = std::move(toLoad.back());
        toLoad.pop_back();
        if (mLoadedModules.count(name) != 0)
            return;
    }
    void* const module = LoadModuleTimed(name, nullptr);
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadNextModuleAsync");
        if (mLoadedModules.emplace(name, module).second)
            return;
    }
    UnloadModule(module); // FindModule recorded it meanwhile
}

void DeviceModuleManagerCommon::EndTask(DeviceLabel const& inLabel, bool inDeviceClosed)
{
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadNextModuleAsync");
        if (mTerminating)
            KR_TRACE("Korrin", 5,
                     "Loading modules terminated, device: " << inLabel.mFramework << "(" << inLabel.mGlobalIndex << ")"
                                                            << TraceEndl);
        if (PostIfModulesRemain(inDeviceClosed))
            return;
        if (mTerminating || inDeviceClosed) {
            StopLoading();
            return;
        }
    }
    FinishRun(inLabel);
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadNextModuleAsync");
    // A reset may have listed modules anew while the run finished; LoadModule left them to this task.
    if (!PostIfModulesRemain(false))
        StopLoading();
}

bool DeviceModuleManagerCommon::PostIfModulesRemain(bool inDeviceClosed)
{
    if (inDeviceClosed || mTerminating || mModulesToLoad[CurrentSet()].empty())
        return false;
    return PostNextModuleTask();
}

void DeviceModuleManagerCommon::StopLoading()
{
    mLoading = false;
    GetModuleManagerCondition().NotifyAll();
}

void DeviceModuleManagerCommon::FinishRun(DeviceLabel const& inLabel)
{
    OnModulesLoaded();
    mLoadTimer.Stop();
    KR_TRACE("Korrin", 5,
             "Loading modules took: " << static_cast<double>(mLoadTimer.ElapsedNanoseconds()) / 1e9 << "s, device: "
                                      << inLabel.mFramework << "(" << inLabel.mGlobalIndex << ")" << TraceEndl);
    std::size_t loaded = 0;
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadNextModuleAsync");
        loaded = mLoadedModules.size();
    }
    Ostrane::LogKernelLoadingComplete(inLabel.mFramework, inLabel.mGlobalIndex, static_cast<u32>(loaded),
                                      mLoadTimer.ElapsedMilliseconds());
}

void DeviceModuleManagerCommon::Terminate()
{
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "Terminate");
        mTerminating = true;
        while (mLoading)
            GetModuleManagerCondition().Wait(GetModuleManagerMutex());
    }
    UnloadAllModules();
}

} // namespace KR
