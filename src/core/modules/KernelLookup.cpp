#include "core/modules/KernelLookup.h"

#include <Korrin/ModuleManager.h>

namespace KR {

void* GetKernelFromModule(DevicePtr const& inDevice, char const* inModuleName, char const* inKernelName)
{
    void* const module = inDevice->FindModule(inModuleName);
    if (!module)
        return nullptr;
    return inDevice->mModuleManager->GetKernel(nullptr, module, inKernelName, inModuleName);
}

} // namespace KR
