// korrin-host stands in for the video application: it loads the library as the application does and
// offers its services as commands.

#include "Bench.h"
#include "Checks.h"
#include "HostOptions.h"
#include "Report.h"
#include "Script.h"

#include <Korrin/Korrin.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

namespace {

void PrintDevices()
{
    unsigned const count = KR::GetDeviceCount();
    std::cout << count << (count == 1 ? " device" : " devices") << "\n";
    for (unsigned index = 0; index < count; ++index) {
        KR::DevicePtr const device = KR::GetDevice(index);
        std::string const framework = KR::GetDeviceFrameworkName(device->mFramework);
        // The shift turns bytes into whole MiB and drops the rest: 1610612736 >> 20 is 1536. A
        // framework without a name is shown as '?'.
        std::cout << "  " << index << ": " << device->mName.c_str() << " [" << (framework.empty() ? "?" : framework)
                  << ", " << KR::GetVendorName(device->mVendor) << ", " << KR::GetDeviceTypeName(device->mType) << ", "
                  << (device->mTotalMemory >> 20) << " MiB] "
                  << (device->mInitialized ? "initialised" : "not initialised") << "\n";
    }
    std::cout << "\nInitialization log:\n" << KR::GetInitializationLog();
}

int RunDevices(Host::Options const& inOptions)
{
    // The device pointers live inside PrintDevices, so they are released before this object
    // terminates the library.
    Host::ScopedLibrary const library(inOptions);
    PrintDevices();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"korrin-host: runs the Korrin library as the application does"};
    // Exactly one command must be given; otherwise parse throws and the exit code is 2.
    app.require_subcommand(1);
    Host::Options options;
    Host::AddOptions(app, options);

    CLI::App* const devices =
        app.add_subcommand("devices", "Initialise, then list the devices and the initialization log");
    int result = 0;
    // Lets the shared options also follow this command, as in devices --set KEY=VALUE: what it
    // does not know goes to the application.
    devices->fallthrough();
    devices->callback([&] { result = RunDevices(options); });
    Host::CheckOptions checkOptions;
    Host::AddCheckCommand(app, options, checkOptions, result);
    Host::AddBenchCommand(app, options, result);
    Host::AddScriptCommand(app, options, result);
    Host::AddReportCommand(app, options, result);

    try {
        // The chosen command runs in here, from its callback, and leaves its exit code in result.
        app.parse(argc, argv);
    } catch (CLI::ParseError const& error) {
        // A request for help also arrives as a ParseError, with code 0; app.exit prints the text.
        // Real usage errors return 2, apart from the 1 of a command that failed.
        if (error.get_exit_code() == 0)
            return app.exit(error);
        std::cerr << "korrin-host: " << error.what() << " (see --help)\n";
        return 2;
    }
    return result;
}
