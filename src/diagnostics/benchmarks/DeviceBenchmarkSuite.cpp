#include "diagnostics/benchmarks/DeviceBenchmarkSuite.h"

#include "diagnostics/benchmarks/DeviceBenchmarks.h"
#include "diagnostics/benchmarks/SampleWallClock.h"

#include <Korrin/Benchmarks.h>

#include <string>
#include <vector>

namespace KR {
namespace {

using WallClock = tachy::SampleWallClockN<1, 0>;
using GPUTime = SampleGPU<1, 1>;
using Handle = tachy::BenchmarkPtr<ProfileContext>;

std::vector<DeviceParameter> const sFrameworkParameters =
    tachy::MakeParameters(DeviceParameter{}, &DeviceParameter::mFramework, bench::GetDeviceFrameworks(), false);
tachy::SuitePtr<ProfileContext> const sBasicSuite =
    tachy::MakeSuite<ProfileContext>("Korrin.BasicSuite", sFrameworkParameters, {});
tachy::SuitePtr<ProfileContext> const sDeviceSuite = std::make_shared<tachy::Suite<ProfileContext>>("");

// Each benchmark in the per-device suite, then in "Korrin.BasicSuite".
template <class Sampler, class Body>
std::vector<Handle> Register(std::string const& inName, Body inBody)
{
    return {tachy::RegisterBenchmark<Sampler>(inName, inBody, sDeviceSuite),
            tachy::RegisterBenchmark<Sampler>(inName, inBody, sBasicSuite)};
}

std::vector<std::vector<Handle>> const sBenchmarks = {
    Register<WallClock>("AllocateHostMemory", DeviceBenchmarks::AllocateHostMemory),
    Register<WallClock>("AllocateDeviceMemory", DeviceBenchmarks::AllocateDeviceMemory),
    Register<WallClock>("MapHostMemory", DeviceBenchmarks::MapHostMemory),
    Register<WallClock>("UnMapHostMemory", DeviceBenchmarks::UnMapHostMemory),
    Register<WallClock>("HostMemoryWriteBandwidth", DeviceBenchmarks::HostMemoryWriteBandwidth),
    Register<WallClock>("HostToDeviceTransferBandwidth", DeviceBenchmarks::HostToDeviceTransferBandwidth),
    Register<WallClock>("KernelOverheadTime", DeviceBenchmarks::KernelOverheadTime),
    Register<GPUTime>("WriteKernelBandwidth", DeviceBenchmarks::WriteKernelBandwidth),
    Register<GPUTime>("ReadBandwidth", DeviceBenchmarks::ReadBandwidth),
    Register<GPUTime>("TestFlops", DeviceBenchmarks::TestFlops),
    Register<WallClock>("DeviceToHostTransferBandwidth", DeviceBenchmarks::DeviceToHostTransferBandwidth),
    Register<WallClock>("HostMemoryFreeTime", DeviceBenchmarks::HostMemoryFreeTime),
    Register<WallClock>("DeviceMemoryFreeTime", DeviceBenchmarks::DeviceMemoryFreeTime),
};

} // namespace

tachy::SuitePtr<ProfileContext> GetDeviceBenchmarkSuite() { return sDeviceSuite; }

} // namespace KR
