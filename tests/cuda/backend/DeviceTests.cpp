// An initialised software CUDA device: a module from the build's PTX folder, a launch through the
// library's binding, copies, events, kernel timing, and nothing left in the driver after Terminate.

#include "core/memory/TemplateMemoryManager.h"
#include "core/modules/KernelLookup.h"
#include "core/queue/LaunchKernel.h"
#include "cuda/backend/DriverTestSupport.h"
#include "cuda/CUDACommandQueue.h"
#include "cuda/CUDAComputeCommand.h"
#include "cuda/CUDACreator.h"
#include "cuda/CUDADevice.h"
#include "cuda/CUDAMemory.h"
#include "cuda/CUDAModuleGlobal.h"
#include "cuda/CUDAModuleManager.h"
#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <Korrin/PerformanceAggregator.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Threads.h>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace KR::Testing {
namespace {

using ControlFailCall = void (*)(char const*, unsigned);
using ControlLiveObjects = std::size_t (*)(char*, std::size_t);

std::size_t LiveObjects()
{
    return reinterpret_cast<ControlLiveObjects>(DriverExport("KorrinCudaReportLiveObjects"))(nullptr, 0);
}

void FailCall(char const* inEntry, unsigned inCall)
{
    reinterpret_cast<ControlFailCall>(DriverExport("KorrinCudaFailCall"))(inEntry, inCall);
}

using ControlSetDevices = int (*)(char const*);

// The first software device, initialised as the library initialises it; terminated at the end, after which
// the driver must hold nothing.
class SoftwareDevice {
public:
    explicit SoftwareDevice(char const* inDevices = nullptr) : mDriver(SoftwareDriverFolder())
    {
        if (inDevices) {
            EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
            EXPECT_EQ(reinterpret_cast<ControlSetDevices>(DriverExport("KorrinCudaSetDevices"))(inDevices), 0);
        }
        std::vector<DevicePtr> devices;
        qelcore::UTF8StringStream log;
        CreateCUDADevices(devices, log);
        EXPECT_FALSE(devices.empty()) << log.str();
        if (devices.empty())
            return;
        mDevice = devices.front();
        mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
        EXPECT_TRUE(mDevice->mInitialized);
    }
    ~SoftwareDevice()
    {
        if (!mDevice)
            return;
        mDevice->Shutdown(true);
        mDevice.reset();
        EXPECT_EQ(LiveObjects(), 0u);
        reinterpret_cast<ControlSetDevices>(DriverExport("KorrinCudaSetDevices"))("");
    }

    CUDACommandQueue& Queue() { return dynamic_cast<CUDACommandQueue&>(*mDevice->mDefaultCommandQueue); }

    DevicePtr mDevice;

private:
    ScopedDriverFolder mDriver;
};

constexpr int kWidth = 13;
constexpr int kHeight = 5;
constexpr int kPitch = 16; // pixels; the three past the width are padding
constexpr float kMarker = -77.0f;

// Launches the check module's kernel that writes (10, 12, 14, 16) to every pixel of its grid, and reads
// the image back through the queue.
std::vector<float> WriteHardCoded(SoftwareDevice& ioDevice, int inLaunches = 1)
{
    DevicePtr const& device = ioDevice.mDevice;
    ScopedExclusiveDeviceAccess const access(device);
    void* const kernel = GetKernelFromModule(device, "TestKernelLaunch", "BufferWriteHardCoded");
    EXPECT_NE(kernel, nullptr);
    std::size_t const bytes = kPitch * kHeight * 4 * sizeof(float);
    boost::shared_ptr<void> const image = AllocateSharedDeviceMemory(device, bytes, 0);
    std::vector<float> pixels(bytes / sizeof(float), kMarker);
    CommandQueue& queue = *device->mDefaultCommandQueue;
    EXPECT_EQ(queue.CopyHostToDevice(pixels.data(), image.get(), bytes, nullptr, false), kResult_Success);
    for (int launch = 0; launch < inLaunches && kernel; ++launch)
        EXPECT_EQ(LaunchKernel2D(device, kernel, {2, 1}, {8, 8}, image.get(), kPitch, kWidth, kHeight),
                  kResult_Success);
    EventPtr done;
    std::vector<float> read(pixels.size(), 0.0f);
    EXPECT_EQ(queue.CopyDeviceToHost(image.get(), read.data(), bytes, &done, false), kResult_Success);
    if (done)
        done->Wait();
    return read;
}

TEST(CUDADevice, InitialisesAndLaunchesAModuleOfThePTXFolder)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    EXPECT_TRUE(device.mDevice->mDeviceMemoryManager && device.mDevice->mHostMemoryManager &&
                device.mDevice->mModuleManager && device.mDevice->mTextureHandler);
    std::vector<float> const pixels = WriteHardCoded(device);
    float const expected[4] = {10.0f, 12.0f, 14.0f, 16.0f};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kPitch; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(pixels[(y * kPitch + x) * 4 + c], x < kWidth ? expected[c] : kMarker)
                    << x << "," << y << "," << c;
}

TEST(CUDADevice, ModuleGlobalsAreFoundByModuleAndName)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    struct Case {
        char const* mModule;
        char const* mGlobal;
        unsigned long long mBytes; // 0: not found
    };
    Case const cases[] = {{"TestConstantMemory", "inConstantBuffer", 64},
                          {"TestConstantMemory", "NoSuchGlobal", 0},
                          {"NoSuchModule", "inConstantBuffer", 0}};
    for (Case const& test : cases) {
        unsigned long long bytes = 99;
        unsigned long long const address = FindCUDAModuleGlobal(device.mDevice, test.mModule, test.mGlobal, &bytes);
        EXPECT_EQ(address != 0, test.mBytes != 0) << test.mModule << " " << test.mGlobal;
        EXPECT_EQ(bytes, test.mBytes) << test.mModule << " " << test.mGlobal;
    }
    DevicePtr const other(new CUDADevice(1, 1, 0));
    other->mFramework = kDeviceFramework_OpenCL;
    EXPECT_EQ(FindCUDAModuleGlobal(other, "TestConstantMemory", "inConstantBuffer"), 0u);
}

TEST(CUDADevice, ModuleFoldersFollowTheComputeCapability)
{
    boost::filesystem::path const root = boost::filesystem::temp_directory_path() / "korrin-cuda-module-folders";
    boost::filesystem::remove_all(root);
    boost::filesystem::create_directories(root / "cubin20" / "cubin30");
    boost::filesystem::create_directories(root / "cubin30");
    struct Case {
        double mCapability;
        boost::filesystem::path mFolder;
    };
    Case const cases[] = {{7.5, root},
                          {3.5, root / "cubin30"},
                          {3.0, root / "cubin30"},
                          {2.1, root / "cubin20" / "cubin30"},
                          {4.0, root}};
    for (Case const& test : cases)
        EXPECT_EQ(CUDADeviceModuleManager::ModuleFolder(root, test.mCapability), test.mFolder) << test.mCapability;
    boost::filesystem::remove_all(root / "cubin30");
    EXPECT_EQ(CUDADeviceModuleManager::ModuleFolder(root, 3.5), root);
    boost::filesystem::remove_all(root);
}

TEST(CUDADevice, ArgumentsAreAlignedInTheParameterBlock)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    void* const kernel = GetKernelFromModule(device.mDevice, "TestKernelLaunch", "BufferWriteHardCoded");
    ASSERT_NE(kernel, nullptr);
    ComputeCommandPtr const command = device.mDevice->mDefaultCommandQueue->GetComputeCommand(kernel, 0);
    auto& cuda = dynamic_cast<CUDAComputeCommand&>(*command);
    int const scalar = 3;
    void* const pointer = nullptr;
    EXPECT_EQ(command->SetArgument(&scalar, 4, 4), kResult_Success);
    EXPECT_EQ(cuda.Offset(), 4u);
    EXPECT_EQ(command->SetArgument(&pointer, 8, 8), kResult_Success);
    EXPECT_EQ(cuda.Offset(), 16u);
    EXPECT_EQ(command->SetArgument(&scalar, 4, 4), kResult_Success);
    EXPECT_EQ(cuda.Offset(), 20u);
    EXPECT_EQ(command->SetBuffer(nullptr, 0), kResult_NotImplemented);
    EXPECT_EQ(command->SetSharedResource({}), kResult_NotImplemented);
    // 20 bytes: as many as the kernel's pointer and three integers take.
    EXPECT_EQ(command->CommitArguments(), kResult_Success);
}

TEST(CUDADevice, EventsComeBackToThePoolMostRecentFirst)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    CUDAEventPool& pool = device.Queue().GetEventPool();
    pool.Reclaim();
    std::size_t const before = pool.FreeCount();
    std::vector<EventPtr> events;
    for (int index = 0; index < 40; ++index)
        events.push_back(device.mDevice->mDefaultCommandQueue->RecordEvent());
    std::vector<void*> handles;
    for (EventPtr const& event : events)
        handles.push_back(event->GetPlatformHandle());
    events.front()->Wait();
    EXPECT_TRUE(events.front()->IsComplete());
    events.clear();
    pool.Reclaim();
    EXPECT_EQ(pool.FreeCount(), std::min<std::size_t>(CUDAEventPool::kMaxFreeEvents, before + 40));
    // The last one kept is the next one recorded, not complete until the driver says so again.
    EventPtr const next = device.mDevice->mDefaultCommandQueue->RecordEvent();
    EXPECT_EQ(next->GetPlatformHandle(), handles[CUDAEventPool::kMaxFreeEvents - 1 - before]);
    next->Wait();
    EXPECT_TRUE(next->IsComplete());
}

// Every launch made while an aggregator is attached reaches it by name, also when the device is shut down
// at once: the reports are drained before the kernels and the queue go.
TEST(CUDADevice, TimedLaunchesAreReportedBeforeShutdown)
{
    std::atomic<int> entries{0};
    std::atomic<int> misnamed{0};
    {
        SoftwareDevice device;
        ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
        ScopedQueuePerformanceCapture const capture(device.mDevice,
                                                    [&](PerformanceAggregator::Batch const& inBatch) {
                                                        for (auto const& [name, milliseconds] : inBatch) {
                                                            ++entries;
                                                            misnamed += *name != "BufferWriteHardCoded" ||
                                                                        !(milliseconds >= 0.0f);
                                                        }
                                                    },
                                                    0, {});
        WriteHardCoded(device, 3);
        // A callback the driver refuses leaves nothing to wait for.
        FailCall("cuStreamAddCallback", 1);
        WriteHardCoded(device, 1);
        device.mDevice->Shutdown(true);
        EXPECT_EQ(entries.load(), 3);
    }
    EXPECT_EQ(misnamed.load(), 0);
}

// In a process of its own, where the shared executor is not made yet: a timing that cannot be posted,
// because the executor's threads cannot start, is dropped on the driver's callback thread, and the next
// ones are reported.
TEST(CUDADevice, ATimingWhoseExecutorCannotStartIsDropped)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> entries{0};
            {
                SoftwareDevice device;
                ScopedQueuePerformanceCapture const capture(
                    device.mDevice,
                    [&](PerformanceAggregator::Batch const& inBatch) { entries += int(inBatch.size()); }, 0, {});
                qelcore::threads::FailThreadStart(1);
                WriteHardCoded(device, 1);
                device.mDevice->Synchronize();
                WriteHardCoded(device, 2);
                device.mDevice->Shutdown(true);
            }
            // Under the address sanitizer the leak check of a normal exit faults here while it stops the
            // driver's threads.
            std::_Exit(entries.load() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Entries delivered only when the capture ends, after the shutdown has freed the kernels they name.
TEST(CUDADevice, TimingsOutliveTheKernelsTheyName)
{
    std::vector<std::string> names;
    {
        SoftwareDevice device;
        ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
        ScopedQueuePerformanceCapture const capture(device.mDevice,
                                                    [&](PerformanceAggregator::Batch const& inBatch) {
                                                        for (PerformanceAggregator::Entry const& entry : inBatch)
                                                            names.push_back(*entry.first);
                                                    },
                                                    100, {});
        WriteHardCoded(device, 3);
        device.mDevice->Shutdown(true);
    }
    EXPECT_EQ(names, std::vector<std::string>(3, "BufferWriteHardCoded"));
}

// A launch the driver refuses ran no kernel: it fails and gives no time, whichever of its two calls failed.
TEST(CUDADevice, AFailedLaunchIsNotTimed)
{
    std::atomic<int> entries{0};
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    {
        ScopedQueuePerformanceCapture const capture(
            device.mDevice, [&](PerformanceAggregator::Batch const& inBatch) { entries += int(inBatch.size()); }, 0,
            {});
        ScopedExclusiveDeviceAccess const access(device.mDevice);
        void* const kernel = GetKernelFromModule(device.mDevice, "TestKernelLaunch", "BufferWriteHardCoded");
        ASSERT_NE(kernel, nullptr);
        boost::shared_ptr<void> const image = AllocateSharedDeviceMemory(device.mDevice, kPitch * kHeight * 16, 0);
        for (char const* const entry : {"cuFuncSetBlockShape", "cuLaunchGridAsync"}) {
            FailCall(entry, 1);
            EXPECT_EQ(LaunchKernel2D(device.mDevice, kernel, {2, 1}, {8, 8}, image.get(), kPitch, kWidth, kHeight),
                      kResult_Failure)
                << entry;
        }
        device.mDevice->Synchronize();
    }
    EXPECT_EQ(entries.load(), 0);
}

// A block held across a re-initialisation belongs to the destroyed context: its release must not bring it
// back, and what the pool hands out next works in the new context.
TEST(CUDADevice, AReinitialisedDeviceDiscardsTheOldContextsBlocks)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    std::size_t const bytes = kPitch * kHeight * 4 * sizeof(float);
    boost::shared_ptr<void> held;
    {
        ScopedExclusiveDeviceAccess const access(device.mDevice);
        held = AllocateSharedDeviceMemory(device.mDevice, bytes, 0);
        ASSERT_TRUE(held);
    }
    void* const old = held.get();
    device.mDevice->Shutdown(false);
    device.mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    ASSERT_TRUE(device.mDevice->mInitialized);
    held.reset();

    u64 heldBytes = 0, pooled = 0, created = 0, soft = 0, hard = 0;
    device.mDevice->mDeviceMemoryManager->GetStatistics(&heldBytes, &pooled, &created, &soft, &hard);
    EXPECT_EQ(created, 0u);
    {
        ScopedExclusiveDeviceAccess const access(device.mDevice);
        boost::shared_ptr<void> const fresh = AllocateSharedDeviceMemory(device.mDevice, bytes, 0);
        EXPECT_NE(fresh.get(), old);
    }
    std::vector<float> const pixels = WriteHardCoded(device);
    EXPECT_EQ(pixels[0], 10.0f);
    EXPECT_EQ(pixels[(kHeight * kPitch - 1) * 4 + 3], kMarker);
}

// The device pool of a virtual GPU is derated, and an absolute limit set where asked.
TEST(CUDADevice, PoolLimitsFollowTheDevicesKind)
{
    u64 const GiB = u64{1} << 30;
    struct Case {
        char const* mDevices;
        FlagMap mFlags;
        u64 mSoft;
        u64 mHard;
        u64 mAbsolute;
    };
    Case const cases[] = {
        {"Quadro,8.6,8192", {}, 4 * GiB, 6 * GiB, ~u64{0}},
        {"Quadro,8.6,8192", {{"KR.CUDA.DeviceAbsoluteLimit", "true"}}, 4 * GiB, 6 * GiB, 8 * GiB},
        {"Tesla,8.0,8192,vgpu", {{"KR.CUDA.vGPU.TotalMemPercent", "100"}}, 3 * GiB, 9 * GiB / 2, ~u64{0}},
        {"Tesla,8.0,8192,vgpu",
         {{"KR.CUDA.vGPU.TotalMemPercent", "100"},
          {"KR.CUDA.vGPU.DeratePoolPercent", "50"},
          {"KR.CUDA.vGPU.DeviceAbsoluteLimit", "true"}},
         2 * GiB,
         3 * GiB,
         8 * GiB},
    };
    // The adapter that drives the device has all of its memory as budget, so a virtual GPU's budget is the
    // heuristic's.
    setenv("KORRIN_DXGI_ADAPTER_MEMORY", "8192,8192", 1);
    for (Case const& test : cases) {
        ScopedFlags const flags(test.mFlags);
        SoftwareDevice device(test.mDevices);
        ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized) << test.mDevices;
        auto& pool =
            dynamic_cast<TemplateMemoryManager<CUDADeviceMemoryPoolManager>&>(*device.mDevice->mDeviceMemoryManager);
        EXPECT_EQ(pool.mSoftLimit, test.mSoft) << test.mDevices;
        EXPECT_EQ(pool.mHardLimit, test.mHard) << test.mDevices;
        EXPECT_EQ(pool.mAbsoluteLimit, test.mAbsolute) << test.mDevices;
    }
    unsetenv("KORRIN_DXGI_ADAPTER_MEMORY");
}

} // namespace
} // namespace KR::Testing
