// The pipeline under load: eight host threads render small frames, each under the device's exclusive
// access, while the device preloads its kernel modules. Every frame comes out as a frame rendered alone
// does; once the first frames have filled the pools, the pools serve every image, and a thousand frames
// leave the process no larger.

#include "FramePipeline.h"
#include "SystemSupport.h"

#include "support/ModuleRegistry.h"

#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/ModuleManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

namespace KR::Testing {
namespace {

constexpr int kThreads = 8;
constexpr int kFirstFrames = 200;    // rendered while the modules preload
constexpr int kSettlingFrames = 100; // a batch
constexpr long kSettledKiB = 64;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers look for faults and races, not growth (their own memory grows by itself): fewer frames.
constexpr int kSettlingBatches = 1;
constexpr int kMeasuredFrames = 100;
#else
constexpr int kSettlingBatches = 10;
constexpr int kMeasuredFrames = 1000;
#endif
constexpr long kGrowthKiB = 1024;

class LoadTest : public SystemTest {};

FrameSettings SmallFrame()
{
    FrameSettings settings;
    settings.mWidth = 19;
    settings.mHeight = 11;
    return settings;
}

// Frames are drawn from one counter until inFrames have started; returns the frames that failed or
// differed from inExpected.
int RenderOnThreads(DevicePtr const& inDevice, std::vector<std::uint8_t> const& inExpected, int inFrames)
{
    std::atomic<int> next{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            while (next++ < inFrames) {
                FrameResult const frame = RunFramePipeline(inDevice, SmallFrame());
                if (frame.mResult != 0 || frame.mCodes != inExpected || !frame.mPaddingIntact)
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    return wrong;
}

struct PoolState {
    u64 mBytesHeld = 0;
    u64 mBlocks = 0; // created and not freed
};

PoolState StateOf(DevicePtr const& inDevice, MemoryManager& inManager)
{
    ScopedExclusiveDeviceAccess const access(inDevice);
    PoolState state;
    u64 pooled = 0, soft = 0, hard = 0;
    inManager.GetStatistics(&state.mBytesHeld, &pooled, &state.mBlocks, &soft, &hard);
    return state;
}

// Every module is loaded by the end, by the preload run or here: each once, by the plain name that a device
// of any vendor is served it under.
void LoadEveryModule(DevicePtr const& inDevice)
{
    ScopedExclusiveDeviceAccess const access(inDevice);
    std::set<std::string> loaded;
    for (RegisteredModule const& module : kModuleRegistry)
        if (std::string name = VariantOf(module.mKey, kDeviceVendor_Unknown).mName; loaded.insert(name).second)
            inDevice->FindModule(std::move(name));
}

TEST_P(LoadTest, EightThreadsRenderEveryFrameRightWhileModulesPreload)
{
    FrameResult const alone = RunFramePipeline(mDevice, SmallFrame());
    ASSERT_EQ(alone.mResult, 0);
    ASSERT_TRUE(alone.mPaddingIntact);

    mDevice->mModuleManager->ApplyKernelLoadAction(kKernelLoadAction_Preload);
    EXPECT_EQ(RenderOnThreads(mDevice, alone.mCodes, kFirstFrames), 0) << "of the first " << kFirstFrames;
    // A load the preload run began may still end, and the runtimes fill their caches (the driver's spare
    // stacks, the allocator's arenas of every thread), and the pools grow to the most frames that are in
    // flight at once (on Direct3D 12 a frame's memory returns once the event poll has seen its work
    // complete): batches of frames run until one leaves the process and the device pool as it found them.
    LoadEveryModule(mDevice);
    for (int batch = 0; batch < kSettlingBatches; ++batch) {
        long const before = ResidentKiB();
        u64 const blocksBefore = StateOf(mDevice, *mDevice->mDeviceMemoryManager).mBlocks;
        EXPECT_EQ(RenderOnThreads(mDevice, alone.mCodes, kSettlingFrames), 0) << "of the settling frames";
        if (ResidentKiB() - before <= kSettledKiB &&
            StateOf(mDevice, *mDevice->mDeviceMemoryManager).mBlocks == blocksBefore)
            break;
    }

    PoolState const deviceBefore = StateOf(mDevice, *mDevice->mDeviceMemoryManager);
    PoolState const hostBefore = StateOf(mDevice, *mDevice->mHostMemoryManager);
    long const residentBefore = ResidentKiB();
    EXPECT_EQ(RenderOnThreads(mDevice, alone.mCodes, kMeasuredFrames), 0) << "of " << kMeasuredFrames;
    long const grown = ResidentKiB() - residentBefore;
    PoolState const deviceAfter = StateOf(mDevice, *mDevice->mDeviceMemoryManager);
    PoolState const hostAfter = StateOf(mDevice, *mDevice->mHostMemoryManager);

    RecordProperty("ResidentGrowthKiB", std::to_string(grown));
    RecordProperty("DeviceBlocksCreated", std::to_string(deviceAfter.mBlocks - deviceBefore.mBlocks));
    RecordProperty("HostBlocksCreated", std::to_string(hostAfter.mBlocks - hostBefore.mBlocks));
    EXPECT_EQ(deviceAfter.mBlocks, deviceBefore.mBlocks) << "the device pool made blocks";
    EXPECT_EQ(deviceAfter.mBytesHeld, deviceBefore.mBytesHeld);
    EXPECT_EQ(hostAfter.mBlocks, hostBefore.mBlocks) << "the staging pool made blocks";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    EXPECT_LE(grown, kGrowthKiB) << "resident memory grew by " << grown << " KiB over " << kMeasuredFrames << " frames";
#endif
}

INSTANTIATE_TEST_SUITE_P(System, LoadTest, ::testing::ValuesIn(SystemFrameworks()), SystemFrameworkName);

} // namespace
} // namespace KR::Testing
