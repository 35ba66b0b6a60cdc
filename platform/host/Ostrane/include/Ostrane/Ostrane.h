#pragma once
// The host's analytics. This build records the events in memory, in order, for the host to read.

#include <qelcore/Export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ostrane {

QEL_EXPORT void LogPhysicalDevices();
QEL_EXPORT void LogLogicalDeviceCount(std::uint32_t inCount);
QEL_EXPORT void LogKRDevice(std::string const& inName, std::uint32_t inMemory, std::string const& inFramework,
                            std::uint32_t inGlobalIndex, std::string const& inVendor, std::string const& inType,
                            double inDriverVersion, bool inIntegrated, double inComputeCapability,
                            int inInstructionWidth);
QEL_EXPORT void LogExcessiveLoadTime(std::string const& inFramework, std::uint32_t inIndexInFramework,
                                     std::string const& inModule, float inMilliseconds, float inLimit);
QEL_EXPORT void LogNotPreloaded(std::string const& inFramework, int inGlobalIndex, std::string const& inModule,
                                float inMilliseconds);
QEL_EXPORT void LogFindModuleOrder(std::string const& inFramework, int inGlobalIndex, std::string const& inModule,
                                   std::uint32_t inCount);
QEL_EXPORT void LogKernelLoadingComplete(std::string const& inFramework, int inGlobalIndex, std::uint32_t inModuleCount,
                                         double inMilliseconds);

struct Event {
    std::string mName;                // the function's name without "Log", e.g. "KRDevice"
    std::vector<std::string> mFields; // its arguments as text, in order
};

QEL_EXPORT std::vector<Event> GetRecordedEvents();
QEL_EXPORT void ClearRecordedEvents();

} // namespace Ostrane
