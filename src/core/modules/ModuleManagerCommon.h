#pragma once
// What every framework's module manager does alike: discovery once per module set, loading on first
// look-up or ahead of time on the host's CPU-bound executor (one module per task, one task per manager
// at a time), kernel look-up through the backend, and unloading at shutdown. A backend supplies the
// framework work: discovering the module data, building or loading a module, finding a kernel and
// unloading.
//
// Lock: one process-wide recursive mutex (GetModuleManagerMutex) guards every container and flag of
// every manager; loads and the unload of a duplicate run outside it. Terminate waits on the
// process-wide condition variable until the manager's preload task has returned.

#include <Korrin/Device.h>
#include <Korrin/ModuleManager.h>

#include "core/modules/Stopwatch.h"

#include <qelcore/String.h>
#include <qelcore/Threads.h>

#include <boost/weak_ptr.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace KR {

// Both made on first use, safely when several threads arrive together; shared with the OpenCL
// module-loader registry.
qelcore::threads::RecursiveMutex& GetModuleManagerMutex();
qelcore::threads::ConditionVariable& GetModuleManagerCondition();

// The key of a look-up name, which is a module name or the caller's source path (with either
// separator): the file title, without folder and extension, with every "Node" removed.
std::string ModuleKeyFromName(std::string const& inName);

class DeviceModuleManagerCommon : public DeviceModuleManager {
public:
    // Text blocks of one module: OpenCL the pieces of the program source, CUDA the module file first.
    using ModuleData = std::vector<std::string>;
    // By module name, or module name + "_" + vendor name for a vendor's own version.
    using ModuleDataMap = std::map<std::string, ModuleData>;
    using ModuleList = std::vector<std::string>;

    static constexpr u64 kModuleSetCount = 3;
    static constexpr std::size_t kRecordedRequests = 10;
    static constexpr float kExcessiveLoadMilliseconds = 2000.0f;

    explicit DeviceModuleManagerCommon(DevicePtr const& inDevice);
    ~DeviceModuleManagerCommon() override;

    // Starts a preload run unless preloading is off, nothing is left to load or Terminate was called.
    void LoadModule() override;
    bool IsModulesDiscovered() override;
    void ResetModules() override;
    // Takes no lock: called once no preload task runs.
    void UnloadAllModules() override;
    // Waits for the preload task of this manager to return, then unloads every module. Afterwards no
    // run starts; FindModule still loads synchronously. A task that needs the device's exclusive access
    // gives up once the device is closing, so a caller that holds the access (Device::Shutdown) does not
    // wait for it.
    void Terminate() override;
    void* FindModule(std::string inName) override;
    void DiscoverModules() override;
    // 2 turns preloading on and starts a run; 1 discovers; others do nothing.
    void ApplyKernelLoadAction(KernelLoadAction inAction) override;

    // The module built or loaded from its data, or null.
    virtual void* LoadModuleImpl(std::string const& inName, ModuleData const& inData) = 0;
    // Must accept null.
    virtual void UnloadModule(void* inModule) = 0;
    // Fills the set's data with every module available to the device, and its list with the names to preload.
    virtual void DiscoverModulesImpl(u64 inSetIndex, ModuleDataMap& ioData, ModuleList& ioToLoad) = 0;
    // For a device of vendor Unknown (a processor's runtime, a software adapter): each module that ioData
    // holds only in variants of other vendors ("<name>_<Vendor>") is also served under its plain name, from
    // the variant of the lowest vendor value, and queued for loading. Does nothing for any other vendor.
    static void ServeVariantsToUnknownVendor(DeviceVendor inVendor, ModuleDataMap& ioData, ModuleList& ioToLoad);
    virtual bool OnModuleNotFound(std::string const& inName);
    virtual u64 GetModuleSetIndex();
    // Called once at the end of every completed preload run.
    virtual void OnModulesLoaded();
    // True: each preload task holds the device's exclusive access while it loads.
    virtual bool LoadAsyncRequiresExclusiveDeviceAccess();
    virtual bool IsPreloadEnabled();

    // The data stored under the vendor key, else under the name.
    bool GetModuleData(std::string const& inName, ModuleData& outData);
    // Loads and reports a load longer than kExcessiveLoadMilliseconds.
    void* LoadModuleTimed(std::string const& inName, float* outMilliseconds);
    // Loads; an exception raised by the framework's build or load yields null when the host's filter
    // accepts it, and goes on otherwise.
    void* LoadModuleGuarded(std::string const& inName, ModuleData const& inData);
    // The preloader's task: one module, then the next task or the end of the run.
    void LoadNextModuleAsync();

    // Reads a file of 1 to 4 294 967 294 bytes whole; otherwise leaves outData unchanged.
    static void ReadFile(qelcore::UTF16String const& inPath, std::string& outData);
    // Replaces the file in one step (written beside it, then renamed over it), so that a reader or a
    // failed write never leaves a partial file; data of more than 4 294 967 294 bytes gives an empty file.
    static void WriteFile(qelcore::UTF16String const& inPath, std::string const& inData);

protected:
    // Guarded by GetModuleManagerMutex.
    ModuleList mModulesToLoad[kModuleSetCount]; // the preloader takes names from the back
    ModuleDataMap mModuleData[kModuleSetCount];
    std::map<std::string, void*> mLoadedModules; // null where a preload failed
    boost::weak_ptr<Device> mDevice;
    std::vector<std::string> mRequestedModules; // the first distinct keys asked of FindModule
    Stopwatch mLoadTimer;                       // one preload run; used by the preload tasks only
    bool mPreload = false;
    // A preload task of this manager is posted or running. Only the task ends a run, so Terminate,
    // which waits for it to clear, never unloads under a load.
    bool mLoading = false;
    bool mTerminating = false;

private:
    // How traces and reports name the device; "Unknown" and -1 once it is gone.
    struct DeviceLabel {
        std::string mFramework = "Unknown";
        int mGlobalIndex = -1;
        u32 mFrameworkIndex = 0;
    };
    static DeviceLabel LabelOf(Device const* inDevice);

    u64 CurrentSet();
    bool PostNextModuleTask();
    void LoadNextModule(DeviceLabel const& inLabel);
    void EndTask(DeviceLabel const& inLabel, bool inDeviceClosed);
    bool PostIfModulesRemain(bool inDeviceClosed);
    void StopLoading();
    void FinishRun(DeviceLabel const& inLabel);
    void ReportExcessiveLoadTime(std::string const& inName, float inMilliseconds);
};

} // namespace KR
