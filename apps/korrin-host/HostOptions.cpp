/*
 * Declares, checks and applies the options that the commands share, and ties the library's running
 * time to an object. AddOptions attaches a check to each option, so on the command line malformed
 * text is refused before ApplyOptions splits it. ApplyOptions fills the debug database and the
 * trace levels, selects the software drivers and runs the initializers last. ScopedLibrary does
 * all this before it initialises the library.
 */
#include "HostOptions.h"

#include "SoftwareDrivers.h"

#include <Korrin/Korrin.h>

#include <qelcore/Config.h>
#include <qelcore/Debug.h>

#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <system_error>

namespace Host {
namespace {

constexpr std::uint32_t kApplicationContext = 4;

// "KEY=VALUE" -> {KEY, VALUE}; CLI11 refuses the option when there is no '=' or no key.
std::pair<std::string, std::string> SplitSetting(std::string const& inText)
{
    // The first '=' splits, so a value may hold more of them: A=B=C gives A and B=C, while A=
    // gives an empty value.
    std::size_t const equals = inText.find('=');
    return {inText.substr(0, equals), inText.substr(equals + 1)};
}

std::string CheckSetting(std::string const& inText)
{
    std::size_t const equals = inText.find('=');
    return equals == std::string::npos || equals == 0 ? "expected KEY=VALUE, got '" + inText + "'" : "";
}

// A level of digits alone, which CheckTrace has seen; nothing when an int cannot hold it.
std::optional<int> LevelOf(std::string const& inDigits)
{
    int level = 0;
    auto const [end, error] = std::from_chars(inDigits.data(), inDigits.data() + inDigits.size(), level);
    // An overflow is reported in error, and text that is not read to its end is refused too. With
    // a 32-bit int, 2147483647 is held and 2147483648 gives nothing.
    if (error != std::errc{} || end != inDigits.data() + inDigits.size())
        return std::nullopt;
    return level;
}

std::string CheckTrace(std::string const& inText)
{
    std::string const problem = CheckSetting(inText);
    if (!problem.empty())
        return "expected CATEGORY=LEVEL, got '" + inText + "'";
    std::string const level = SplitSetting(inText).second;
    // Digits only: this refuses -1, which from_chars would read as an int, and A=3=4, whose level
    // is 3=4.
    if (level.empty() || level.find_first_not_of("0123456789") != std::string::npos)
        return "the level of '" + inText + "' is not a number";
    return LevelOf(level) ? "" : "the level of '" + inText + "' is above " + std::to_string(INT_MAX);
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
    // Written after the entry above and in the order given, so a --set of the same key comes later
    // than the host's own value.
    for (std::string const& setting : inOptions.mSettings) {
        auto const [key, value] = SplitSetting(setting);
        qelcore::debug::DebugDatabase::Instance().SetEntry(key, value);
    }
    for (std::string const& trace : inOptions.mTraces) {
        auto const [category, level] = SplitSetting(trace);
        if (std::optional<int> const value = LevelOf(level))
            qelcore::debug::Trace::SetLevel(category, *value);
    }
    // Must precede the library's initialisation, which searches the chosen folder. It ends the
    // process when the names need two different folders, and for directx it sets KR.DirectX after
    // any --set of that key.
    SelectSoftwareDrivers(inOptions.mSoftware);
    qelcore::config::RunInitializers(kApplicationContext);
}

ScopedLibrary::ScopedLibrary(Options const& inOptions)
{
    ApplyOptions(inOptions);
    KR::Initialize(true, true, false, false, true, KR::kKernelLoadAction_Discover);
}

// Runs on every way out of the owning scope, early returns and exceptions included.
ScopedLibrary::~ScopedLibrary() { KR::Terminate(); }

} // namespace Host
