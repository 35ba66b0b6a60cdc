// The configuration, the platform and device handles it makes, and the failure injection.

#include "Layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace KorrinOpenCLLayer {
namespace {

struct Settings {
    std::string mVendors;
    bool mSSG = false;
    std::string mFail;
    bool mProcessors = false;

    bool operator==(Settings const&) const = default;
};

struct ContextRecord {
    LayerPlatform const* mPlatform;
    std::vector<cl_context_properties> mProperties;
};

struct State {
    std::mutex mMutex;                 // guards every member
    std::optional<Settings> mOverride; // set by the control header's functions
    std::optional<Settings> mApplied;
    std::vector<LayerPlatform*> mPlatforms;
    std::set<LayerDevice const*> mDevices; // of mPlatforms
    std::vector<LayerPlatform*> mRetired;  // of earlier configurations, kept so that no handle is reused
    std::map<cl_context, ContextRecord> mContexts;
    std::string mFailEntryPoint;
    long mFailAt = 0;
    long mCalls = 0;                                // of mFailEntryPoint since the configuration was applied
    std::map<std::string, long> mCallsByEntryPoint; // since the configuration was applied
};

State& GetState()
{
    static State* sState = new State; // never destroyed: runtime threads may call in during exit
    return *sState;
}

std::string Environment(char const* inName)
{
    char const* const value = std::getenv(inName);
    return value ? value : "";
}

Settings WantedSettings(State const& inState)
{
    if (inState.mOverride)
        return *inState.mOverride;
    return {Environment("KORRIN_OPENCL_LAYER"), Environment("KORRIN_OPENCL_LAYER_SSG") == "1",
            Environment("KORRIN_OPENCL_LAYER_FAIL"), Environment("KORRIN_OPENCL_LAYER_CPU") == "1"};
}

std::vector<std::pair<cl_device_id, cl_platform_id>> RealDevices()
{
    std::vector<std::pair<cl_device_id, cl_platform_id>> devices;
    cl_uint count = 0;
    if (!Real().clGetPlatformIDs || Real().clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS)
        return devices;
    std::vector<cl_platform_id> platforms(count);
    Real().clGetPlatformIDs(count, platforms.data(), nullptr);
    for (cl_platform_id const platform : platforms) {
        cl_uint devicesOfPlatform = 0;
        if (Real().clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &devicesOfPlatform) != CL_SUCCESS)
            continue;
        std::vector<cl_device_id> handles(devicesOfPlatform);
        Real().clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, devicesOfPlatform, handles.data(), nullptr);
        for (cl_device_id const device : handles)
            devices.emplace_back(device, platform);
    }
    return devices;
}

void ApplyFailure(State& ioState, std::string const& inFail)
{
    ioState.mFailEntryPoint.clear();
    ioState.mCalls = 0;
    ioState.mCallsByEntryPoint.clear();
    if (inFail.empty())
        return;
    std::size_t const colon = inFail.rfind(':');
    long const at = colon == std::string::npos ? 0 : std::strtol(inFail.c_str() + colon + 1, nullptr, 10);
    if (colon == 0 || at <= 0)
        return Report("KORRIN_OPENCL_LAYER_FAIL: expected <entry point>:<n> with n from 1, got '" + inFail + "'");
    ioState.mFailEntryPoint = inFail.substr(0, colon);
    ioState.mFailAt = at;
}

// A change of the failure alone keeps the platforms and devices.
void Apply(State& ioState, Settings const& inSettings)
{
    bool const samePlatforms = ioState.mApplied && ioState.mApplied->mVendors == inSettings.mVendors &&
                               ioState.mApplied->mSSG == inSettings.mSSG &&
                               ioState.mApplied->mProcessors == inSettings.mProcessors;
    ioState.mApplied = inSettings;
    ApplyFailure(ioState, inSettings.mFail);
    if (samePlatforms)
        return;
    ioState.mRetired.insert(ioState.mRetired.end(), ioState.mPlatforms.begin(), ioState.mPlatforms.end());
    ioState.mPlatforms.clear();
    ioState.mDevices.clear();
    if (inSettings.mVendors.empty())
        return;
    auto const realDevices = RealDevices();
    std::size_t start = 0;
    while (start <= inSettings.mVendors.size()) {
        std::size_t const end = std::min(inSettings.mVendors.find('+', start), inSettings.mVendors.size());
        std::string const word = inSettings.mVendors.substr(start, end - start);
        start = end + 1;
        Persona const* const persona = FindPersona(word);
        if (!persona) {
            Report("KORRIN_OPENCL_LAYER: '" + word + "' is no vendor (amd, intel, nvidia)");
            continue;
        }
        auto* const platform = new LayerPlatform{persona, inSettings.mSSG, inSettings.mProcessors, {}};
        for (auto const& [device, realPlatform] : realDevices)
            platform->mDevices.push_back(new LayerDevice{platform, device, realPlatform});
        ioState.mPlatforms.push_back(platform);
        ioState.mDevices.insert(platform->mDevices.begin(), platform->mDevices.end());
    }
}

} // namespace

std::vector<LayerPlatform*> ReadConfiguration()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    Settings const wanted = WantedSettings(state);
    if (!state.mApplied || !(*state.mApplied == wanted))
        Apply(state, wanted);
    return state.mPlatforms;
}

std::vector<LayerPlatform*> CurrentPlatforms()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    return state.mPlatforms;
}

LayerPlatform* FindPlatform(cl_platform_id inHandle)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    auto const found =
        std::find(state.mPlatforms.begin(), state.mPlatforms.end(), reinterpret_cast<LayerPlatform*>(inHandle));
    return found == state.mPlatforms.end() ? nullptr : *found;
}

LayerDevice* FindDevice(cl_device_id inHandle)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    auto* const device = reinterpret_cast<LayerDevice*>(inHandle);
    return state.mDevices.count(device) ? device : nullptr;
}

LayerDevice* FindDeviceOf(LayerPlatform const* inPlatform, cl_device_id inReal)
{
    if (!inPlatform)
        return nullptr;
    for (LayerDevice* const device : inPlatform->mDevices)
        if (device->mReal == inReal)
            return device;
    return nullptr;
}

bool UnwrapDevices(cl_uint inCount, cl_device_id const* inDevices, std::vector<cl_device_id>& outReal,
                   LayerPlatform const** ioPlatform)
{
    outReal.clear();
    for (cl_uint index = 0; inDevices && index < inCount; ++index) {
        LayerDevice const* const device = FindDevice(inDevices[index]);
        if (!device || (ioPlatform && *ioPlatform && device->mPlatform != *ioPlatform))
            return false;
        if (ioPlatform)
            *ioPlatform = device->mPlatform;
        outReal.push_back(device->mReal);
    }
    return true;
}

void RecordContext(cl_context inContext, LayerPlatform const* inPlatform,
                   std::vector<cl_context_properties> const& inProperties)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    // The runtime may give the address of a destroyed context to a new one: the newest record counts.
    state.mContexts[inContext] = {inPlatform, inProperties};
}

LayerPlatform const* PlatformOfContext(cl_context inContext)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    auto const record = state.mContexts.find(inContext);
    return record == state.mContexts.end() ? nullptr : record->second.mPlatform;
}

std::vector<cl_context_properties> PropertiesOfContext(cl_context inContext)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    auto const record = state.mContexts.find(inContext);
    return record == state.mContexts.end() ? std::vector<cl_context_properties>{} : record->second.mProperties;
}

bool Failing(char const* inEntryPoint)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    ++state.mCallsByEntryPoint[inEntryPoint];
    return state.mFailEntryPoint == inEntryPoint && ++state.mCalls == state.mFailAt;
}

} // namespace KorrinOpenCLLayer

using namespace KorrinOpenCLLayer;

void KorrinOpenCLLayerConfigure(char const* inVendors, int inSSG, char const* inFail)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    state.mOverride = Settings{inVendors ? inVendors : "", inSSG != 0, inFail ? inFail : ""};
}

size_t KorrinOpenCLLayerCallCounts(char* outText, size_t inCapacity)
{
    State& state = GetState();
    std::string text;
    std::size_t entryPoints = 0;
    {
        std::lock_guard<std::mutex> lock(state.mMutex);
        for (auto const& [entryPoint, calls] : state.mCallsByEntryPoint)
            text += entryPoint + " " + std::to_string(calls) + "\n";
        entryPoints = state.mCallsByEntryPoint.size();
    }
    if (outText && inCapacity) {
        std::size_t const length = std::min(text.size(), inCapacity - 1);
        std::memcpy(outText, text.data(), length);
        outText[length] = '\0';
    }
    return entryPoints;
}

void KorrinOpenCLLayerUseEnvironment(void)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mMutex);
    state.mOverride.reset();
}
