// A host that quits while its render threads are still at work, and keeps a device past the termination:
// every thread that waits for the device learns that it is gone and ends, and the host's joins return.

#include "SystemSupport.h"

#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <Korrin/Fills.h>
#include <Korrin/Korrin.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace KR::Testing {
namespace {

using namespace std::chrono_literals;

// Generous for the sanitizers; a worker's step takes milliseconds.
constexpr auto kJoinLimit = 60s;
constexpr int kStepsBeforeTerminate = 3;
constexpr int kSharedMemoryWorkers = 8;
constexpr int kWidth = 5;
constexpr int kHeight = 3;
constexpr int kRowBytes = kWidth * 16;
constexpr u32 kReadBackFlag = 4; // a host block that the device writes and the CPU reads

// Ends the program with a failure when it is not disarmed in time: a join that never returns cannot fail
// a test in any other way.
class Watchdog {
public:
    explicit Watchdog(char const* inWhat)
        : mThread([this, inWhat] {
              std::unique_lock lock(mMutex);
              if (!mCondition.wait_for(lock, kJoinLimit, [this] { return mDisarmed; })) {
                  std::fprintf(stderr, "%s did not return within %lld s\n", inWhat,
                               static_cast<long long>(std::chrono::seconds(kJoinLimit).count()));
                  std::fflush(stderr);
                  std::_Exit(EXIT_FAILURE);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mMutex);
            mDisarmed = true;
        }
        mCondition.notify_all();
        mThread.join();
    }
    Watchdog(Watchdog const&) = delete;
    Watchdog& operator=(Watchdog const&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDisarmed = false;
    std::thread mThread;
};

// One step of a render thread, under the device's exclusive access; false when the step failed.
using Step = std::function<bool(DevicePtr const&, int)>;

float4 ColourOf(int inStep)
{
    float const base = static_cast<float>(inStep % 64) / 64.0f;
    return {base, base + 0.25f, base + 0.5f, base + 0.75f};
}

bool Fill(DevicePtr const& inDevice, int inStep)
{
    boost::shared_ptr<void> const image = AllocateSharedDeviceMemory(inDevice, kRowBytes * kHeight, 0);
    return image && FillWithColor(inDevice, image.get(), kRowBytes, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, kWidth,
                                  kHeight, ColourOf(inStep)) == kResult_Success;
}

// The fill read back through a host block: every pixel holds the colour as it stands.
bool FillAndReadBack(DevicePtr const& inDevice, int inStep)
{
    boost::shared_ptr<void> const image = AllocateSharedDeviceMemory(inDevice, kRowBytes * kHeight, 0);
    float4 const colour = ColourOf(inStep);
    if (!image || FillWithColor(inDevice, image.get(), kRowBytes, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, kWidth, kHeight,
                                colour) != kResult_Success)
        return false;
    ScopedRecordedHostMemory staging(inDevice, kRowBytes * kHeight, kReadBackFlag);
    EventPtr done;
    if (!staging.mHostMemory ||
        inDevice->mDefaultCommandQueue->CopyDeviceToHost(image.get(), staging.mHostMemory, kRowBytes * kHeight, &done,
                                                         true) < 0 ||
        !done)
        return false;
    done->Wait();
    if (staging.Map() < 0)
        return false;
    float const expected[4] = {colour.x, colour.y, colour.z, colour.w};
    auto const* const pixels = static_cast<float const*>(staging.GetCPUAddress());
    for (int i = 0; i < kWidth * kHeight; ++i)
        if (std::memcmp(pixels + 4 * i, expected, sizeof expected) != 0)
            return false;
    return true;
}

bool AllocateAndRelease(DevicePtr const& inDevice, int inStep)
{
    u64 const bytes = 4096 + 256 * static_cast<u64>(inStep % 8);
    boost::shared_ptr<void> const device = AllocateSharedDeviceMemory(inDevice, bytes, 0);
    boost::shared_ptr<void> const host = AllocateSharedHostMemory(inDevice, bytes, 0);
    return device && host;
}

// A render thread: steps under the device's exclusive access until the access finds the device terminated.
// A reserving one also holds the reservation shared around each step, taken before the access, as a host
// does around a stretch of work.
struct Worker {
    Worker(DevicePtr inDevice, Step inStep, bool inReserving = false)
        : mThread([this, device = std::move(inDevice), step = std::move(inStep), inReserving] {
              for (int i = 0;; ++i) {
                  if (inReserving)
                      device->AcquireReservation(false);
                  bool const ended = [&] {
                      ScopedExclusiveDeviceAccess const access(device);
                      if (device->Terminated()) {
                          // The operations refuse the device that the access was refused for.
                          mRefused = FillWithColor(device, nullptr, kRowBytes, kPixelFormat_GPU_BGRA_4444_32f, 0, 0,
                                                   kWidth, kHeight, ColourOf(i)) == kResult_Failure;
                          return true;
                      }
                      if (!step(device, i))
                          ++mFailures;
                      ++mSteps;
                      return false;
                  }();
                  if (inReserving)
                      device->ReleaseReservation(false);
                  if (ended)
                      return;
              }
          })
    {
    }

    std::atomic<int> mSteps{0};
    std::atomic<int> mFailures{0};
    bool mRefused = false; // read after the join
    std::thread mThread;
};

// The library with only inFramework tried.
void InitializeFor(DeviceFramework inFramework)
{
    Initialize(inFramework == kDeviceFramework_CUDA, inFramework == kDeviceFramework_OpenCL, false, false,
               inFramework == kDeviceFramework_DirectX, kKernelLoadAction_Discover);
}

class TerminationTest : public ::testing::TestWithParam<DeviceFramework> {
protected:
    void SetUp() override
    {
        if (GetParam() == kDeviceFramework_CUDA)
            SelectSoftwareCUDADriver();
        if (GetParam() == kDeviceFramework_DirectX)
            SelectSoftwareDirectXDriver();
        InitializeFor(GetParam());
        mDevice = GetPrimaryDevice(GetParam());
        ASSERT_TRUE(mDevice) << GetInitializationLog();
    }
    void TearDown() override
    {
        mDevice.reset();
        while (IsInitialized())
            Terminate();
    }

    ScopedFlags const mFlags{FlagMap{{"KR.SupportCPUDevices", "true"}, {"KR.DirectX", "true"}}};
    DevicePtr mDevice;
};

// Render threads filling frames, filling and reading them back (one under the reservation too), and
// allocating and releasing pool memory, while the host terminates: each ends within the limit, having learnt
// that the device is gone.
TEST_P(TerminationTest, WorkersEndWhenTheLibraryTerminatesUnderThem)
{
    std::vector<std::unique_ptr<Worker>> workers;
    workers.push_back(std::make_unique<Worker>(mDevice, Fill));
    workers.push_back(std::make_unique<Worker>(mDevice, FillAndReadBack));
    workers.push_back(std::make_unique<Worker>(mDevice, FillAndReadBack, true));
    for (int i = 0; i < kSharedMemoryWorkers; ++i)
        workers.push_back(std::make_unique<Worker>(mDevice, AllocateAndRelease));
    {
        Watchdog const watchdog("the workers' first steps");
        for (auto const& worker : workers)
            while (worker->mSteps < kStepsBeforeTerminate)
                std::this_thread::sleep_for(1ms);
    }
    {
        Watchdog const watchdog("Terminate and the workers' joins");
        ExpectAssertions outstanding; // the workers still hold the device
        Terminate();
        for (auto const& worker : workers)
            worker->mThread.join();
    }
    EXPECT_TRUE(mDevice->Terminated());
    for (auto const& worker : workers) {
        EXPECT_EQ(worker->mFailures, 0) << "a step failed while the device was usable";
        EXPECT_TRUE(worker->mRefused) << "a fill on the terminated device was not refused";
    }
}

// A device kept past the termination: a thread that asks for its access or its reservation returns at
// once without them, and the operations inside refuse the device.
TEST_P(TerminationTest, AKeptDeviceGrantsNothingAfterTerminate)
{
    {
        ExpectAssertions outstanding; // the test keeps the device
        Terminate();
    }
    ASSERT_TRUE(mDevice->Terminated());
    std::atomic<bool> held{true};
    std::atomic<int> refused{0};
    {
        Watchdog const watchdog("a wait for a kept device");
        std::thread([&, device = mDevice] {
            {
                ScopedExclusiveDeviceAccess const access(device);
                held = device->CurrentThreadHasExclusiveAccess();
                refused += FillWithColor(device, nullptr, kRowBytes, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, kWidth,
                                         kHeight, ColourOf(0)) == kResult_Failure;
            }
            device->AcquireExclusiveAccess();
            held = held || device->CurrentThreadHasExclusiveAccess();
            device->ReleaseExclusiveAccess();
            for (bool const exclusive : {false, true}) {
                device->AcquireReservation(exclusive);
                device->ReleaseReservation(exclusive);
            }
        }).join();
    }
    EXPECT_FALSE(held) << "another thread got the access of a terminated device";
    EXPECT_EQ(refused, 1);
}

INSTANTIATE_TEST_SUITE_P(Frameworks, TerminationTest, ::testing::ValuesIn(SystemFrameworks()), SystemFrameworkName);

} // namespace
} // namespace KR::Testing
