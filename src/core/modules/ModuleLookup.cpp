#include "core/modules/ModuleManagerCommon.h"

#include "core/config/Trace.h"

#include <Ostrane/Ostrane.h>
#include <qelcore/Debug.h>
#include <qelcore/Utility.h>
#include <qelcrashreporter/CrashReporter.h>

#include <algorithm>
#include <atomic>
#include <exception>

namespace KR {

using qelcore::threads::RecursiveMutex;

namespace {

// What a Windows exception filter sees for a C++ exception.
constexpr std::uint32_t kCppExceptionCode = 0xE06D7363;

bool IsRecordedKey(std::string const& inKey) { return inKey != "SolidShader" && inKey != "TextureShader"; }

} // namespace

void* DeviceModuleManagerCommon::FindModule(std::string inName)
{
    DeviceLabel const device = LabelOf(mDevice.lock().get());
    std::string const key = ModuleKeyFromName(inName);
    bool firstRequest = false;
    std::size_t requests = 0;
    void* result = nullptr;
    {
        RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "FindModule");
        if (mRequestedModules.size() < kRecordedRequests && IsRecordedKey(key) &&
            std::find(mRequestedModules.begin(), mRequestedModules.end(), key) == mRequestedModules.end()) {
            mRequestedModules.push_back(key);
            firstRequest = true;
        }
        requests = mRequestedModules.size();
        auto const found = mLoadedModules.find(key);
        if (found != mLoadedModules.end())
            result = found->second;
    }
    char const* status = "found";
    if (!result) {
        float milliseconds = 0.0f;
        void* const loaded = LoadModuleTimed(key, &milliseconds);
        void* duplicate = nullptr;
        if (!loaded) {
            KR_TRACE("Korrin", 6, "Cannot find module: " << key << TraceEndl);
            status = "not found";
        } else {
            RecursiveMutex::ScopedLock lock(GetModuleManagerMutex(), "FindModule");
            void*& recorded = mLoadedModules[key];
            if (recorded) {
                // Another thread recorded it while this one loaded: the first to record wins.
                result = recorded;
                duplicate = loaded;
                status = "duplicate";
            } else {
                recorded = result = loaded;
                status = "loaded";
                if (IsPreloadEnabled())
                    Ostrane::LogNotPreloaded(device.mFramework, device.mGlobalIndex, key, milliseconds);
            }
        }
        if (duplicate)
            UnloadModule(duplicate);
    }
    if (firstRequest) {
        Ostrane::LogFindModuleOrder(device.mFramework, device.mGlobalIndex, key, static_cast<u32>(requests));
        KR_TRACE("Korrin", 6,
                 "FindModule name:" << key << ",count:" << requests << ",status:" << status << ",device:"
                                    << device.mFramework << "(" << device.mGlobalIndex << ")" << TraceEndl);
    }
    return result;
}

void* DeviceModuleManagerCommon::LoadModuleTimed(std::string const& inName, float* outMilliseconds)
{
    ModuleData data;
    if (!GetModuleData(inName, data))
        return nullptr;
    Stopwatch watch;
    watch.Start();
    void* const module = LoadModuleGuarded(inName, data);
    watch.Stop();
    auto const milliseconds = static_cast<float>(watch.ElapsedMilliseconds());
    if (outMilliseconds)
        *outMilliseconds = milliseconds;
    if (milliseconds > kExcessiveLoadMilliseconds)
        ReportExcessiveLoadTime(inName, milliseconds);
    return module;
}

void DeviceModuleManagerCommon::ReportExcessiveLoadTime(std::string const& inName, float inMilliseconds)
{
    DevicePtr const device = mDevice.lock();
    if (!device)
        return;
    static std::atomic<bool> sCrashReported{false};
    if (!sCrashReported.exchange(true))
        qelcrashreporter::CrashReporter::GetInstance()->AddEntry("Korrin.excessive_load_time", inName);
    DeviceLabel const label = LabelOf(device.get());
    Ostrane::LogExcessiveLoadTime(label.mFramework, label.mFrameworkIndex, inName, inMilliseconds,
                                  kExcessiveLoadMilliseconds);
    KR_TRACE("Korrin", 6,
             "Excessive  load time for module: " << inName << " (" << inMilliseconds
                                                 << "ms) framework: " << label.mFramework << "("
                                                 << label.mFrameworkIndex << ")" << TraceEndl);
}

void* DeviceModuleManagerCommon::LoadModuleGuarded(std::string const& inName, ModuleData const& inData)
{
    // Off Windows there are no structured exceptions; what a framework's build throws is filtered alike.
    auto const survivable = [] {
        return qelcore::utility::exceptions::InternalHiddenFilterWindowsSEHException(
            kCppExceptionCode, "ModuleManager", __LINE__, "KR::DeviceModuleManagerCommon::LoadModuleGuarded");
    };
    try {
        return LoadModuleImpl(inName, inData);
    } catch (std::exception const& inException) {
        qelcore::debug::LogException(inException, "KR::DeviceModuleManagerCommon::LoadModuleGuarded");
        if (!survivable())
            throw;
    } catch (...) {
        if (!survivable())
            throw;
    }
    return nullptr;
}

} // namespace KR
