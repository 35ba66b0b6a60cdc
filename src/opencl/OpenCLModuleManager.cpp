#include "opencl/OpenCLModuleManager.h"

#include <Korrin/CommandQueue.h>

#include "core/config/Config.h"
#include "opencl/OpenCLApi.h"
#include "opencl/OpenCLModuleSources.h"
#include "opencl/OpenCLProgramBuild.h"

#include <qelcore/Debug.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace KR {
namespace {

using ModuleData = DeviceModuleManagerCommon::ModuleData;

constexpr u32 kVendorCount = 8; // Apple to Unknown

std::string SuffixOf(u32 inVendor) { return "_" + GetVendorName(static_cast<DeviceVendor>(inVendor)); }

// The part of inKey before the last occurrence of inSuffix; inKey when it holds none.
std::string CutAt(std::string const& inKey, std::string const& inSuffix)
{
    std::string::size_type const position = inKey.rfind(inSuffix);
    return position == std::string::npos ? inKey : inKey.substr(0, position);
}

// Whether the program holds the kernel, by the names it lists; true when it lists none. A kernel that a
// module lacks is looked for on purpose (the conversions find out so which pairs they have), and a
// runtime that reports each failed call to the context's callback would make that search an error.
bool ProgramMayHold(cl_program inProgram, char const* inKernelName)
{
    std::size_t size = 0;
    if (CL().clGetProgramInfo(inProgram, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size) != CL_SUCCESS || size == 0)
        return true;
    std::string names(size, '\0');
    if (CL().clGetProgramInfo(inProgram, CL_PROGRAM_KERNEL_NAMES, size, names.data(), nullptr) != CL_SUCCESS)
        return true;
    names.resize(std::strlen(names.c_str()));
    std::string const wanted = inKernelName;
    for (std::size_t start = 0; start <= names.size();) {
        std::size_t const end = std::min(names.find(';', start), names.size());
        if (names.compare(start, end - start, wanted) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Sorts the collected entries into the set. A device of vendor Unknown also keeps the variants of other
// vendors, from which the set serves each module that exists only in such variants; any other device
// leaves them out.
class Discovery {
public:
    Discovery(DeviceVendor inVendor, DeviceModuleManagerCommon::ModuleDataMap& ioData,
              DeviceModuleManagerCommon::ModuleList& ioToLoad)
        : mVendor(inVendor), mData(ioData), mToLoad(ioToLoad)
    {
        if (inVendor < kVendorCount)
            mOwnSuffix = SuffixOf(inVendor);
    }

    // True when inKey holds the suffix of a vendor other than the device's.
    bool IsOtherVendors(std::string const& inKey) const
    {
        for (u32 vendor = 0; vendor < kVendorCount; ++vendor)
            if (vendor != mVendor && inKey.find(SuffixOf(vendor)) != std::string::npos)
                return true;
        return false;
    }

    void Add(std::string const& inKey, ModuleData inData)
    {
        mData.emplace(inKey, std::move(inData)); // the first texts of a key win
        mToLoad.push_back(mOwnSuffix.empty() ? inKey : CutAt(inKey, mOwnSuffix));
    }

    void KeepVariant(std::string const& inKey, ModuleData inData)
    {
        if (mVendor == kDeviceVendor_Unknown)
            mData.emplace(inKey, std::move(inData));
    }

    void AddVariants()
    {
        DeviceModuleManagerCommon::ServeVariantsToUnknownVendor(static_cast<DeviceVendor>(mVendor), mData, mToLoad);
    }

private:
    u32 mVendor;
    std::string mOwnSuffix; // empty for a vendor not set
    DeviceModuleManagerCommon::ModuleDataMap& mData;
    DeviceModuleManagerCommon::ModuleList& mToLoad;
};

constexpr char kExclusiveAccessFlag[] = "KR.OpenCL.LoadAsyncRequiresExclusiveDeviceAccess";

} // namespace

// Kernels of modules that were never unloaded go with the manager.
OpenCLDeviceModuleManager::~OpenCLDeviceModuleManager()
{
    for (auto const& [module, kernels] : mKernels)
        for (auto const& kernel : kernels)
            CL().clReleaseKernel(static_cast<cl_kernel>(kernel->mKernel));
}

void OpenCLDeviceModuleManager::DiscoverModulesImpl(u64, ModuleDataMap& ioData, ModuleList& ioToLoad)
{
    DevicePtr const device = mDevice.lock();
    if (!device)
        return;
    Discovery discovery(device->mVendor, ioData, ioToLoad);
    CollectOpenCLModuleSources([&](OpenCLModuleSources const& inSources) {
        for (OpenCLModuleSources::Module const& module : inSources.GetModules()) {
            std::string const key = module.front();
            if (OnModuleNotFound(key))
                continue;
            ModuleData data(module.begin() + 1, module.end());
            if (discovery.IsOtherVendors(key))
                discovery.KeepVariant(key, std::move(data));
            else
                discovery.Add(key, std::move(data));
        }
    });
    discovery.AddVariants();
}

void* OpenCLDeviceModuleManager::LoadModuleImpl(std::string const& inName, ModuleData const& inData)
{
    DevicePtr const device = mDevice.lock();
    return device ? BuildOpenCLProgram(device, inName, inData) : nullptr;
}

void OpenCLDeviceModuleManager::UnloadModule(void* inModule)
{
    ReleaseKernels(inModule);
    if (inModule)
        CL().clReleaseProgram(static_cast<cl_program>(inModule));
}

void OpenCLDeviceModuleManager::ReleaseKernels(void* inModule)
{
    std::vector<std::unique_ptr<KernelObject>> kernels;
    {
        std::lock_guard<std::mutex> const lock(mKernelsLock);
        auto const found = mKernels.find(inModule);
        if (found == mKernels.end())
            return;
        kernels = std::move(found->second);
        mKernels.erase(found);
    }
    for (auto const& kernel : kernels)
        CL().clReleaseKernel(static_cast<cl_kernel>(kernel->mKernel));
}

void* OpenCLDeviceModuleManager::GetKernel(void*, void* inModule, char const* inKernelName, char const*)
{
    if (!ProgramMayHold(static_cast<cl_program>(inModule), inKernelName))
        return nullptr;
    cl_int error = CL_SUCCESS;
    cl_kernel const kernel = CL().clCreateKernel(static_cast<cl_program>(inModule), inKernelName, &error);
    if (kernel && error == CL_SUCCESS) {
        std::lock_guard<std::mutex> const lock(mKernelsLock);
        auto& kernels = mKernels[inModule];
        kernels.push_back(std::make_unique<KernelObject>(KernelObject{inKernelName, kernel}));
        return kernels.back().get();
    }
    if (kernel)
        CL().clReleaseKernel(kernel);
    return nullptr;
}

void OpenCLDeviceModuleManager::OnModulesLoaded()
{
    if (CL().clUnloadCompiler)
        CL().clUnloadCompiler();
}

bool OpenCLDeviceModuleManager::LoadAsyncRequiresExclusiveDeviceAccess()
{
    DevicePtr const device = mDevice.lock();
    bool const byVersion = device && device->mDriverVersion < 1.1;
    qelcore::UTF8String const entry = qelcore::debug::DebugDatabase::Instance().GetEntry(kExclusiveAccessFlag);
    if (entry.empty())
        return byVersion;
    std::optional<int> const value = ParseConfigInt(kExclusiveAccessFlag, entry);
    return !value || *value < 0 ? byVersion : *value > 0;
}

} // namespace KR
