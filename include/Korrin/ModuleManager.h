#pragma once
// The kernel-module manager of a device: discovery, loading on demand or ahead of time, kernel lookup.

#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <boost/enable_shared_from_this.hpp>

#include <string>

namespace KR {

class KR_EXPORT DeviceModuleManager : public boost::enable_shared_from_this<DeviceModuleManager> {
public:
    virtual ~DeviceModuleManager();
    // Starts a preload run.
    virtual void LoadModule() = 0;
    virtual bool IsModulesDiscovered() = 0;
    virtual void ResetModules() = 0;
    virtual void UnloadAllModules() = 0;
    // Waits for a preload run to stop, then unloads every module.
    virtual void Terminate() = 0;
    // inName is the caller's source path or a module name; the key is its file title without "Node".
    virtual void* FindModule(std::string inName) = 0;
    // The kernel handle, or inFallback when the module has no such kernel.
    virtual void* GetKernel(void* inFallback, void* inModule, char const* inKernelName, char const* inModuleName) = 0;
    virtual void DiscoverModules() = 0;
    virtual void SetKernelCacheConfig(void* inKernel, int inCachePreference);
    virtual void ApplyKernelLoadAction(KernelLoadAction inAction) = 0;
};

} // namespace KR
