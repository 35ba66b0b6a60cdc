// The GPU sampler's iteration protocol: N + M iterations, of which the last N are captured (the sampler's
// aggregator is registered with the default queue for each of them). Nothing is launched, so no time
// arrives and the sampler is destroyed unfinished.

#include "checks/harness/CheckHarness.h"

#include "diagnostics/benchmarks/SampleGPU.h"

namespace KR::Test {
namespace {

template <int kTargetCount, int kWarmup>
void CheckSamplerLoopCount(DevicePtr const& inDevice)
{
    int hitCount = 0;
    SampleGPU<kTargetCount, kWarmup> sampler;
    sampler.SetDevice(inDevice);
    while (sampler.Next()) {
        auto const stop = sampler.Start();
        ++hitCount;
        stop();
    }
    ASSERT_EQ(hitCount, kTargetCount + (kWarmup ? 1 : 0));
}

class TestSampleGPU : public ParamTestBase<DeviceFramework> {};

} // namespace

TEST_P(TestSampleGPU, LoopCount)
{
    DevicePtr const device = GetPrimaryDevice(GetParam());
    ScopedExclusiveDeviceAccess const access(device);
    if (!device)
        GTEST_SKIP() << "Skipped";
    CheckSamplerLoopCount<7, 0>(device);
    CheckSamplerLoopCount<7, 1>(device);
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestSampleGPU, ::testing::ValuesIn(kCheckFrameworks), FrameworkCaseName{});

} // namespace KR::Test
