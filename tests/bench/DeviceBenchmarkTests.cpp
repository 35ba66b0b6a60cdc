// The device micro-benchmarks: their records on OpenCL, the failures they report instead of timings,
// and the contexts they run in.

#include "BenchTestSupport.h"

#include "ImageTestSupport.h"

#include "diagnostics/benchmarks/DeviceBenchmarks.h"
#include "diagnostics/benchmarks/SampleWallClock.h"

#include <Korrin/Benchmarks.h>
#include <Korrin/Korrin.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <windows.h>

namespace KR::Testing {
namespace {

using WallClock = tachy::SampleWallClockN<1, 0>;
using WallClockBody = std::function<void(tachy::ISampler&, ProfileContext&)>;

struct Field {
    char const* mName;
    float BenchmarkData::*mField;
};

constexpr Field kFields[] = {
    {"AllocateHostMemory", &BenchmarkData::AllocateHostMemory},
    {"MapHostMemory", &BenchmarkData::MapHostMemory},
    {"HostMemoryWriteBandwidth", &BenchmarkData::HostMemoryWriteBandwidth},
    {"UnMapHostMemory", &BenchmarkData::UnMapHostMemory},
    {"AllocateDeviceMemory", &BenchmarkData::AllocateDeviceMemory},
    {"HostToDeviceTransferBandwidth", &BenchmarkData::HostToDeviceTransferBandwidth},
    {"ReadBandwidth", &BenchmarkData::ReadBandwidth},
    {"WriteKernelBandwidth", &BenchmarkData::WriteKernelBandwidth},
    {"TestFlops", &BenchmarkData::TestFlops},
    {"DeviceToHostTransferBandwidth", &BenchmarkData::DeviceToHostTransferBandwidth},
    {"HostMemoryFreeTime", &BenchmarkData::HostMemoryFreeTime},
    {"DeviceMemoryFreeTime", &BenchmarkData::DeviceMemoryFreeTime},
    {"KernelOverheadTime", &BenchmarkData::KernelOverheadTime},
};

TEST(DeviceBenchmarks, AnOpenCLDeviceGivesEveryValueOnceAndThenItsCachedRecord)
{
    DevicePtr const device = DeviceOfFramework(kDeviceFramework_OpenCL);
    ASSERT_TRUE(device);
    boost::shared_ptr<BenchmarkData> data;
    GetBenchmarkDataForDevice(device, data, false);
    ASSERT_TRUE(data);
    for (Field const& field : kFields) {
        float const value = (*data).*field.mField;
        // The overhead is a difference of two clocks; everything else is a positive time or rate.
        bool const expected = field.mField == &BenchmarkData::KernelOverheadTime ? std::isfinite(value) && value != 0
                                                                                 : std::isfinite(value) && value > 0;
        EXPECT_TRUE(expected) << field.mName << " " << value;
    }
    data->TestFlops = -1.0f;
    boost::shared_ptr<BenchmarkData> again;
    GetBenchmarkDataForDevice(device, again, false);
    EXPECT_EQ(again, data);
    EXPECT_EQ(again->TestFlops, -1.0f);
}

class DeviceBenchmarksOnEachFramework : public ::testing::TestWithParam<DeviceFramework> {};

// The thirteen bodies in their order, on a small image, fail nowhere. On Direct3D 12, whose host buffer lies
// on the upload heap that the device cannot write, the read kernels write a device block and the download
// goes to the readback heap; the driver's reports fail that run (see tests/CMakeLists.txt). There a list
// that cannot be closed fails the launch that it holds.
TEST_P(DeviceBenchmarksOnEachFramework, EveryBodyRunsOnASmallImage)
{
    using namespace DeviceBenchmarks;
    DevicePtr const device = DeviceOfFramework(GetParam());
    ASSERT_TRUE(device);
    auto const context = MakeSmallProfileContext(device);
    RecordingReporter reporter;
    for (auto const body : {AllocateHostMemory, AllocateDeviceMemory, MapHostMemory, UnMapHostMemory,
                            HostMemoryWriteBandwidth, HostToDeviceTransferBandwidth, KernelOverheadTime})
        RunBody<WallClock>(body, *context, reporter);
    for (auto const body : {WriteKernelBandwidth, ReadBandwidth, TestFlops})
        RunBody<SampleGPU<1, 1>>(body, *context, reporter);
    for (auto const body : {DeviceToHostTransferBandwidth, HostMemoryFreeTime, DeviceMemoryFreeTime})
        RunBody<WallClock>(body, *context, reporter);
    EXPECT_EQ(reporter.mFailed, std::vector<bool>(13, false));
    if (GetParam() != kDeviceFramework_DirectX)
        return;
    auto const failCall = reinterpret_cast<void (*)(char const*, unsigned)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"d3d12.dll"), "KorrinD3D12FailCall")));
    ASSERT_TRUE(failCall);
    RecordingReporter failing;
    failCall("Close", 2); // the measured launch's, after the warm-up's
    RunBody<SampleGPU<1, 1>>(ReadBandwidth, *context, failing);
    failCall("Close", 0);
    EXPECT_EQ(failing.mFailed, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(Frameworks, DeviceBenchmarksOnEachFramework, ::testing::ValuesIn(TestedFrameworks()),
                         FrameworkName);

class FakeBenchmarkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL)); } // keeps the library up
};

TEST_F(FakeBenchmarkTest, ARerunUpdatesTheCachedRecordAndDevicesWithoutASlotAreNotCached)
{
    auto const make = [](DeviceFramework inFramework, u32 inIndex) {
        auto device = MakeBenchmarkDevice(inFramework, true, inIndex);
        device->mIntegrated = true;
        static_cast<TimingQueue&>(*device->mDefaultCommandQueue).mKernelMilliseconds = 1;
        static_cast<TimingQueue&>(*device->mDefaultCommandQueue).mDeliveryDelayMilliseconds = 1;
        return device;
    };
    auto const cached = make(kDeviceFramework_OpenCL, 3);
    boost::shared_ptr<BenchmarkData> data;
    GetBenchmarkDataForDevice(cached, data, false);
    ASSERT_TRUE(data);
    ASSERT_GT(data->TestFlops, 0.0f);
    data->TestFlops = -1.0f;
    boost::shared_ptr<BenchmarkData> rerun;
    GetBenchmarkDataForDevice(cached, rerun, true);
    EXPECT_EQ(rerun, data);
    EXPECT_GT(data->TestFlops, 0.0f);

    // CUDA index 7 would share the slot of OpenCL index 3; DirectX index 4 would lie past the table. Such
    // devices are run every time (their kernels, which have no cache slot either, are not found).
    for (auto const& outside : {make(kDeviceFramework_CUDA, 7), make(kDeviceFramework_DirectX, 4)}) {
        boost::shared_ptr<BenchmarkData> first;
        GetBenchmarkDataForDevice(outside, first, false);
        ASSERT_TRUE(first);
        EXPECT_NE(first, data);
        first->AllocateHostMemory = -1.0f;
        boost::shared_ptr<BenchmarkData> second;
        GetBenchmarkDataForDevice(outside, second, false);
        ASSERT_TRUE(second);
        EXPECT_NE(second, first);
        EXPECT_GT(second->AllocateHostMemory, 0.0f);
    }
    boost::shared_ptr<BenchmarkData> still;
    GetBenchmarkDataForDevice(cached, still, false);
    EXPECT_EQ(still, data);
}

struct FaultCase {
    char const* mName;
    WallClockBody mBody;
    DeviceFramework mFramework;
    bool mMapReturnsNull;
    i32 mCopyResult;
    i32 mUnmapResult;
    bool mWithKernels;
    bool mFilled; // the profile buffers exist and are filled: no map before the body's own
    bool mFails;
    std::optional<float> mFirstHostFloat; // afterwards, where the body writes the host buffer
};

// Work that failed is reported as a failure, never as a timing. Where the map gives no address, the
// host buffer is written only on CUDA, whose block is the host address; elsewhere it is a handle.
TEST_F(FakeBenchmarkTest, WorkThatFailedFailsTheBenchmark)
{
    using namespace DeviceBenchmarks;
    constexpr i32 kOk = kResult_Success;
    constexpr i32 kFailed = kResult_Failure;
    std::optional<float> const kUnwritten = 0.0f;
    FaultCase const cases[] = {
        {"write, map without address", HostMemoryWriteBandwidth, kDeviceFramework_OpenCL, true, kOk, kOk, true, true,
         true, kUnwritten},
        {"write, CUDA map", HostMemoryWriteBandwidth, kDeviceFramework_CUDA, true, kOk, kOk, true, true, false, 128.0f},
        {"write, failed unmap", HostMemoryWriteBandwidth, kDeviceFramework_OpenCL, false, kOk, kFailed, true, true,
         true, 128.0f},
        {"map without address", MapHostMemory, kDeviceFramework_DirectX, true, kOk, kOk, true, true, true, {}},
        {"map, CUDA", MapHostMemory, kDeviceFramework_CUDA, true, kOk, kOk, true, true, false, {}},
        {"failed unmap", UnMapHostMemory, kDeviceFramework_OpenCL, false, kOk, kFailed, true, true, true, {}},
        {"upload", HostToDeviceTransferBandwidth, kDeviceFramework_OpenCL, false, kFailed, kOk, true, true, true, {}},
        {"download", DeviceToHostTransferBandwidth, kDeviceFramework_OpenCL, false, kFailed, kOk, true, true, true, {}},
        {"fill, map without address",
         HostMemoryFreeTime,
         kDeviceFramework_OpenCL,
         true,
         kOk,
         kOk,
         true,
         false,
         true,
         {}},
        {"no kernel", KernelOverheadTime, kDeviceFramework_OpenCL, false, kOk, kOk, false, true, true, {}},
        {"kernel", KernelOverheadTime, kDeviceFramework_OpenCL, false, kOk, kOk, true, true, false, {}},
    };
    for (FaultCase const& testCase : cases) {
        SCOPED_TRACE(testCase.mName);
        auto const device = MakeBenchmarkDevice(testCase.mFramework, testCase.mWithKernels);
        static_cast<TimingQueue&>(*device->mDefaultCommandQueue).mKernelMilliseconds = 1;
        auto& buffers = static_cast<FakeBufferManager&>(*device->mBufferManager);
        buffers.mMapReturnsNull = testCase.mMapReturnsNull;
        buffers.mUnmapResult = testCase.mUnmapResult;
        device->Queue().mCopyResult = testCase.mCopyResult;
        auto const context = MakeSmallProfileContext(device);
        context->mHostBuffer = AllocateSharedHostMemory(device, context->mBytes, 0);
        context->mDeviceBuffer = AllocateSharedDeviceMemory(device, context->mBytes, 0);
        std::memset(context->mHostBuffer.get(), 0, context->mBytes);
        context->mBuffersInitialized = testCase.mFilled;
        RecordingReporter reporter;
        RunBody<WallClock>(testCase.mBody, *context, reporter);
        ASSERT_EQ(reporter.mFailed.size(), 1u);
        EXPECT_EQ(reporter.mFailed[0], testCase.mFails);
        if (testCase.mFirstHostFloat) {
            float first = -1.0f;
            std::memcpy(&first, context->mHostBuffer.get(), sizeof first);
            EXPECT_EQ(first, *testCase.mFirstHostFloat);
        }
    }
}

// The kernel's time arrives on the queue's thread after the queue has drained (here 30 ms after a
// 40 ms kernel): the overhead leaves out the kernel and the wait for its time, and the GPU-timed
// benchmarks report the kernels' own times.
TEST_F(FakeBenchmarkTest, KernelTimesAreWaitedForBeforeTheyAreUsed)
{
    auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
    auto const context = MakeSmallProfileContext(device);
    RecordingReporter reporter;
    RunBody<WallClock>(DeviceBenchmarks::KernelOverheadTime, *context, reporter);
    RunBody<SampleGPU<1, 1>>(DeviceBenchmarks::WriteKernelBandwidth, *context, reporter);
    RunBody<SampleGPU<1, 1>>(DeviceBenchmarks::ReadBandwidth, *context, reporter);
    RunBody<SampleGPU<1, 1>>(DeviceBenchmarks::TestFlops, *context, reporter);
    ASSERT_EQ(reporter.mSamples.size(), 4u);
    EXPECT_EQ(reporter.mFailed, (std::vector<bool>{false, false, false, false}));
    ASSERT_EQ(reporter.mSamples[0].size(), 1u);
    EXPECT_GE(reporter.mSamples[0][0], -1.0);
    EXPECT_LT(reporter.mSamples[0][0], 20.0);
    double const megabytesPerSecond = 1.0 / 0.040;
    double const teraFlops = 64.0 * 4.0 * 32.0 * 500.0 / 0.040 / 999999995904.0;
    EXPECT_EQ(reporter.mSamples[1], std::vector<double>{megabytesPerSecond});
    EXPECT_EQ(reporter.mSamples[2], std::vector<double>{megabytesPerSecond});
    ASSERT_EQ(reporter.mSamples[3].size(), 1u);
    EXPECT_DOUBLE_EQ(reporter.mSamples[3][0], teraFlops);
}

TEST_F(FakeBenchmarkTest, TheProfileImageAndItsMetricsFollowTheDeviceKind)
{
    struct Case {
        bool mIntegrated;
        i32 mWidth;
        i32 mHeight;
        double mMegabytesPerSecond; // of 1000 ms
    };
    for (Case const& testCase : {Case{false, 8192, 4096, 512.0}, Case{true, 4096, 2048, 128.0}}) {
        auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
        device->mIntegrated = testCase.mIntegrated;
        ProfileContext const context(DeviceParameter{device, kDeviceFramework_None});
        EXPECT_EQ(context.mWidth, testCase.mWidth);
        EXPECT_EQ(context.mHeight, testCase.mHeight);
        EXPECT_EQ(context.mBytes, static_cast<u64>(testCase.mWidth) * static_cast<u64>(testCase.mHeight) * 16);
        EXPECT_EQ(context.mToMegabytesPerSecond(1000.0), testCase.mMegabytesPerSecond);
        EXPECT_DOUBLE_EQ(context.mToTeraFlops(1000.0),
                         testCase.mWidth * static_cast<double>(testCase.mHeight) * 32 * 500 / 999999995904.0);
    }
    // A device that is gone skips the pass.
    boost::weak_ptr<Device> gone;
    EXPECT_THROW(ProfileContext(DeviceParameter{gone, kDeviceFramework_None}), tachy::ContextSkipException);
}

// A queue whose drain fails, as a device lost on the way would.
class FailingDrainQueue final : public FakeQueue {
public:
    EventPtr RecordEvent() override { throw kResult_Failure; }
};

// A context holds one count of the library's initialisation: when it is the last, it gives the device
// and its buffers back first, and a context that could not be made leaves no count behind.
TEST(BenchmarkContexts, ReleaseTheDeviceBeforeTheLastTerminate)
{
    ASSERT_TRUE(DeviceOfFramework(kDeviceFramework_OpenCL));
    int counts = 0;
    for (; IsInitialized(); ++counts)
        Terminate();

    Initialize(false, true, false, false, false, kKernelLoadAction_Discover);
    auto context = std::make_unique<ProfileContext>(DeviceParameter{{}, kDeviceFramework_OpenCL});
    context->mBytes = 4096;
    DeviceBenchmarks::PrepareProfileBuffers(*context, true);
    Terminate();
    ASSERT_TRUE(IsInitialized());
    context.reset(); // a device or buffer still held would fail the teardown's checks
    EXPECT_FALSE(IsInitialized());

    Initialize(false, true, false, false, false, kKernelLoadAction_Discover);
    {
        auto const device = MakeBenchmarkDevice(kDeviceFramework_OpenCL);
        device->mDefaultCommandQueue = boost::make_shared<FailingDrainQueue>();
        EXPECT_THROW(ProfileContext(DeviceParameter{device, kDeviceFramework_None}), i32);
    }
    Terminate();
    EXPECT_FALSE(IsInitialized());

    for (; counts > 0; --counts) // as the program first started it, the software CUDA driver included
        Initialize(true, true, false, false, false, kKernelLoadAction_Discover);
}

} // namespace
} // namespace KR::Testing
