/*
 * Feeds the base class's module handling from fields that a test fills in, in place of real module
 * files. Discovery hands over mAvailable and mDiscovered, each load returns a new handle, and
 * OnModulesLoaded fulfils the promise that WaitForRun waits on. Two locks are in play: mMutex for
 * the records made here, and the base's own mutex for mLoadedModules and mTerminating. The fields
 * a test sets are read without a lock, apart from mOnLoad, so set them before loading starts.
 */
#pragma once
// A module manager whose modules are names: it loads whatever data it was given, records the order of
// its loads and unloads, and lets a test hold a load or slow it down.

#include "core/modules/ModuleManagerCommon.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KR::Testing {

class TestModuleManager : public DeviceModuleManagerCommon {
    using RecursiveMutex = qelcore::threads::RecursiveMutex;

public:
    using DeviceModuleManagerCommon::DeviceModuleManagerCommon;

    void* LoadModuleImpl(std::string const& inName, ModuleData const& inData) override
    {
        // The hook is copied under the lock but called after its release. A hook that blocks
        // therefore holds up only its own load, and it may call Loads() without deadlocking on the
        // non-recursive mMutex.
        std::function<void(std::string const&)> hook;
        {
            std::lock_guard lock(mMutex);
            mLoads.push_back(inName);
            mLoadedData.push_back(inData);
            hook = mOnLoad;
        }
        if (hook)
            hook(inName);
        std::lock_guard lock(mMutex);
        // The value is the load's index, but the address is what identifies the module. Each int
        // has its own heap block, so handles stay valid when the vector grows, and since
        // UnloadModule frees nothing, no address comes back for a later load.
        mHandles.push_back(std::make_unique<int>(static_cast<int>(mHandles.size())));
        return mHandles.back().get();
    }
    void UnloadModule(void* inModule) override
    {
        std::lock_guard lock(mMutex);
        mUnloads.push_back(inModule);
    }
    void DiscoverModulesImpl(u64, ModuleDataMap& ioData, ModuleList& ioToLoad) override
    {
        ioData = mAvailable;
        ioToLoad = mDiscovered;
    }
    bool LoadAsyncRequiresExclusiveDeviceAccess() override { return mNeedsExclusiveAccess; }
    void OnModulesLoaded() override { mRunFinished.set_value(); }
    void* GetKernel(void* inFallback, void*, char const*, char const*) override { return inFallback; }

    // Names with one text block each.
    void MakeAvailable(std::vector<std::string> const& inNames)
    {
        for (std::string const& name : inNames)
            mAvailable[name] = {"data of " + name};
    }
    bool WaitForRun()
    {
        // Works once per manager: a second get_future throws, as does a second set_value in
        // OnModulesLoaded.
        return mRunFinished.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    std::vector<std::string> Loads()
    {
        std::lock_guard lock(mMutex);
        return mLoads;
    }
    std::vector<void*> Unloads()
    {
        std::lock_guard lock(mMutex);
        return mUnloads;
    }
    void* RecordedModule(std::string const& inKey)
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "Test");
        auto const found = mLoadedModules.find(inKey);
        return found == mLoadedModules.end() ? nullptr : found->second;
    }
    bool IsTerminating()
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "Test");
        return mTerminating;
    }

    ModuleDataMap mAvailable;
    ModuleList mDiscovered;
    bool mNeedsExclusiveAccess = false;
    std::function<void(std::string const&)> mOnLoad; // called inside each load, outside the test's mutex
    std::promise<void> mRunFinished;

    std::mutex mMutex; // guards the records
    std::vector<std::string> mLoads;
    std::vector<ModuleData> mLoadedData;
    std::vector<void*> mUnloads;
    std::vector<std::unique_ptr<int>> mHandles;
};

} // namespace KR::Testing
