#include <Ostrane/Ostrane.h>

#include <mutex>
#include <sstream>

namespace Ostrane {
namespace {

struct Recorder {
    std::mutex mMutex; // guards mEvents
    std::vector<Event> mEvents;
};

Recorder& GetRecorder()
{
    static Recorder* const sRecorder = new Recorder;
    return *sRecorder;
}

template <class T>
std::string AsText(T const& inValue)
{
    std::ostringstream text;
    text << std::boolalpha << inValue;
    return text.str();
}

template <class... Arguments>
void Record(char const* inName, Arguments const&... inArguments)
{
    Event event{inName, {AsText(inArguments)...}};
    std::lock_guard lock(GetRecorder().mMutex);
    GetRecorder().mEvents.push_back(std::move(event));
}

} // namespace

void LogPhysicalDevices() { Record("PhysicalDevices"); }

void LogLogicalDeviceCount(std::uint32_t inCount) { Record("LogicalDeviceCount", inCount); }

void LogKRDevice(std::string const& inName, std::uint32_t inMemory, std::string const& inFramework,
                 std::uint32_t inGlobalIndex, std::string const& inVendor, std::string const& inType,
                 double inDriverVersion, bool inIntegrated, double inComputeCapability, int inInstructionWidth)
{
    Record("KRDevice", inName, inMemory, inFramework, inGlobalIndex, inVendor, inType, inDriverVersion, inIntegrated,
           inComputeCapability, inInstructionWidth);
}

void LogExcessiveLoadTime(std::string const& inFramework, std::uint32_t inIndexInFramework, std::string const& inModule,
                          float inMilliseconds, float inLimit)
{
    Record("ExcessiveLoadTime", inFramework, inIndexInFramework, inModule, inMilliseconds, inLimit);
}

void LogNotPreloaded(std::string const& inFramework, int inGlobalIndex, std::string const& inModule,
                     float inMilliseconds)
{
    Record("NotPreloaded", inFramework, inGlobalIndex, inModule, inMilliseconds);
}

void LogFindModuleOrder(std::string const& inFramework, int inGlobalIndex, std::string const& inModule,
                        std::uint32_t inCount)
{
    Record("FindModuleOrder", inFramework, inGlobalIndex, inModule, inCount);
}

void LogKernelLoadingComplete(std::string const& inFramework, int inGlobalIndex, std::uint32_t inModuleCount,
                              double inMilliseconds)
{
    Record("KernelLoadingComplete", inFramework, inGlobalIndex, inModuleCount, inMilliseconds);
}

std::vector<Event> GetRecordedEvents()
{
    std::lock_guard lock(GetRecorder().mMutex);
    return GetRecorder().mEvents;
}

void ClearRecordedEvents()
{
    std::lock_guard lock(GetRecorder().mMutex);
    GetRecorder().mEvents.clear();
}

} // namespace Ostrane
