#pragma once
// The CUDA part of a device's module manager. Module files (PTX text or cubin images, told apart by the
// driver) lie in the folder "PTX" beside the host executable, or, for devices below compute capability
// 3.0 and 4.0, in its subfolders "cubin20" and "cubin30" where those exist; a file's title is its module's
// name. Loads need the device's context, so background loads hold the device's exclusive access.

#include <Korrin/CommandQueue.h>

#include "core/modules/ModuleManagerCommon.h"

#include <qelcore/Allocator.h>

#include <boost/filesystem/path.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace KR {

class CUDADeviceModuleManager : public qelcore::allocator::Allocated<CUDADeviceModuleManager>,
                                public DeviceModuleManagerCommon {
public:
    explicit CUDADeviceModuleManager(DevicePtr const& inDevice) : DeviceModuleManagerCommon(inDevice) {}
    ~CUDADeviceModuleManager() override;

    // A new KernelObject for the CUfunction, or inFallback. The manager owns it until its module is unloaded,
    // so that kernel caches may keep it for the context generation.
    void* GetKernel(void* inFallback, void* inModule, char const* inKernelName, char const* inModuleName) override;
    // The driver's result.
    void SetKernelCacheConfig(void* inKernel, int inCachePreference) override;
    // The CUmodule of the first data block, or null after an assertion with the driver's result.
    void* LoadModuleImpl(std::string const& inName, ModuleData const& inData) override;
    void UnloadModule(void* inModule) override;
    void DiscoverModulesImpl(u64 inSetIndex, ModuleDataMap& ioData, ModuleList& ioToLoad) override;
    bool OnModuleNotFound(std::string const&) override { return false; }
    // 2 from compute capability 3.0 on, 1 for 2.x, 0 for 1.x.
    u64 GetModuleSetIndex() override;
    void OnModulesLoaded() override {}
    bool LoadAsyncRequiresExclusiveDeviceAccess() override { return true; }

    // The folder the device's modules come from, below inRoot (the "PTX" folder).
    static boost::filesystem::path ModuleFolder(boost::filesystem::path const& inRoot, double inComputeCapability);

private:
    void ForgetKernels(void* inModule);

    std::mutex mKernelsLock; // guards mKernels
    std::map<void*, std::vector<std::unique_ptr<KernelObject>>> mKernels;
};

} // namespace KR
