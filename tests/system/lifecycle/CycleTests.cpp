// A host that initialises and terminates the library again and again: each cycle renders a frame, and
// leaves no driver object alive and the heap no larger once it is terminated. (Resident memory is no
// measure here: the processor runtime's compiler fragments the heap as it loads programs.)

#include "FramePipeline.h"
#include "SystemSupport.h"

#include "support/ScopedFlags.h"

#include <Korrin/Korrin.h>

#include <Ostrane/Ostrane.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under the sanitizers, which look for faults, races and leftovers here, a cycle takes seconds.
constexpr int kCycles = 20;
#else
constexpr int kCycles = 100;
#endif
constexpr int kSettlingCycles = 10; // the runtimes' caches and the allocator's pools fill
// The heap is read after every cycle, and the least of a window of readings is compared: a runtime's
// passing allocations (a worker thread's that ends after Terminate returns) inflate one reading under load,
// while what a cycle leaves behind raises every later one.
constexpr int kWindow = 5;
// What the heap may still take: the process's records (the initialisation log, about 0.4 KiB a cycle) and
// the runtimes' own bookkeeping (measured: about 1.3 KiB a cycle on the CUDA driver, 2.7 KiB on the processor
// runtime). A module, a context or a pool block left behind is far more.
constexpr long kGrowthKiBPerCycle = 4;

// One cycle; a frame that fails or comes out wrong fails the test.
void RunCycle(DeviceFramework inFramework, std::vector<std::uint8_t> const& inExpected,
              std::function<std::string()> const& inLiveObjects, int inIndex)
{
    InitializeFor(inFramework);
    {
        DevicePtr const device = GetPrimaryDevice(inFramework);
        ASSERT_TRUE(device) << "cycle " << inIndex << ": no device\n" << GetInitializationLog();
        FrameSettings settings;
        settings.mBlurRadius = 0.0f;
        settings.mIdentityMotion = true;
        FrameResult const frame = RunFramePipeline(device, settings);
        ASSERT_EQ(frame.mResult, 0) << "cycle " << inIndex;
        ASSERT_EQ(frame.mCodes, inExpected) << "cycle " << inIndex;
        ASSERT_NE(inLiveObjects(), "") << "the driver reports nothing while the library holds its objects";
    }
    Terminate();
    ASSERT_FALSE(IsInitialized());
}

// Returns the first cycle's frame.
std::vector<std::uint8_t> FirstFrame(DeviceFramework inFramework)
{
    InitializeFor(inFramework);
    std::vector<std::uint8_t> codes;
    if (DevicePtr const device = GetPrimaryDevice(inFramework)) {
        FrameSettings settings;
        settings.mBlurRadius = 0.0f;
        settings.mIdentityMotion = true;
        codes = RunFramePipeline(device, settings).mCodes;
    }
    Terminate();
    return codes;
}

void RunCycles(DeviceFramework inFramework, std::function<std::string()> const& inLiveObjects)
{
    ScopedFlags const flags(FlagMap{{"KR.SupportCPUDevices", "true"}, {"KR.DirectX", "true"}});
    std::vector<std::uint8_t> const expected = FirstFrame(inFramework);
    ASSERT_FALSE(expected.empty()) << "no frame on the first cycle:\n" << GetInitializationLog();
    std::vector<long> heap; // after each cycle from the settling one on
    for (int cycle = 1; cycle < kCycles; ++cycle) {
        RunCycle(inFramework, expected, inLiveObjects, cycle);
        Ostrane::ClearRecordedEvents(); // the host's telemetry keeps every event
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(inLiveObjects(), "") << "alive after cycle " << cycle;
        if (cycle >= kSettlingCycles)
            heap.push_back(HeapInUseKiB());
    }
    static_assert(kCycles - kSettlingCycles >= 2 * kWindow, "two windows of readings");
    long const settled = *std::min_element(heap.begin(), heap.begin() + kWindow);
    long const grown = *std::min_element(heap.end() - kWindow, heap.end()) - settled;
    int const measured = static_cast<int>(heap.size()) - kWindow;
    ::testing::Test::RecordProperty("HeapGrowthKiB", std::to_string(grown));
    std::string readings;
    for (long const reading : heap)
        readings += " " + std::to_string(reading);
    EXPECT_LE(grown, kGrowthKiBPerCycle * measured)
        << "the heap grew by " << grown << " KiB over " << measured << " cycles; KiB in use after each:" << readings;
}

TEST(Lifecycle, CyclesOnTheSoftwareCUDADriverLeaveNothingAliveAndDoNotGrow)
{
    SelectSoftwareCUDADriver();
    RunCycles(kDeviceFramework_CUDA, CUDALiveObjects);
}

TEST(Lifecycle, CyclesOnTheSoftwareDirect3D12DriverLeaveNothingAliveAndDoNotGrow)
{
    SelectSoftwareDirectXDriver();
    RunCycles(kDeviceFramework_DirectX, DirectXLiveObjects);
}

// The vendor layer in front of the processor runtime, as a host's GPU: it counts the calls that make and
// release objects.
TEST(Lifecycle, CyclesOnTheOpenCLLayerLeaveNothingAliveAndDoNotGrow)
{
    SelectOpenCLLayer("amd");
    RunCycles(kDeviceFramework_OpenCL, OpenCLLiveObjects);
}

} // namespace
} // namespace KR::Testing
