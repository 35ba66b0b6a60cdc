/*
 * Finds the module files that suit a device, loads them through the driver and hands out their
 * kernels. Discovery picks one folder, reads its regular files into the module data and queues the
 * names that have content; a load turns the first data block into a CUmodule. Kernel lookups wrap
 * driver functions in objects kept per module handle under a lock, and unloading drops those
 * objects before the module itself.
 */
#include "cuda/CUDAModuleManager.h"

#include "core/config/Trace.h"
#include "cuda/CUDAResults.h"

#include <qelcore/Files.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cmath>

namespace KR {
namespace {

constexpr int kCubinArchitectures[] = {20, 30};

boost::filesystem::path ModuleRoot()
{
    qelcore::UTF16String const folder = qelcore::filesupport::commondirs::ExecutableDir().FullPath();
    return boost::filesystem::path(qelcore::string::UTF16toStdString(folder)) / "PTX";
}

} // namespace

CUDADeviceModuleManager::~CUDADeviceModuleManager() = default;

boost::filesystem::path CUDADeviceModuleManager::ModuleFolder(boost::filesystem::path const& inRoot,
                                                              double inComputeCapability)
{
    // Each step looks below the folder the one before chose.
    boost::filesystem::path folder = inRoot;
    for (int const architecture : kCubinArchitectures) {
        boost::filesystem::path const candidate = folder / ("cubin" + std::to_string(architecture));
        boost::system::error_code error;
        // The integer division gives the first major version the folder no longer serves: 20 gives
        // 3 and 30 gives 4. Capability 3.5 skips cubin20 and takes cubin30, 5.0 stays at the root,
        // and 2.1 takes cubin20 and then a cubin30 inside it if there is one.
        if (inComputeCapability < architecture / 10 + 1 && boost::filesystem::exists(candidate, error))
            folder = candidate;
    }
    return folder;
}

void CUDADeviceModuleManager::DiscoverModulesImpl(u64, ModuleDataMap& ioData, ModuleList& ioToLoad)
{
    DevicePtr const device = mDevice.lock();
    if (!device)
        return;
    boost::filesystem::path const folder = ModuleFolder(ModuleRoot(), device->mComputeCapability);
    boost::system::error_code error;
    if (!boost::filesystem::is_directory(folder, error))
        return;
    for (boost::filesystem::directory_iterator file(folder, error), end; !error && file != end; file.increment(error)) {
        if (!boost::filesystem::is_regular_file(file->status()))
            continue;
        std::string const key = file->path().stem().string();
        ModuleData& data = ioData[key];
        data.resize(1);
        ReadFile(qelcore::string::UTF8to16(file->path().string()), data.front());
        // A file that yields no data keeps its entry in ioData but is not queued for loading.
        if (!data.front().empty())
            ioToLoad.push_back(key);
    }
}

void* CUDADeviceModuleManager::LoadModuleImpl(std::string const& inName, ModuleData const& inData)
{
    CUmodule module = nullptr;
    // The driver call takes no length: PTX text has to end in a null character, which c_str
    // supplies, and a cubin image describes its own size.
    CUresult const result =
        inData.empty() ? CUDA_ERROR_INVALID_VALUE : CUDADriverAPI.cuModuleLoadData(&module, inData.front().c_str());
    KR_ASSERT_AS("result == CUDA_SUCCESS", result == CUDA_SUCCESS,
                 "Failed to load module: " << inName << ", error: " << GetCUDAResultName(result));
    return result == CUDA_SUCCESS ? module : nullptr;
}

void CUDADeviceModuleManager::UnloadModule(void* inModule)
{
    // The records go first: they are keyed by the module handle, whose value the driver may give
    // to a later module. Pointers that GetKernel returned for this module dangle afterwards.
    ForgetKernels(inModule);
    if (inModule)
        CUDADriverAPI.cuModuleUnload(static_cast<CUmodule>(inModule));
}

void CUDADeviceModuleManager::ForgetKernels(void* inModule)
{
    std::lock_guard<std::mutex> const lock(mKernelsLock);
    mKernels.erase(inModule);
}

void* CUDADeviceModuleManager::GetKernel(void* inFallback, void* inModule, char const* inKernelName, char const*)
{
    CUfunction function = nullptr;
    if (!inModule ||
        CUDADriverAPI.cuModuleGetFunction(&function, static_cast<CUmodule>(inModule), inKernelName) != CUDA_SUCCESS ||
        !function)
        return inFallback;
    std::lock_guard<std::mutex> const lock(mKernelsLock);
    auto& kernels = mKernels[inModule];
    // Each object has its own heap block, so growth of the vector leaves pointers handed out
    // earlier valid. Asking twice for one kernel gives two objects.
    kernels.push_back(std::make_unique<KernelObject>(KernelObject{inKernelName, function}));
    return kernels.back().get();
}

void CUDADeviceModuleManager::SetKernelCacheConfig(void* inKernel, int inCachePreference)
{
    auto* const kernel = static_cast<KernelObject*>(inKernel);
    if (kernel && CUDADriverAPI.cuFuncSetCacheConfig)
        CUDADriverAPI.cuFuncSetCacheConfig(static_cast<CUfunction>(kernel->mKernel),
                                           static_cast<CUfunc_cache>(inCachePreference));
}

u64 CUDADeviceModuleManager::GetModuleSetIndex()
{
    DevicePtr const device = mDevice.lock();
    if (!device)
        return 0;
    auto const major = static_cast<int>(device->mComputeCapability);
    // A capability of 5.2 gives min(5, 3) - 1 = 2; one below 1 would give -1 and is clamped to 0.
    return static_cast<u64>(std::clamp(std::min(major, 3) - 1, 0, 2));
}

} // namespace KR
