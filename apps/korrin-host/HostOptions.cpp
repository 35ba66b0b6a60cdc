#include "HostOptions.h"

#include "SoftwareDrivers.h"

#include <Korrin/Korrin.h>

#include <qelcore/Config.h>
#include <qelcore/Debug.h>

namespace Host {
namespace {

constexpr std::uint32_t kApplicationContext = 4;

// "KEY=VALUE" -> {KEY, VALUE}; CLI11 refuses the option when there is no '=' or no key.
std::pair<std::string, std::string> SplitSetting(std::string const& inText)
{
    std::size_t const equals = inText.find('=');
    return {inText.substr(0, equals), inText.substr(equals + 1)};
}

std::string CheckSetting(std::string const& inText)
{
    std::size_t const equals = inText.find('=');
    return equals == std::string::npos || equals == 0 ? "expected KEY=VALUE, got '" + inText + "'" : "";
}

std::string CheckTrace(std::string const& inText)
{
    std::string const problem = CheckSetting(inText);
    if (!problem.empty())
        return "expected CATEGORY=LEVEL, got '" + inText + "'";
    std::string const level = SplitSetting(inText).second;
    return !level.empty() && level.find_first_not_of("0123456789") == std::string::npos
               ? ""
               : "the level of '" + inText + "' is not a number";
}

} // namespace

void AddOptions(CLI::App& ioApp, Options& outOptions)
{
    ioApp.add_option("--set", outOptions.mSettings, "Set a flag of the debug database, KEY=VALUE")
        ->check(CheckSetting)
        ->type_name("KEY=VALUE");
    ioApp.add_option("--trace", outOptions.mTraces, "Enable a trace category up to a level, CATEGORY=LEVEL")
        ->check(CheckTrace)
        ->type_name("CATEGORY=LEVEL");
    ioApp
        .add_option("--software", outOptions.mSoftware,
                    "Use a software driver: opencl-amd, opencl-intel, cuda, directx, raw")
        ->check(CheckSoftwareDriver)
        ->type_name("NAME");
}

void ApplyOptions(Options const& inOptions)
{
    // The host lists CPU devices too, so that the runtime of a machine without a GPU shows its device.
    qelcore::debug::DebugDatabase::Instance().SetEntry("KR.SupportCPUDevices", "true");
    for (std::string const& setting : inOptions.mSettings) {
        auto const [key, value] = SplitSetting(setting);
        qelcore::debug::DebugDatabase::Instance().SetEntry(key, value);
    }
    for (std::string const& trace : inOptions.mTraces) {
        auto const [category, level] = SplitSetting(trace);
        qelcore::debug::Trace::SetLevel(category, std::stoi(level));
    }
    SelectSoftwareDrivers(inOptions.mSoftware);
    qelcore::config::RunInitializers(kApplicationContext);
}

ScopedLibrary::ScopedLibrary(Options const& inOptions)
{
    ApplyOptions(inOptions);
    KR::Initialize(true, true, false, false, true, KR::kKernelLoadAction_Discover);
}

ScopedLibrary::~ScopedLibrary() { KR::Terminate(); }

} // namespace Host
