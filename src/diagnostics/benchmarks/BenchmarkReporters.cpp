/*
 * Runs the benchmark or experiment suite over one device and collects the samples in a plain
 * record. The run functions build a reporter on the caller's record, creating it if needed; Report
 * files samples under the name that BeginTest kept, so BeginTest has to come first. Benchmark
 * samples land in a field chosen by name prefix, while experiments are appended as records with a
 * status. Benchmark records are also cached per device slot; experiments run anew on each request.
 */
#include "diagnostics/benchmarks/BenchmarkReporters.h"

#include "core/config/Trace.h"
#include "diagnostics/benchmarks/DeviceBenchmarkSuite.h"
#include "diagnostics/experiments/ExperimentContext.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <cstring>

namespace KR {
namespace {

#define KR_BENCHMARK_TRACE(inLevel, inExpression) KR_TRACE("KR.DeviceBenchmark", inLevel, inExpression << TraceEndl)

struct BenchmarkField {
    char const* mName;
    float BenchmarkData::*mField;
};

// In the order the names are tried: the first that begins the test's name receives the sample.
constexpr std::array<BenchmarkField, 13> kBenchmarkFields = {{
    {"AllocateHostMemory", &BenchmarkData::AllocateHostMemory},
    {"AllocateDeviceMemory", &BenchmarkData::AllocateDeviceMemory},
    {"MapHostMemory", &BenchmarkData::MapHostMemory},
    {"UnMapHostMemory", &BenchmarkData::UnMapHostMemory},
    {"HostMemoryWriteBandwidth", &BenchmarkData::HostMemoryWriteBandwidth},
    {"DeviceToHostTransferBandwidth", &BenchmarkData::DeviceToHostTransferBandwidth},
    {"HostToDeviceTransferBandwidth", &BenchmarkData::HostToDeviceTransferBandwidth},
    {"HostMemoryFreeTime", &BenchmarkData::HostMemoryFreeTime},
    {"DeviceMemoryFreeTime", &BenchmarkData::DeviceMemoryFreeTime},
    {"KernelOverheadTime", &BenchmarkData::KernelOverheadTime},
    {"WriteKernelBandwidth", &BenchmarkData::WriteKernelBandwidth},
    {"ReadBandwidth", &BenchmarkData::ReadBandwidth},
    {"TestFlops", &BenchmarkData::TestFlops},
}};

// Per device slot (framework x 4 + index within the framework); kept until the library is unloaded.
using BenchmarkDataCache = std::array<boost::shared_ptr<BenchmarkData>, kDeviceSlotCount>;
BenchmarkDataCache sBenchmarkDataCache;

bool HasSlot(Device const& inDevice)
{
    // The index is checked on its own first: with 4 slots a framework, index 5 of framework 1
    // would give slot 9, which belongs to framework 2.
    return inDevice.mFrameworkIndex < kMaxDevicesPerFramework && DeviceSlotIndex(inDevice) < kDeviceSlotCount;
}

ExperimentStatus StatusOf(bool inFailed, std::size_t inSamples)
{
    if (inFailed)
        return kExperimentStatus_Failed;
    if (inSamples == 0)
        return kExperimentStatus_NoResults;
    return inSamples > kExperimentResultCount ? kExperimentStatus_TooManyResults : kExperimentStatus_Ok;
}

// Runs inSuite once over the device alone, then gives it back its default parameter.
template <class Context>
void RunOnDevice(tachy::SuitePtr<Context> const& inSuite, DevicePtr const& inDevice, tachy::IReporter& ioReporter)
{
    inSuite->mParameters = {DeviceParameter{inDevice, kDeviceFramework_None}};
    inSuite->Run(tachy::MatcherAll, ioReporter, [] {});
    inSuite->mParameters = {DeviceParameter{}};
}

} // namespace

template <class Record>
RecordReporter<Record>::RecordReporter(boost::shared_ptr<Record>& ioRecord)
{
    // An existing record is reused and a new one is stored through the reference, so the caller
    // sees the results in either case.
    if (!ioRecord)
        ioRecord = boost::make_shared<Record>();
    mData = ioRecord;
}

template <class Record>
std::function<void()> RecordReporter<Record>::BeginTest(std::string const& inName)
{
    mTestName = inName;
    return [] {};
}

// The member functions are defined in this source file, so a record type used elsewhere needs its
// instantiation here.
template class RecordReporter<BenchmarkData>;
template class RecordReporter<ExperimentData>;

void BenchmarkReporter::Report(bool inFailed, std::vector<double> const& inSamples, std::string const&)
{
    // A failed or empty test leaves its field untouched, so in a reused record the value of the
    // previous run remains.
    if (inFailed) {
        KR_BENCHMARK_TRACE(5, "Failed test: " << mTestName);
        return;
    }
    if (inSamples.empty()) {
        KR_BENCHMARK_TRACE(5, "No results for test: " << mTestName);
        return;
    }
    // rfind from position 0 matches only at the start, so UnMapHostMemory is not caught by the
    // earlier MapHostMemory entry. Only the first sample is kept.
    for (BenchmarkField const& field : kBenchmarkFields)
        if (mTestName.rfind(field.mName, 0) == 0) {
            (*mData).*field.mField = static_cast<float>(inSamples.front());
            return;
        }
    KR_BENCHMARK_TRACE(5, "UnexpectedTest: " << mTestName);
}

void ExperimentReporter::Report(bool inFailed, std::vector<double> const& inSamples, std::string const&)
{
    if (mData->count >= kMaxExperiments) {
        KR_BENCHMARK_TRACE(5, "Max number of experiments reached. Ignoring results for: " << mTestName);
        return;
    }
    if (mTestName.size() > kExperimentNameBytes) {
        KR_BENCHMARK_TRACE(5, "Experiment name size too long. Ignoring results for " << mTestName);
        return;
    }
    // The slot is taken whatever the outcome: failed and empty experiments are recorded too, with
    // their status.
    ExperimentRecord& record = mData->records[mData->count++];
    std::fill(std::begin(record.name), std::end(record.name), '\0');
    std::memcpy(record.name, mTestName.data(), mTestName.size());
    // Unused results read as 0. Samples beyond kExperimentResultCount are dropped, and the status
    // tells of it unless the test failed.
    std::fill(std::begin(record.results), std::end(record.results), 0.0f);
    std::size_t const stored = std::min<std::size_t>(inSamples.size(), kExperimentResultCount);
    for (std::size_t index = 0; index < stored; ++index)
        record.results[index] = static_cast<float>(inSamples[index]);
    record.status = StatusOf(inFailed, inSamples.size());
    if (record.status == kExperimentStatus_Failed)
        KR_BENCHMARK_TRACE(5, "Failed test: " << mTestName);
    else if (record.status == kExperimentStatus_NoResults)
        KR_BENCHMARK_TRACE(5, "No results for test: " << mTestName);
    else if (record.status == kExperimentStatus_TooManyResults)
        KR_BENCHMARK_TRACE(5, "Too many results for test: " << mTestName);
    // The length is passed because a name of exactly kExperimentNameBytes characters is accepted
    // above and may leave no null terminator.
    KR_BENCHMARK_TRACE(6, "Added experiment: " << std::string(record.name, mTestName.size())
                                               << " Status: " << record.status << " Results: "
                                               << " " << record.results[0] << " " << record.results[1] << " "
                                               << record.results[2] << " " << record.results[3] << " "
                                               << record.results[4]);
}

// The device is held by value for the whole run, since the suite's parameter keeps only a weak
// pointer to it.
void RunDeviceBenchmarks(DevicePtr inDevice, boost::shared_ptr<BenchmarkData>& outData)
{
    if (!inDevice)
        return;
    auto const reporter = std::make_shared<BenchmarkReporter>(outData);
    RunOnDevice(GetDeviceBenchmarkSuite(), inDevice, *reporter);
}

void GetBenchmarkDataForDevice(DevicePtr const& inDevice, boost::shared_ptr<BenchmarkData>& outData, bool inRerun)
{
    if (!inDevice)
        return;
    // A device without a slot is measured on each call, and its result goes only to the caller.
    if (!HasSlot(*inDevice)) {
        RunDeviceBenchmarks(inDevice, outData);
        return;
    }
    boost::shared_ptr<BenchmarkData>& cached = sBenchmarkDataCache[DeviceSlotIndex(*inDevice)];
    outData = cached;
    if (outData && !inRerun)
        return;
    // On a rerun outData is the cached record itself, so new samples overwrite it in place and
    // earlier holders of the pointer see them. On a first run it is empty and the reporter creates
    // one.
    RunDeviceBenchmarks(inDevice, outData);
    cached = outData;
}

void GetExperimentDataForDevice(DevicePtr const& inDevice, boost::shared_ptr<ExperimentData>& outData)
{
    if (!inDevice)
        return;
    // A record passed in again is extended after its present count, up to kMaxExperiments.
    auto const reporter = std::make_shared<ExperimentReporter>(outData);
    RunOnDevice(GetExperimentSuite(), inDevice, *reporter);
}

} // namespace KR
