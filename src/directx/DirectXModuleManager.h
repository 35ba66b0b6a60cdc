#pragma once
// The Direct3D 12 part of a device's module manager. A module is a folder below "PTX/DirectX" beside the
// host executable; each file <Kernel>-cs.cso in it is the compiled compute shader of one kernel, whose
// root signature comes from the shader or, when it carries none, from <Kernel>.sig beside it. Loading a
// module makes every kernel's root signature and pipeline state; the pipelines are compiled by the
// runtime when first dispatched. Loads need no exclusive access to the device.

#include "core/modules/ModuleManagerCommon.h"

#include "directx/DirectXKernelData.h"

#include <qelcore/Allocator.h>
#include <qelcore/Files.h>

#include <d3d12.h>

#include <map>
#include <string>

namespace KR {

// The kernels of one module by name (compared as bytes). It does not change once loaded, so the address
// of a record stays valid until the module is unloaded.
using DirectXModule = std::map<std::string, DirectXKernelData>;

class DirectXDeviceModuleManager : public qelcore::allocator::Allocated<DirectXDeviceModuleManager>,
                                   public DeviceModuleManagerCommon {
public:
    explicit DirectXDeviceModuleManager(DevicePtr const& inDevice) : DeviceModuleManagerCommon(inDevice) {}
    ~DirectXDeviceModuleManager() override;

    // The module's DirectXKernelData of that name, or null after a trace; inFallback is not used.
    void* GetKernel(void* inFallback, void* inModule, char const* inKernelName, char const* inModuleName) override;
    void SetKernelCacheConfig(void*, int) override {}
    // A new DirectXModule from the one folder of inData, or null.
    void* LoadModuleImpl(std::string const& inName, ModuleData const& inData) override;
    void UnloadModule(void* inModule) override;
    // Each subfolder of the module folder, by its name, with its full path as the module's one source.
    void DiscoverModulesImpl(u64 inSetIndex, ModuleDataMap& ioData, ModuleList& ioToLoad) override;
    bool OnModuleNotFound(std::string const&) override { return false; }
    u64 GetModuleSetIndex() override { return 0; }
    void OnModulesLoaded() override {}
    bool LoadAsyncRequiresExclusiveDeviceAccess() override { return false; }

    // A deserializer of the kernel's root-signature file <inFolder>/<inKernelName>.sig, or the failing code
    // (E_FAIL when there is no such file) after a trace.
    static HRESULT ReadRootSignatureFile(qelcore::filesupport::Dir const& inFolder,
                                         qelcore::UTF16String const& inKernelName,
                                         ComRef<ID3D12RootSignatureDeserializer>& outDeserializer);
};

} // namespace KR
