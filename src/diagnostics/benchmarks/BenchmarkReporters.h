#pragma once
// The reporters that collect a suite's results into the records the host reads. A reporter lives for
// one call and fills the record it was given in place (a new zeroed record when it was given none).

#include <Korrin/Benchmarks.h>

#include <tachy/Tachy.h>

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace KR {

// The name of the test being reported; every BeginTest replaces it.
template <class Record>
class RecordReporter : public tachy::IReporter {
public:
    explicit RecordReporter(boost::shared_ptr<Record>& ioRecord);
    std::function<void()> BeginTest(std::string const& inName) override;
    std::vector<std::string> GetTestNames() override { return {mTestName}; }
    std::string GetTestName() override { return mTestName; }

protected:
    std::string mTestName;
    boost::shared_ptr<Record> mData;
};

// Stores the first sample of a benchmark that did not fail into the field whose name begins the
// benchmark's name.
class BenchmarkReporter final : public RecordReporter<BenchmarkData> {
public:
    using RecordReporter::RecordReporter;
    void Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit) override;
};

// Appends a record for every run, failed or not, with up to five samples and a status; at most 255
// records, names of at most 128 bytes.
class ExperimentReporter final : public RecordReporter<ExperimentData> {
public:
    using RecordReporter::RecordReporter;
    void Report(bool inFailed, std::vector<double> const& inSamples, std::string const& inUnit) override;
};

// Runs the per-device suite on the device into outData; an empty device runs nothing.
void RunDeviceBenchmarks(DevicePtr inDevice, boost::shared_ptr<BenchmarkData>& outData);

} // namespace KR
