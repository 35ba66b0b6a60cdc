// The cycle that a sweep runs in a child process: Initialize, one frame and Terminate with the failure
// the driver was given, then a clean cycle. Run alone by the sweep, never by CTest.

#include "FaultSweep.h"

#include "support/Assertions.h"
#include "support/ScopedFlags.h"
#include "system/FramePipeline.h"

#include <Korrin/Korrin.h>

#include <qelcore/Threads.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace KR::Testing {
namespace {

using TextReport = size_t (*)(char* outText, size_t inCapacity);
constexpr size_t kReportCapacity = size_t{1} << 20;
// Codes of the encoded frame may differ from the double-precision frame by the rounding to a code, the
// float arithmetic of the kernels and the blur's own weights (1.74 codes at most on this frame); a step
// left out or a frame read too early is many codes off.
constexpr double kCodeTolerance = 2.0;
constexpr char const* kReleases[] = {"Destroy", "Free", "Unload", "Release", "Unregister"};

// The software drivers lie in lib/drivers beside the folder of the program; the one asked for is found
// first as the library looks for its framework's file.
void SelectDriver(SoftwareDriver const& inDriver)
{
    wchar_t program[4096];
    DWORD const length = GetModuleFileNameW(nullptr, program, 4096);
    std::filesystem::path const folder = std::filesystem::path(std::wstring(program, length)).parent_path();
    std::filesystem::path const drivers =
        (folder.parent_path() / "lib" / "drivers" / inDriver.mFolder).lexically_normal();
    ASSERT_TRUE(SetDllDirectoryW(drivers.wstring().c_str())) << "no software driver in " << drivers;
}

FARPROC DriverEntry(SoftwareDriver const& inDriver, char const* inName)
{
    HMODULE const driver = LoadLibraryW(inDriver.mLibrary);
    return driver && inName ? GetProcAddress(driver, inName) : nullptr;
}

std::string ReportText(SoftwareDriver const& inDriver, char const* inName)
{
    auto const report = reinterpret_cast<TextReport>(reinterpret_cast<void*>(DriverEntry(inDriver, inName)));
    if (!report)
        return {};
    std::string text(kReportCapacity, '\0');
    report(text.data(), text.size());
    text.resize(std::strlen(text.c_str()));
    return text;
}

CallCounts Counts(SoftwareDriver const& inDriver)
{
    std::istringstream lines(ReportText(inDriver, inDriver.mCallCounts));
    CallCounts counts;
    std::string entry;
    unsigned long calls = 0;
    while (lines >> entry >> calls)
        counts[entry] = calls;
    counts[kHostThreadEntry] = qelcore::threads::CountThreadStarts();
    return counts;
}

// The failure the driver was given: "<entry>:<n>", or empty.
std::string Failure(SoftwareDriver const& inDriver)
{
    char const* const failure = std::getenv(inDriver.mFailVariable);
    return failure ? failure : "";
}

// A failure that has not come yet (its entry was called less often than in the clean cycle) must not fall
// into the clean cycle.
void ClearFailure(SoftwareDriver const& inDriver)
{
    qelcore::threads::FailThreadStart(0);
    std::string const failure = Failure(inDriver);
    std::string const entry = failure.substr(0, failure.rfind(':'));
    if (inDriver.mFramework == kDeviceFramework_OpenCL) {
        using Configure = void (*)(char const*, int, char const*);
        auto const configure =
            reinterpret_cast<Configure>(reinterpret_cast<void*>(DriverEntry(inDriver, "KorrinOpenCLLayerConfigure")));
        ASSERT_TRUE(configure);
        configure(std::getenv("KORRIN_OPENCL_LAYER"), 0, "");
        return;
    }
    using FailCall = void (*)(char const*, unsigned);
    char const* const name =
        inDriver.mFramework == kDeviceFramework_CUDA ? "KorrinCudaFailCall" : "KorrinD3D12FailCall";
    auto const failCall = reinterpret_cast<FailCall>(reinterpret_cast<void*>(DriverEntry(inDriver, name)));
    ASSERT_TRUE(failCall);
    failCall(entry.c_str(), 0);
}

// A release that the driver refuses leaves its object alive: Terminate cannot report it, nor release it
// again.
bool FailsARelease(std::string const& inFailure)
{
    return std::any_of(std::begin(kReleases), std::end(kReleases),
                       [&](char const* inWord) { return inFailure.find(inWord) != std::string::npos; });
}

std::string Alive(SoftwareDriver const& inDriver)
{
    return inDriver.mLiveObjects ? ReportText(inDriver, inDriver.mLiveObjects) : "";
}

FrameSettings Settings()
{
    FrameSettings settings;
    settings.mIdentityMotion = true;
    return settings;
}

::testing::AssertionResult RightFrame(FrameResult const& inFrame)
{
    std::vector<double> const reference = ReferenceFrame(Settings());
    if (inFrame.mCodes.size() != reference.size())
        return ::testing::AssertionFailure() << inFrame.mCodes.size() << " codes for " << reference.size();
    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        if (double const off = std::abs(inFrame.mCodes[i] - reference[i]); !(off <= worst)) {
            worst = off;
            worstAt = i;
        }
    if (!(worst <= kCodeTolerance))
        return ::testing::AssertionFailure()
               << "code " << worstAt << " is " << int(inFrame.mCodes[worstAt]) << ", not " << reference[worstAt];
    if (!inFrame.mPaddingIntact)
        return ::testing::AssertionFailure() << "the row padding was written";
    return ::testing::AssertionSuccess();
}

// Initialize with the framework alone; the device, when Initialize made one.
DevicePtr InitializeFramework(DeviceFramework inFramework)
{
    Initialize(inFramework == kDeviceFramework_CUDA, inFramework == kDeviceFramework_OpenCL, false, false,
               inFramework == kDeviceFramework_DirectX, kKernelLoadAction_Discover);
    return GetPrimaryDevice(inFramework);
}

TEST(FaultChild, DISABLED_Cycle)
{
    char const* const name = std::getenv(kChildFramework);
    char const* const reportPath = std::getenv(kChildReport);
    ASSERT_TRUE(name && reportPath);
    DeviceFramework const framework = std::string(name) == "CUDA"      ? kDeviceFramework_CUDA
                                      : std::string(name) == "DirectX" ? kDeviceFramework_DirectX
                                                                       : kDeviceFramework_OpenCL;
    SoftwareDriver const& driver = DriverOf(framework);
    ScopedFlags const flags(FlagMap{{"KR.DirectX", "true"}});
    SelectDriver(driver);

    ChildReport report;
    {
        // A driver failure may be reported as an assertion too.
        ExpectAssertions const reports;
        DevicePtr device = InitializeFramework(framework);
        report.mCallsAfter["Initialize"] = Counts(driver);
        report.mDevice = device != nullptr;
        report.mFrameResult = kResult_Failure;
        if (device) {
            FrameResult const frame = RunFramePipeline(device, Settings());
            report.mFrameResult = frame.mResult;
            if (frame.mResult == kResult_Success) {
                EXPECT_TRUE(RightFrame(frame)) << "a wrong frame reported as success";
            }
        }
        report.mCallsAfter["frame"] = Counts(driver);
        device.reset();
        Terminate();
        report.mCallsAfter["Terminate"] = Counts(driver);
        report.mAssertions = reports.Count();
    }
    std::string const alive = Alive(driver);
    if (!FailsARelease(Failure(driver))) {
        EXPECT_EQ(alive, "") << "driver objects alive after Terminate";
    }
    WriteChildReport(reportPath, report);

    ClearFailure(driver);
    {
        DevicePtr device = InitializeFramework(framework);
        ASSERT_TRUE(device) << "the next Initialize made no device:\n" << GetInitializationLog();
        FrameResult const frame = RunFramePipeline(device, Settings());
        EXPECT_EQ(frame.mResult, kResult_Success) << "the frame after the next Initialize";
        if (frame.mResult == kResult_Success) {
            EXPECT_TRUE(RightFrame(frame)) << "the frame after the next Initialize";
        }
    }
    Terminate();
    EXPECT_EQ(Alive(driver), alive) << "driver objects left by the next cycle";
}

} // namespace
} // namespace KR::Testing
