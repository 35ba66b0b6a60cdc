/*
 * Starts copies of the running program as child processes, keeps a limited number of them going,
 * and turns the way each one ends into an outcome. RunChildren holds a queue of waiting runs and a
 * list of running ones; it starts children through Spawn, polls them, and passes the wait status
 * of those that end to Ended. A child hands its counts back through a text file, written by
 * WriteChildReport and read by ReadChildReport, so the two functions must keep to one format.
 * Parent and child meet otherwise only in the environment that Spawn builds and in the log file.
 */
#include "FaultSweep.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace KR::Testing {
namespace {

constexpr SoftwareDriver kDrivers[] = {
    {kDeviceFramework_OpenCL, "OpenCL", "opencl", L"OpenCL.dll", "KorrinOpenCLLayerCallCounts", nullptr,
     "KORRIN_OPENCL_LAYER_FAIL"},
    {kDeviceFramework_CUDA, "CUDA", "cuda", L"nvcuda.dll", "KorrinCudaCallCounts", "KorrinCudaReportLiveObjects",
     "KORRIN_CUDA_FAIL"},
    {kDeviceFramework_DirectX, "DirectX", "direct3d12", L"d3d12.dll", "KorrinD3D12CallCounts",
     "KorrinD3D12ReportLiveObjects", "KORRIN_D3D12_FAIL"},
};

// The vendor layer presents the CPU runtime's device as a GPU of this vendor.
constexpr char const* kLayerVendor = "amd";
constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr std::size_t kLogTail = 4000; // bytes of a child's output kept for the failure message

// A log that is missing or empty gives an empty string.
std::string Tail(std::string const& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string const whole = text.str();
    return whole.size() <= kLogTail ? whole : whole.substr(whole.size() - kLogTail);
}

// This program again, running only the child's test, with the failure in the driver's variable, or in the
// host's for a thread start.
pid_t Spawn(SoftwareDriver const& inDriver, ChildRun const& inRun)
{
    // The colon belongs to the prefix: "host.thread:3" sets the host's variable to "thread:3" and
    // leaves the driver's empty, while any other entry goes unchanged to the driver's variable and
    // leaves the host's empty.
    std::string const hostEntry = std::string(kHostThreadEntry) + ":";
    bool const host = inRun.mFail.starts_with(hostEntry);
    std::vector<std::string> const settings = {
        std::string(kChildFramework) + "=" + inDriver.mName, std::string(kChildReport) + "=" + inRun.mReport,
        std::string(inDriver.mFailVariable) + "=" + (host ? "" : inRun.mFail),
        std::string(kHostFailVariable) + "=" + (host ? "thread:" + inRun.mFail.substr(hostEntry.size()) : ""),
        std::string("KORRIN_OPENCL_LAYER=") + kLayerVendor};
    std::vector<std::string> variables = settings;
    for (char** entry = environ; *entry; ++entry) {
        std::string const variable = *entry;
        // The name keeps its '=', so that an inherited variable is dropped only for a setting of
        // exactly that name, not for one that merely begins with it.
        std::string const name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(settings.begin(), settings.end(),
                         [&](std::string const& inSetting) { return inSetting.starts_with(name); }))
            variables.push_back(variable);
    }
    // These pointers lead into the strings of variables, which must neither grow nor move until
    // posix_spawn has returned. The closing null ends the array.
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {program.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the log first and standard error is then made a copy of it; in the
    // other order, errors would still go to the parent's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, inRun.mLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// A status of zero leaves the outcome at its defaults, Passed and 0.
ChildOutcome Ended(int inStatus, std::string const& inLog)
{
    ChildOutcome outcome;
    outcome.mLog = Tail(inLog);
    if (WIFSIGNALED(inStatus)) {
        outcome.mKind = ChildOutcome::Crashed;
        outcome.mDetail = WTERMSIG(inStatus);
    } else if (WEXITSTATUS(inStatus) != 0) {
        outcome.mKind = ChildOutcome::Failed;
        outcome.mDetail = WEXITSTATUS(inStatus);
    }
    return outcome;
}

struct Running {
    // Position in both inRuns and outcomes; children end in any order, so the place in the running
    // list says nothing.
    std::size_t mIndex;
    pid_t mChild;
    std::chrono::steady_clock::time_point mDeadline;
};

} // namespace

SoftwareDriver const& DriverOf(DeviceFramework inFramework)
{
    for (SoftwareDriver const& driver : kDrivers)
        if (driver.mFramework == inFramework)
            return driver;
    // A framework without a row gets the first one, OpenCL.
    return kDrivers[0];
}

// Reads word by word: "after frame" and then "host.thread 4" stores 4 under
// mCallsAfter["frame"]["host.thread"]. Entry names must therefore hold no blanks and differ from
// the keywords. False means that "end" was not found, though outReport may be partly filled by
// then.
bool ReadChildReport(std::string const& inPath, ChildReport& outReport)
{
    std::ifstream file(inPath);
    std::string word;
    std::string phase;
    bool ended = false;
    while (file >> word) {
        if (word == "after") {
            file >> phase;
            outReport.mCallsAfter[phase];
        } else if (word == "device") {
            file >> outReport.mDevice;
        } else if (word == "frame") {
            file >> outReport.mFrameResult;
        } else if (word == "assertions") {
            file >> outReport.mAssertions;
        } else if (word == "end") {
            ended = true;
        } else {
            file >> outReport.mCallsAfter[phase][word];
        }
    }
    return ended;
}

void WriteChildReport(std::string const& inPath, ChildReport const& inReport)
{
    std::ofstream file(inPath);
    file << "device " << inReport.mDevice << "\nframe " << inReport.mFrameResult << "\nassertions "
         << inReport.mAssertions << "\n";
    for (auto const& [phase, calls] : inReport.mCallsAfter) {
        file << "after " << phase << "\n";
        for (auto const& [entry, count] : calls)
            file << entry << " " << count << "\n";
    }
    // Written last, so that a report cut short reads as incomplete.
    file << "end\n";
}

// Outcomes come back in the order of inRuns. inSideBySide must be at least 1, or nothing would
// start and the loop would not end.
std::vector<ChildOutcome> RunChildren(DeviceFramework inFramework, std::vector<ChildRun> const& inRuns, int inSeconds,
                                      int inSideBySide)
{
    SoftwareDriver const& driver = DriverOf(inFramework);
    std::vector<ChildOutcome> outcomes(inRuns.size());
    std::deque<std::size_t> waiting;
    for (std::size_t index = 0; index < inRuns.size(); ++index)
        waiting.push_back(index);
    std::vector<Running> running;
    while (!waiting.empty() || !running.empty()) {
        while (!waiting.empty() && running.size() < static_cast<std::size_t>(inSideBySide)) {
            std::size_t const index = waiting.front();
            waiting.pop_front();
            pid_t const child = Spawn(driver, inRuns[index]);
            if (child < 0) {
                outcomes[index] = {ChildOutcome::Failed, -1, "the child could not be started"};
                continue;
            }
            // The time limit runs from the child's own start, not from its place in the queue.
            running.push_back({index, child, std::chrono::steady_clock::now() + std::chrono::seconds(inSeconds)});
        }
        std::this_thread::sleep_for(kPoll);
        for (auto run = running.begin(); run != running.end();) {
            int status = 0;
            // WNOHANG returns 0 while the child runs. Its end is looked at before the deadline, so
            // a child that finished just in time is not called hung.
            pid_t const ended = ::waitpid(run->mChild, &status, WNOHANG);
            if (ended == run->mChild) {
                outcomes[run->mIndex] = Ended(status, inRuns[run->mIndex].mLog);
            } else if (std::chrono::steady_clock::now() > run->mDeadline) {
                ::kill(run->mChild, SIGKILL);
                ::waitpid(run->mChild, &status, 0);
                // The killed child has been waited for by now, so it leaves no zombie and writes
                // no more to the log read here.
                outcomes[run->mIndex] = {ChildOutcome::Hung, inSeconds, Tail(inRuns[run->mIndex].mLog)};
            } else {
                ++run;
                continue;
            }
            run = running.erase(run);
        }
    }
    return outcomes;
}

} // namespace KR::Testing
