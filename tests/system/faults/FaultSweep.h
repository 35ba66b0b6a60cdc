#pragma once
// Fault injection through every driver call and every thread start of the host. A sweep runs one cycle
// (Initialize, one frame, Terminate) in a child process per failed call: first clean, to count the calls
// of each driver entry and the host's thread starts, then once for every call to fail, the k-th of its
// entry, with the driver's own failure setting or the host's. A child gives the right frame or a reported
// failure, releases what the driver made, and then runs a clean cycle that must work; it must not crash
// or hang.

#include <Korrin/Device.h>

#include <map>
#include <string>
#include <vector>

namespace KR::Testing {

// A software driver: where it lies under lib/drivers, the file the library loads, its call counter and
// the variable that fails its n-th call of an entry ("<entry>:<n>").
struct SoftwareDriver {
    DeviceFramework mFramework;
    char const* mName;
    char const* mFolder;
    wchar_t const* mLibrary;
    char const* mCallCounts;  // size_t (char* outText, size_t inCapacity)
    char const* mLiveObjects; // the same form; null where the driver keeps no list
    char const* mFailVariable;
};

SoftwareDriver const& DriverOf(DeviceFramework inFramework);

// What a child writes to its report: per phase, the calls of every entry made up to its end.
using CallCounts = std::map<std::string, unsigned long>;

// The host's thread starts, counted and failed among the driver's entries; the host's own variable fails
// them ("thread:<n>").
inline constexpr char const* kHostThreadEntry = "host.thread";
inline constexpr char const* kHostFailVariable = "KORRIN_HOST_FAIL";

struct ChildReport {
    std::map<std::string, CallCounts> mCallsAfter; // by phase
    int mFrameResult = 0;                          // 0: the right frame; otherwise the failure reported
    bool mDevice = false;                          // Initialize made a device
    std::size_t mAssertions = 0;                   // reported by the library in the cycle
};

// The environment of the child (read by the child's test) and the file it reports to.
inline constexpr char const* kChildFramework = "KORRIN_FAULTS_FRAMEWORK";
inline constexpr char const* kChildReport = "KORRIN_FAULTS_REPORT";
inline constexpr char const* kChildTest = "FaultChild.DISABLED_Cycle";

bool ReadChildReport(std::string const& inPath, ChildReport& outReport);
void WriteChildReport(std::string const& inPath, ChildReport const& inReport);

// How a child ended.
struct ChildOutcome {
    enum Kind { Passed, Failed, Crashed, Hung } mKind = Passed;
    int mDetail = 0;  // the exit status, or the signal
    std::string mLog; // its output's last lines
};

// Runs the child cycle for inFramework with inFail ("" for none) into inReport, killed after inSeconds.
struct ChildRun {
    std::string mFail;
    std::string mReport;
    std::string mLog;
};
std::vector<ChildOutcome> RunChildren(DeviceFramework inFramework, std::vector<ChildRun> const& inRuns, int inSeconds,
                                      int inSideBySide);

} // namespace KR::Testing
