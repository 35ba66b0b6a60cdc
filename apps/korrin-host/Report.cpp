/*
 * Prints the host's system-compatibility report and returns whether the library's section is in
 * it. The report goes to standard output even when the section is missing.
 */
#include "Report.h"

#include <qelsystemcompatibilityreport/Registrar.h>

#include <iostream>

namespace Host {
namespace {

// Searched for literally, so it must equal the heading in the report, colon included.
constexpr char kLibrarySection[] = "In Process GPU Initialization Log:";

int PrintReport(Options const& inOptions)
{
    // Keeps the library initialised while the report is written.
    ScopedLibrary const library(inOptions);
    qelcore::UTF8String const report = qelsystemcompatibilityreport::WriteReport();
    std::cout << report;
    if (report.find(kLibrarySection) == qelcore::UTF8String::npos) {
        std::cerr << "korrin-host: the report has no section \"" << kLibrarySection << "\"\n";
        return 1;
    }
    return 0;
}

} // namespace

void AddReportCommand(CLI::App& ioApp, Options const& inOptions, int& ioResult)
{
    CLI::App* const report = ioApp.add_subcommand(
        "report", "Initialise, then print the system-compatibility report with the initialization log");
    report->callback([&ioResult, &inOptions] { ioResult = PrintReport(inOptions); });
}

} // namespace Host
