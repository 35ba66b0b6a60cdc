#pragma once
// The module manager of an OpenCL device: modules come from the registered source callbacks
// (OpenCLModuleLoader), one cl_program each, built from the on-disk binary cache when it holds this
// device's build of the same source, otherwise compiled from source and written to the cache.
//
// Vendor variants: a key "Name_<Vendor>" serves the module "Name" on a device of that vendor and is
// ignored on every other. A device of vendor Unknown (a CPU device accepted on an unknown platform) is
// also served a module that exists only in variants: when the set has no "Name" and no "Name_Unknown"
// key, it takes the variant of the lowest vendor value (AMD before Intel before NVIDIA, ...).
//
// The programs are built for the device's GetDeviceHandle (cl_device_id) in its GetContextHandle
// (cl_context). The device makes its manager with new (small-block allocation) into a shared owner.

#include "core/modules/ModuleManagerCommon.h"

#include <qelcore/Allocator.h>

#include <Korrin/CommandQueue.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace KR {

class OpenCLDeviceModuleManager : public qelcore::allocator::Allocated<OpenCLDeviceModuleManager>,
                                  public DeviceModuleManagerCommon {
public:
    explicit OpenCLDeviceModuleManager(DevicePtr const& inDevice) : DeviceModuleManagerCommon(inDevice) {}
    ~OpenCLDeviceModuleManager() override;

    // A new KernelObject holding a new cl_kernel, null when it cannot be made. The manager owns it until
    // the module is unloaded, so the operations' kernel caches may keep it for the context generation.
    void* GetKernel(void* inFallback, void* inModule, char const* inKernelName, char const* inModuleName) override;
    // The cl_program, or null when the device is gone or the source build fails.
    void* LoadModuleImpl(std::string const& inName, ModuleData const& inData) override;
    void UnloadModule(void* inModule) override;
    // Runs every live source callback (the caller holds GetModuleManagerMutex).
    void DiscoverModulesImpl(u64 inSetIndex, ModuleDataMap& ioData, ModuleList& ioToLoad) override;
    void OnModulesLoaded() override;
    // "KR.OpenCL.LoadAsyncRequiresExclusiveDeviceAccess": 0 false, positive true; otherwise true for a
    // device below OpenCL 1.1.
    bool LoadAsyncRequiresExclusiveDeviceAccess() override;

private:
    void ReleaseKernels(void* inModule);

    std::mutex mKernelsLock; // guards mKernels
    std::map<void*, std::vector<std::unique_ptr<KernelObject>>> mKernels;
};

} // namespace KR
