// The reporters that turn a suite's results into the records the host reads.

#include "diagnostics/benchmarks/BenchmarkReporters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace KR::Testing {
namespace {

struct Result {
    std::string mName;
    bool mFailed;
    std::vector<double> mSamples;
};

// Plays the part of a suite. Report is not told a name, so BeginTest has to come first, and the
// function it returned closes the test afterwards.
void ReportAll(tachy::IReporter& ioReporter, std::vector<Result> const& inResults)
{
    for (Result const& result : inResults) {
        std::function<void()> const done = ioReporter.BeginTest(result.mName);
        ioReporter.Report(result.mFailed, result.mSamples, "(mSec)");
        done();
    }
}

TEST(BenchmarkReporter, TheFirstSampleOfARunThatDidNotFailGoesToTheFieldItsNameBeginsWith)
{
    // The reporter takes the pointer by reference and fills it when it is empty, so the record
    // exists before anything is reported.
    boost::shared_ptr<BenchmarkData> data;
    BenchmarkReporter reporter(data);
    ASSERT_TRUE(data);
    // "TestFlops_Extra" still goes to TestFlops because only the start of the name counts; its 2.5
    // is kept and 9.0 dropped. "Unknown" begins with no field's name and stores nothing.
    ReportAll(reporter, {{"TestFlops_Extra", false, {2.5, 9.0}},
                         {"ReadBandwidth", false, {7.0}},
                         {"HostToDeviceTransferBandwidth", false, {3.0}},
                         {"DeviceToHostTransferBandwidth", false, {4.0}},
                         {"WriteKernelBandwidth", true, {5.0}}, // failed: nothing stored
                         {"AllocateHostMemory", false, {}},     // no samples: nothing stored
                         {"Unknown", false, {6.0}}});
    BenchmarkData expected;
    expected.TestFlops = 2.5f;
    expected.ReadBandwidth = 7.0f;
    expected.HostToDeviceTransferBandwidth = 3.0f;
    expected.DeviceToHostTransferBandwidth = 4.0f;
    // Comparing all bytes also catches a value that went to a wrong field: whatever is not set
    // above must still be as in a new record.
    EXPECT_EQ(std::memcmp(data.get(), &expected, sizeof expected), 0);
    // Only the name begun last is kept, even after its test was closed.
    EXPECT_EQ(reporter.GetTestNames(), std::vector<std::string>{"Unknown"});
}

TEST(ExperimentReporter, AppendsARecordWithUpToFiveResultsAndAStatus)
{
    boost::shared_ptr<ExperimentData> data;
    {
        // The reporter ends with this block while the records live on in data.
        ExperimentReporter reporter(data);
        ReportAll(reporter, {{"Three", false, {1.0, 2.0, 3.0}},
                             {"Six", false, {1, 2, 3, 4, 5, 6}},
                             {"None", false, {}},
                             {"Failed", true, {8.0}},
                             {std::string(128, 'n'), false, {1.0}},
                             {std::string(129, 'n'), false, {1.0}}});
    }
    // Six results went in, but a name of 129 characters is too long and gets no record; one of 128
    // is kept whole.
    ASSERT_EQ(data->count, 5u);
    struct Expected {
        std::string mName;
        ExperimentStatus mStatus;
        std::vector<float> mResults;
    };
    // Too many samples keep the first five and say so in the status. A failed run keeps its
    // sample, 8, but its status stays Failed.
    std::vector<Expected> const expected = {{"Three", kExperimentStatus_Ok, {1, 2, 3, 0, 0}},
                                            {"Six", kExperimentStatus_TooManyResults, {1, 2, 3, 4, 5}},
                                            {"None", kExperimentStatus_NoResults, {0, 0, 0, 0, 0}},
                                            {"Failed", kExperimentStatus_Failed, {8, 0, 0, 0, 0}},
                                            {std::string(128, 'n'), kExperimentStatus_Ok, {1, 0, 0, 0, 0}}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        ExperimentRecord const& record = data->records[index];
        // The length is bounded by the field, as a name that fills it has no terminating zero.
        EXPECT_EQ(std::string(record.name, strnlen(record.name, sizeof record.name)), expected[index].mName);
        EXPECT_EQ(record.status, expected[index].mStatus) << expected[index].mName;
        EXPECT_EQ(std::vector<float>(record.results, record.results + 5), expected[index].mResults);
    }
    EXPECT_EQ(data->records[5].status, kExperimentStatus_Unset);

    // A second reporter on the same record goes on after the first one's records, up to 255 of them.
    ExperimentReporter reporter(data);
    // 5 records are there already, so 250 of these 300 fit: More0 lands at index 5 and More249 at
    // 254. The other 50 are dropped, and record 255 stays untouched.
    for (int index = 0; index < 300; ++index)
        ReportAll(reporter, {{"More" + std::to_string(index), false, {1.0}}});
    EXPECT_EQ(data->count, kMaxExperiments);
    EXPECT_STREQ(data->records[5].name, "More0");
    EXPECT_STREQ(data->records[254].name, "More249");
    EXPECT_EQ(data->records[255].status, kExperimentStatus_Unset);
}

} // namespace
} // namespace KR::Testing
