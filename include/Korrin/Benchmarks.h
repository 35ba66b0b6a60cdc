#pragma once
// The device micro-benchmarks and the experiments, as the host fetches them: one record of values per
// device, and named experiment results. Both run on the calling thread, which must not hold another
// device's exclusive access; calls for different devices must not overlap.
//
//   boost::shared_ptr<KR::BenchmarkData> data;
//   KR::GetBenchmarkDataForDevice(device, data, false); // runs once per device, then cached
//   float const flops = data->TestFlops;                // 0 when the benchmark gave no value

#include <Korrin/Device.h>
#include <Korrin/Export.h>
#include <Korrin/Types.h>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace KR {

// The first sample of each device micro-benchmark, in the unit of its benchmark: milliseconds for the
// allocations, maps, frees and the kernel overhead, megabytes per second for the bandwidths, and tera
// operations per second for TestFlops. A benchmark that failed or gave nothing leaves its field as it was.
struct BenchmarkData {
    float AllocateHostMemory = 0.0f;
    float MapHostMemory = 0.0f;
    float HostMemoryWriteBandwidth = 0.0f;
    float UnMapHostMemory = 0.0f;
    float AllocateDeviceMemory = 0.0f;
    float HostToDeviceTransferBandwidth = 0.0f;
    float ReadBandwidth = 0.0f;
    float WriteKernelBandwidth = 0.0f;
    float TestFlops = 0.0f;
    float DeviceToHostTransferBandwidth = 0.0f;
    float HostMemoryFreeTime = 0.0f;
    float DeviceMemoryFreeTime = 0.0f;
    float KernelOverheadTime = 0.0f;
};

static_assert(sizeof(BenchmarkData) == 52, "the host reads BenchmarkData as 13 floats");
static_assert(offsetof(BenchmarkData, HostToDeviceTransferBandwidth) == 20 &&
                  offsetof(BenchmarkData, TestFlops) == 32 && offsetof(BenchmarkData, KernelOverheadTime) == 48,
              "the host reads BenchmarkData's fields at fixed offsets");

enum ExperimentStatus : i32 {
    kExperimentStatus_Unset = -1,         // record never written
    kExperimentStatus_Ok = 0,             // 1 to 5 results
    kExperimentStatus_Failed = 1,         // the run failed; its results are kept
    kExperimentStatus_NoResults = 2,      // no samples (skipped, or nothing to time)
    kExperimentStatus_TooManyResults = 3, // more than 5 samples; the first five are kept
};

constexpr u32 kExperimentNameBytes = 128;
constexpr u32 kExperimentResultCount = 5;
constexpr u32 kExperimentRecordCount = 256;
// The last record is never written.
constexpr u32 kMaxExperiments = 255;

struct ExperimentRecord {
    char name[kExperimentNameBytes] = {}; // not terminated when the name fills it
    float results[kExperimentResultCount] = {};
    i32 status = kExperimentStatus_Unset;
};

struct ExperimentData {
    ExperimentRecord records[kExperimentRecordCount];
    u32 count = 0;
};

static_assert(sizeof(ExperimentRecord) == 152 && offsetof(ExperimentRecord, results) == 128 &&
                  offsetof(ExperimentRecord, status) == 148,
              "the host reads ExperimentRecord at fixed offsets");
static_assert(sizeof(ExperimentData) == 38916 && offsetof(ExperimentData, count) == 38912,
              "the host reads ExperimentData as 256 records and a count");

// The device's record, run when there is none yet or when inRerun is set; a rerun updates the cached
// record in place. A device outside the per-device tables (index 4 or more within its framework) is run
// every time into outData and not cached.
KR_EXPORT void GetBenchmarkDataForDevice(DevicePtr const& inDevice, boost::shared_ptr<BenchmarkData>& outData,
                                         bool inRerun);
// Runs every experiment on the device and appends its records to outData (a new record when empty).
KR_EXPORT void GetExperimentDataForDevice(DevicePtr const& inDevice, boost::shared_ptr<ExperimentData>& outData);

namespace bench {

// The frameworks that the benchmark suites run on, in order: CUDA, OpenCL, DirectX.
KR_EXPORT std::vector<DeviceFramework> const& GetDeviceFrameworks();

// The parameter of the image-operation suites: one pass on the framework's primary device.
struct FrameworkParam {
    FrameworkParam() = default;
    explicit FrameworkParam(DeviceFramework inFramework) : framework(inFramework) {}
    FrameworkParam(FrameworkParam const&) = default;
    KR_EXPORT FrameworkParam& operator=(FrameworkParam const& inOther);
    KR_EXPORT FrameworkParam& operator=(FrameworkParam&& inOther);

    // "CUDA", "OpenCL", "Metal", "Vulkan" or "DirectX"; empty for any other value.
    KR_EXPORT std::string ToString() const;

    DeviceFramework framework = kDeviceFramework_CUDA;
};

// One parameter for each framework of GetDeviceFrameworks, in its order.
KR_EXPORT std::vector<FrameworkParam> const& GetDeviceFrameworkParams();

} // namespace bench
} // namespace KR
