#include "core/modules/ModuleManagerCommon.h"

#include <algorithm>

namespace KR {

using qelcore::threads::RecursiveMutex;

// Never destroyed: a preload task on the host's executor may still take them while the process exits.
RecursiveMutex& GetModuleManagerMutex()
{
    static auto* const sMutex = new RecursiveMutex("ModuleManager");
    return *sMutex;
}

qelcore::threads::ConditionVariable& GetModuleManagerCondition()
{
    static auto* const sCondition = new qelcore::threads::ConditionVariable;
    return *sCondition;
}

std::string ModuleKeyFromName(std::string const& inName)
{
    std::string::size_type const folder = inName.find_last_of("\\/");
    std::string key = folder == std::string::npos ? inName : inName.substr(folder + 1);
    std::string::size_type const extension = key.rfind('.');
    if (extension != std::string::npos)
        key.erase(extension);
    for (std::string::size_type node = key.find("Node"); node != std::string::npos; node = key.find("Node", node))
        key.erase(node, 4);
    return key;
}

DeviceModuleManager::~DeviceModuleManager() = default;

void DeviceModuleManager::SetKernelCacheConfig(void*, int) {}

DeviceModuleManagerCommon::DeviceModuleManagerCommon(DevicePtr const& inDevice) : mDevice(inDevice) {}

DeviceModuleManagerCommon::~DeviceModuleManagerCommon() = default;

bool DeviceModuleManagerCommon::OnModuleNotFound(std::string const&) { return false; }

u64 DeviceModuleManagerCommon::GetModuleSetIndex() { return 0; }

void DeviceModuleManagerCommon::OnModulesLoaded() {}

bool DeviceModuleManagerCommon::LoadAsyncRequiresExclusiveDeviceAccess() { return false; }

bool DeviceModuleManagerCommon::IsPreloadEnabled() { return mPreload; }

DeviceModuleManagerCommon::DeviceLabel DeviceModuleManagerCommon::LabelOf(Device const* inDevice)
{
    if (!inDevice)
        return {};
    return {GetDeviceFrameworkName(inDevice->mFramework), static_cast<int>(inDevice->mGlobalIndex),
            inDevice->mFrameworkIndex};
}

u64 DeviceModuleManagerCommon::CurrentSet() { return std::min(GetModuleSetIndex(), kModuleSetCount - 1); }

void DeviceModuleManagerCommon::DiscoverModules()
{
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "DiscoverModules");
    u64 const set = CurrentSet();
    if (!mModuleData[set].empty())
        return;
    ModuleList& toLoad = mModulesToLoad[set];
    DiscoverModulesImpl(set, mModuleData[set], toLoad);
    // Taken from the back: the most used modules load first.
    for (char const* name : {"PixelFormatConvert_420", "Composite", "Motion", "Fills", "PixelFormatConvert_444"})
        toLoad.emplace_back(name);
    for (auto const& [name, module] : mLoadedModules) {
        auto const found = std::find(toLoad.begin(), toLoad.end(), name);
        if (found != toLoad.end())
            toLoad.erase(found);
    }
}

bool DeviceModuleManagerCommon::IsModulesDiscovered()
{
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "IsModulesDiscovered");
    return !mModuleData[CurrentSet()].empty();
}

void DeviceModuleManagerCommon::ResetModules()
{
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "ResetModules");
    u64 const set = CurrentSet();
    mModuleData[set].clear();
    mModulesToLoad[set].clear();
}

void DeviceModuleManagerCommon::UnloadAllModules()
{
    for (auto const& [name, module] : mLoadedModules)
        UnloadModule(module);
    mLoadedModules.clear();
}

void DeviceModuleManagerCommon::ApplyKernelLoadAction(KernelLoadAction inAction)
{
    if (inAction == kKernelLoadAction_Preload) {
        {
            RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadModule");
            mPreload = true;
        }
        LoadModule();
    } else if (inAction == kKernelLoadAction_Discover) {
        DiscoverModules();
    }
}

void DeviceModuleManagerCommon::ServeVariantsToUnknownVendor(DeviceVendor inVendor, ModuleDataMap& ioData,
                                                             ModuleList& ioToLoad)
{
    if (inVendor != kDeviceVendor_Unknown)
        return;
    std::string const own = "_" + GetVendorName(kDeviceVendor_Unknown);
    std::map<std::string, ModuleData const*> served; // by plain name; the lowest vendor value comes first
    for (u32 vendor = 0; vendor < kDeviceVendor_Unknown; ++vendor) {
        std::string const suffix = "_" + GetVendorName(static_cast<DeviceVendor>(vendor));
        for (auto const& [key, data] : ioData) {
            std::string::size_type const position = key.rfind(suffix);
            if (position == std::string::npos)
                continue;
            std::string const name = key.substr(0, position);
            if (!ioData.count(name) && !ioData.count(name + own))
                served.try_emplace(name, &data);
        }
    }
    for (auto const& [name, data] : served) {
        ioData.emplace(name, *data);
        ioToLoad.push_back(name);
    }
}

bool DeviceModuleManagerCommon::GetModuleData(std::string const& inName, ModuleData& outData)
{
    DiscoverModules();
    DevicePtr const device = mDevice.lock();
    if (!device)
        return false;
    RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "LoadModule");
    ModuleDataMap const& data = mModuleData[CurrentSet()];
    auto found = data.find(inName + "_" + GetVendorName(device->mVendor));
    if (found == data.end())
        found = data.find(inName);
    if (found == data.end() || found->second.empty()) {
        OnModuleNotFound(inName);
        return false;
    }
    outData = found->second;
    return true;
}

} // namespace KR
