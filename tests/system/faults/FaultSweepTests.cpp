// Every driver call and every thread start of the host in Initialize, one frame and Terminate failed in
// turn, on each software driver.
//
// CI fails the first and the last call of every entry and every kStride-th call between (under the
// sanitizers only the first and every kStride-th); a sweep of every call runs by hand with
// KORRIN_FAULTS_STRIDE=1.

#include "FaultSweep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <numeric>

namespace KR::Testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
constexpr unsigned long kStride = 25;
#else
constexpr bool kSanitized = false;
constexpr unsigned long kStride = 7;
#endif
constexpr int kChildSeconds = 300; // a child still running then hangs
// The first clean cycle builds every kernel of the frame for an empty cache, which takes minutes under the
// sanitizers when the machine is loaded.
constexpr int kCleanChildSeconds = 900;
constexpr int kSideBySide = 3;

unsigned long Stride()
{
    char const* const stride = std::getenv("KORRIN_FAULTS_STRIDE");
    unsigned long const value = stride ? std::strtoul(stride, nullptr, 10) : 0;
    return value ? value : kStride;
}

std::filesystem::path SweepFolder(char const* inName)
{
    char const* const data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path const folder = std::filesystem::path(data ? data : std::filesystem::temp_directory_path()) /
                                         "faults" / (std::string(inName) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

unsigned long Total(CallCounts const& inCounts)
{
    return std::accumulate(inCounts.begin(), inCounts.end(), 0ul,
                           [](unsigned long inSum, auto const& inEntry) { return inSum + inEntry.second; });
}

// "<entry>:<k>" for the calls to fail.
std::vector<std::string> Failures(CallCounts const& inCounts, unsigned long inStride)
{
    std::vector<std::string> failures;
    for (auto const& [entry, calls] : inCounts) {
        for (unsigned long call = 1; call <= calls; call += inStride)
            failures.push_back(entry + ":" + std::to_string(call));
        if ((calls - 1) % inStride != 0 && (!kSanitized || inStride == 1))
            failures.push_back(entry + ":" + std::to_string(calls));
    }
    return failures;
}

char const* KindName(ChildOutcome::Kind inKind)
{
    switch (inKind) {
    case ChildOutcome::Passed:
        return "passed";
    case ChildOutcome::Failed:
        return "failed its checks";
    case ChildOutcome::Crashed:
        return "crashed";
    case ChildOutcome::Hung:
        return "hung";
    }
    return "";
}

ChildRun Run(std::filesystem::path const& inFolder, std::string const& inFail, std::string const& inName)
{
    return {inFail, (inFolder / (inName + ".report")).string(), (inFolder / (inName + ".log")).string()};
}

void Sweep(DeviceFramework inFramework)
{
    SoftwareDriver const& driver = DriverOf(inFramework);
    std::filesystem::path const folder = SweepFolder(driver.mName);

    // The first clean cycle fills the library's caches; the second counts the calls every later child makes.
    std::vector<ChildRun> const clean = {Run(folder, "", "clean-1"), Run(folder, "", "clean-2")};
    std::vector<ChildOutcome> const cleanOutcomes = RunChildren(inFramework, clean, kCleanChildSeconds, 1);
    for (std::size_t i = 0; i < clean.size(); ++i)
        ASSERT_EQ(cleanOutcomes[i].mKind, ChildOutcome::Passed) << "a clean cycle:\n" << cleanOutcomes[i].mLog;
    ChildReport counted;
    ASSERT_TRUE(ReadChildReport(clean[1].mReport, counted));
    ASSERT_TRUE(counted.mDevice) << "no " << driver.mName << " device";
    ASSERT_EQ(counted.mFrameResult, 0) << cleanOutcomes[1].mLog;
    CallCounts const& calls = counted.mCallsAfter["Terminate"];
    unsigned long const initialize = Total(counted.mCallsAfter["Initialize"]);
    unsigned long const frame = Total(counted.mCallsAfter["frame"]);
    std::cout << driver.mName << ": " << calls.size() << " entries, " << initialize << " calls in Initialize, "
              << frame - initialize << " in the frame, " << Total(calls) - frame << " in Terminate\n";

    std::vector<std::string> const failures = Failures(calls, Stride());
    std::vector<ChildRun> runs;
    for (std::size_t i = 0; i < failures.size(); ++i)
        runs.push_back(Run(folder, failures[i], "run-" + std::to_string(i)));
    std::vector<ChildOutcome> const outcomes = RunChildren(inFramework, runs, kChildSeconds, kSideBySide);

    std::size_t right = 0, reported = 0, unreached = 0, asserted = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ChildOutcome const& outcome = outcomes[i];
        ChildReport report;
        bool const written = ReadChildReport(runs[i].mReport, report);
        if (outcome.mKind != ChildOutcome::Passed || !written) {
            ADD_FAILURE() << "failing " << runs[i].mFail << ": the child " << KindName(outcome.mKind) << " ("
                          << outcome.mDetail << ")\n"
                          << outcome.mLog;
            continue;
        }
        std::string const entry = runs[i].mFail.substr(0, runs[i].mFail.rfind(':'));
        unsigned long const call = std::stoul(runs[i].mFail.substr(runs[i].mFail.rfind(':') + 1));
        asserted += report.mAssertions != 0;
        if (report.mCallsAfter["Terminate"][entry] < call)
            ++unreached;
        else if (report.mDevice && report.mFrameResult == 0)
            ++right;
        else
            ++reported;
    }
    std::cout << driver.mName << ": " << runs.size() << " calls failed (stride " << Stride() << "): " << right
              << " right frames, " << reported << " reported failures, " << unreached << " calls not reached; "
              << asserted << " cycles with assertions\n";
    std::error_code ignored;
    if (!::testing::Test::HasFailure())
        std::filesystem::remove_all(folder, ignored);
}

TEST(FaultSweep, OpenCL) { Sweep(kDeviceFramework_OpenCL); }

TEST(FaultSweep, CUDA)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under the thread sanitizer the driver's fibers cost more memory than a test machine has";
#endif
    Sweep(kDeviceFramework_CUDA);
}

TEST(FaultSweep, DirectX) { Sweep(kDeviceFramework_DirectX); }

} // namespace
} // namespace KR::Testing
