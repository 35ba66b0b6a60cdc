/*
 * Runs the registered checks through GoogleTest, once the required frameworks are known to have
 * devices. Arguments that CLI11 does not know are kept as extras, and RunChecks hands them to
 * GoogleTest as its command line. The options are applied first, because the probes for devices
 * depend on them.
 */
#include "Checks.h"

#include <Korrin/Korrin.h>

#include <gtest/gtest.h>

#include <iostream>

namespace Host {
namespace {

KR::DeviceFramework FrameworkOfName(std::string const& inName)
{
    // kDeviceFramework_None both ends the range and answers for an unknown name, so the loop
    // relies on the frameworks being numbered from 0 up to it.
    for (unsigned index = 0; index < KR::kDeviceFramework_None; ++index)
        if (inName == KR::GetDeviceFrameworkName(static_cast<KR::DeviceFramework>(index)))
            return static_cast<KR::DeviceFramework>(index);
    return KR::kDeviceFramework_None;
}

// CLI11 takes an empty string as accepted and anything else as the error text.
std::string CheckFrameworkName(std::string const& inName)
{
    return FrameworkOfName(inName) == KR::kDeviceFramework_None
               ? "'" + inName + "' is not a framework (CUDA, OpenCL, Metal, Vulkan, DirectX)"
               : "";
}

// Whether the library, initialised as a check initialises it, has a device of the framework. The
// library is terminated again, so that every check starts and stops it as its fixture says.
bool HasDevice(KR::DeviceFramework inFramework)
{
    KR::Initialize(true, true, true, true, true, KR::kKernelLoadAction_Discover);
    // The device pointer is a temporary that is gone after this statement, so none is held here
    // across Terminate.
    bool const found = static_cast<bool>(KR::GetPrimaryDevice(inFramework));
    KR::Terminate();
    return found;
}

int RunChecks(Options const& inOptions, CheckOptions const& inCheckOptions, std::vector<std::string> inArguments)
{
    ApplyOptions(inOptions);
    for (std::string const& name : inCheckOptions.mRequired)
        if (!HasDevice(FrameworkOfName(name))) {
            std::cerr << "korrin-host: no " << name << " device, so its checks would only be skipped\n";
            return 1;
        }
    // These pointers lead into program and inArguments, so neither string storage may change or
    // end before GoogleTest is done.
    std::vector<char*> arguments;
    std::string program = "korrin-host check";
    arguments.push_back(program.data());
    for (std::string& argument : inArguments)
        arguments.push_back(argument.data());
    int count = static_cast<int>(arguments.size());
    // argv ends with a null pointer that argc does not count, so it is added after count is taken.
    arguments.push_back(nullptr);
    ::testing::InitGoogleTest(&count, arguments.data());
    // InitGoogleTest removes the options it knows and lowers count. With --gtest_repeat=2 and
    // --foo, count falls from 3 to 2 and arguments[1] is --foo.
    if (count > 1) {
        std::cerr << "korrin-host: unknown option '" << arguments[1] << "' (see --help)\n";
        return 2;
    }
    return RUN_ALL_TESTS() == 0 ? 0 : 1;
}

} // namespace

void AddCheckCommand(CLI::App& ioApp, Options const& inOptions, CheckOptions& outCheckOptions, int& ioResult)
{
    CLI::App* const check = ioApp.add_subcommand(
        "check", "Run the library's built-in checks; GoogleTest's options (--gtest_*) select them");
    check->add_option("--require", outCheckOptions.mRequired, "Fail when this framework has no device (repeatable)")
        ->check(CheckFrameworkName)
        ->type_name("FRAMEWORK");
    // Without this CLI11 would refuse the --gtest_ options as unknown.
    check->allow_extras();
    check->callback([&ioResult, &inOptions, &outCheckOptions, check] {
        ioResult = RunChecks(inOptions, outCheckOptions, check->remaining());
    });
}

} // namespace Host
