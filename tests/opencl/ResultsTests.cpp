// Result codes, their names, and the error reporter behind every context's notify function.

#include "opencl/OpenCLDevice.h"
#include "opencl/OpenCLResults.h"
#include "support/Assertions.h"

#include <qelcrashreporter/CrashReporter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace KR::Testing {
namespace {

TEST(OpenCLResults, MapsOutOfMemoryCodesApart)
{
    // OpenCL's codes for a failed memory object allocation, for exhausted resources and for
    // exhausted host memory share one result.
    for (cl_int const code : {-4, -5, -6})
        EXPECT_EQ(MapOpenCLResult(code), static_cast<i32>(0xA00F0006u)) << code;
    // The neighbours -3 and -7 pin the edges of that range, and 5 shows that a positive code,
    // which OpenCL does not define as an error, still counts as a failure.
    for (cl_int const code : {-1, -3, -7, -30, -59, -1001, 5})
        EXPECT_EQ(MapOpenCLResult(code), static_cast<i32>(0xA00F0001u)) << code;
    EXPECT_EQ(MapOpenCLResult(0), 0);
}

TEST(OpenCLResults, NamesTheListedCodesOnly)
{
    std::pair<cl_int, char const*> const named[] = {
        {0, "CL_SUCCESS"},
        {-1, "CL_DEVICE_NOT_FOUND"},
        {-11, "CL_BUILD_PROGRAM_FAILURE"},
        {-14, "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"},
        {-30, "CL_INVALID_VALUE"},
        {-59, "CL_INVALID_OPERATION"},
        {-64, "CL_INVALID_PROPERTY"},
        {-1000, "CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR"},
        {-1001, "CL_PLATFORM_NOT_FOUND_KHR"},
        {-1057, "CL_DEVICE_PARTITION_FAILED_EXT"},
        {-1059, "CL_INVALID_PARTITION_NAME_EXT"},
    };
    for (auto const& [code, name] : named)
        EXPECT_EQ(GetOpenCLResultName(code), name);
    // Most of these lie directly beside a named range, so a range that is one too long on either
    // side shows up here.
    for (cl_int const code : {-15, -29, -65, -999, -1002, -1056, -1060, 1, 7})
        EXPECT_EQ(GetOpenCLResultName(code), "Unrecognized OpenCL result (" + std::to_string(code) + ")");
    int named_count = 0;
    // Counts every name in the sweep, so a stray one in a gap that the samples above miss is found
    // as well. The sum is 0 alone, -1 to -14, -30 to -64, -1000 and -1001, and -1057 to -1059: 55
    // names.
    for (cl_int code = -2000; code <= 100; ++code)
        named_count += GetOpenCLResultName(code).rfind("CL_", 0) == 0;
    EXPECT_EQ(named_count, 1 + 14 + 35 + 2 + 3);
}

// The reporter's user data is the device's global index stored in the pointer value itself, not
// the address of anything.
void* IndexData(u32 inGlobalIndex) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(inGlobalIndex)); }

std::size_t CrashEntries()
{
    std::size_t count = 0;
    for (auto const& [key, value] : qelcrashreporter::CrashReporter::GetInstance()->GetEntries())
        count += key == "OpenCL Runtime Error";
    return count;
}

// The crash reporter is one instance for the whole process. Clearing it on both sides keeps
// entries of other tests out of the counts here and entries made here out of theirs.
class OpenCLErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override { qelcrashreporter::CrashReporter::GetInstance()->Clear(); }
    void TearDown() override { qelcrashreporter::CrashReporter::GetInstance()->Clear(); }
};

TEST_F(OpenCLErrorReporterTest, AnIndexOfNoDeviceIsStillReported)
{
    ExpectAssertions assertions;
    OpenCLErrorReporter::Report("device lost", nullptr, 0, IndexData(17));
    // A null message is reported as an empty text, not skipped.
    OpenCLErrorReporter::Report(nullptr, nullptr, 0, IndexData(17));
    EXPECT_EQ(assertions.Reports(), (std::vector<std::string>{"false: OpenCL runtime reported an error: device lost\n",
                                                              "false: OpenCL runtime reported an error: \n"}));
    auto const entries = qelcrashreporter::CrashReporter::GetInstance()->GetEntries();
    ASSERT_EQ(CrashEntries(), 1u) << "a later entry of the key replaces the earlier";
    EXPECT_EQ(entries.back(),
              (std::pair<std::string, std::string>{"OpenCL Runtime Error", "OpenCL runtime reported an error: "}));
}

TEST_F(OpenCLErrorReporterTest, ARegisteredDeviceWithReportsOffIsSilentUntilUnregistered)
{
    // The second argument is the global index, which is how a report made with IndexData(11) finds
    // this device.
    OpenCLDevice device(0, 11, nullptr);
    OpenCLErrorReporter::Register(device);
    device.mReportRuntimeErrors = false;
    OpenCLErrorReporter::Report("build log", nullptr, 0, IndexData(11));
    EXPECT_EQ(CrashEntries(), 0u);

    ExpectAssertions assertions;
    device.mReportRuntimeErrors = true;
    OpenCLErrorReporter::Report("after the build", nullptr, 0, IndexData(11));
    EXPECT_EQ(assertions.Count(), 1u);
    EXPECT_EQ(CrashEntries(), 1u);

    // The flag is turned off before unregistering so that the next report can tell the difference:
    // were the flag still read, the report would be silent and the count would stay at 1.
    device.mReportRuntimeErrors = false;
    OpenCLErrorReporter::Unregister(device);
    OpenCLErrorReporter::Report("no device any more", nullptr, 0, IndexData(11));
    EXPECT_EQ(assertions.Count(), 2u) << "an unregistered device's flag is not read";
}

// The notify function runs on the runtime's threads while devices come and go; it must never read a
// device that is being destroyed. Run under the address or thread sanitizer this fails on any unguarded read.
TEST_F(OpenCLErrorReporterTest, ReportsWhileDevicesComeAndGo)
{
    // Needed because a report that falls between two devices finds none at index 5 and so asserts.
    // How many do depends on timing, so the number is only compared with itself later.
    ExpectAssertions assertions;
    std::atomic<bool> stop{false};
    std::atomic<int> reports{0};
    std::thread reporter([&] {
        while (!stop.load()) {
            OpenCLErrorReporter::Report("concurrent", nullptr, 0, IndexData(5));
            ++reports;
        }
    });
    // Runs until there have been both 2000 rounds and 100 reports, so a reporter thread that
    // starts late still overlaps with devices coming and going.
    for (int round = 0; round < 2000 || reports.load() < 100; ++round) {
        auto device = std::make_unique<OpenCLDevice>(0, 5, nullptr);
        // Set before Register, so that the reporter thread never finds the device with its reports
        // on.
        device->mReportRuntimeErrors = false;
        OpenCLErrorReporter::Register(*device);
        device.reset(); // the destructor unregisters it
    }
    stop = true;
    reporter.join();
    // Read after the join, when no report can be in flight, so any increase from here on comes
    // from the last report below.
    std::size_t const count = assertions.Count();
    // Registering at the same index once more shows that the many rounds left the registry
    // working: the device is found and its flag silences the report.
    OpenCLDevice silent(0, 5, nullptr);
    silent.mReportRuntimeErrors = false;
    OpenCLErrorReporter::Register(silent);
    OpenCLErrorReporter::Report("silent", nullptr, 0, IndexData(5));
    EXPECT_EQ(assertions.Count(), count);
}

} // namespace
} // namespace KR::Testing
