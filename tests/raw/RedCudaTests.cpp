// The RED route of the dispatcher on CUDA, through the software driver and the runtime over it: the
// decoder's synthetic frames come out as the closed formula says (each 12-bit sample over 4095, blue first,
// alpha 1), also after a change of size. Every block the decoder takes through its table, the runtime's
// pitched, 3-D and page-locked ones included, is recorded and given back; a purge drops an idle decoder;
// every failure gives an error and the next frame works; Terminate with jobs in flight leaves nothing, and
// a shutdown while the decoder runs fails the frame and leaves nothing either.

#ifdef KORRIN_TESTS_ON_CUDA

#include "RedTestSupport.h"

#include "raw/red/RedInfo.h"
#include "raw/red/RedMemory.h"
#include "support/ScopedFlags.h"

#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include <qelcore/RecycledMemory.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

constexpr mt::PixelFormat kRedFormat{mt::MakeCode("@RDC"), 0};

// A control call of the software driver, found as the runtime finds the driver.
template <class Function>
Function DriverControl(char const* inName)
{
    HMODULE const driver = GetModuleHandleW(L"nvcuda.dll");
    return driver ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(driver, inName))) : nullptr;
}

std::size_t LiveDriverObjects()
{
    auto const report = DriverControl<std::size_t (*)(char*, std::size_t)>("KorrinCudaReportLiveObjects");
    return report ? report(nullptr, 0) : ~std::size_t{0};
}

void FailDriverCall(char const* inEntry, unsigned inCall)
{
    auto const fail = DriverControl<void (*)(char const*, unsigned)>("KorrinCudaFailCall");
    ASSERT_TRUE(fail) << "the software driver is not loaded";
    fail(inEntry, inCall);
}

class RedCudaTest : public RedFixture {
public:
    RedCudaTest() : RedFixture(kDeviceFramework_CUDA, kRedFormat) {}

    void SetUp() override
    {
        RedFixture::SetUp();
        if (mDevice)
            mIndex = mDevice->mFrameworkIndex;
    }

    bool NothingRecorded() const override
    {
        Red::RedCudaRecordCounts const counts = Red::CountRedCudaRecords(mIndex);
        return counts.mDevice == 0 && counts.mArrays == 0 && counts.mHost == 0;
    }
    void PurgeDecoder() override { Red::PurgeCallback<Red::ForCuda>(static_cast<int>(mIndex), 0); }

    // The step that makes the software driver fail its next call of inEntry.
    FailureStep DriverFails(char const* inEntry)
    {
        return [this, inEntry](DeviceImage& ioDest) {
            RedFrame const frame(mDevice, 6, 4);
            FailDriverCall(inEntry, 1);
            int const result = Convert(frame, ioDest, 6, 4);
            FailDriverCall(inEntry, 0);
            return result;
        };
    }

    u32 mIndex = 0;
};

TEST_F(RedCudaTest, SyntheticFramesDecodeAsynchronouslyAndSynchronouslyAcrossASizeChange)
{
    CheckSyntheticFrames({10, 3});
}

TEST_F(RedCudaTest, CapabilityIsTheDecodersCheckAndDecodingOnTheDeviceFollowsTheSetting)
{
    bool decodeOnGPU = false;
    EXPECT_TRUE(RedCapable(mDevice, decodeOnGPU));
    EXPECT_FALSE(decodeOnGPU);
    ScopedFlags const flags(FlagMap{{"RED.AllowGPUDecoding", "true"}});
    EXPECT_TRUE(RedCapable(mDevice, decodeOnGPU));
    EXPECT_TRUE(decodeOnGPU) << "allowed on CUDA";
}

// The decoder's blocks as it takes them through the table: served from the pools and counted, or by the
// runtime and recorded, and in every case given back by the matching free call, once.
TEST_F(RedCudaTest, EveryBlockOfTheTableIsRecordedAndGivenBack)
{
    // The decoder calls the table with its device's context current; the library finds the device by it.
    mDevice->MakeContextCurrent();
    R3DSDK::RedCudaCallbackTable table;
    R3DSDK::InitializeTable(&table);
    Red::FillCudaCallbackTable(table);
    int const index = static_cast<int>(mIndex);
    u64 const inUseBefore = mDevice->mDeviceMemoryManager->GetBytesInUse();
    struct Block {
        char const* mName;
        std::function<void*(R3DSDK::RedCudaCallbackTable const&)> mAllocate;
        cudaError_t (*mFree)(R3DSDK::RedCudaCallbackTable const&, void*);
        u64 mReportedAtLeast; // bytes the usage report grows by
        bool mFromRuntime;    // a driver object of its own, not a pool block
    };
    auto const freeDevice = [](R3DSDK::RedCudaCallbackTable const& t, void* p) { return t.cudaFree(p); };
    auto const freeArray = [](R3DSDK::RedCudaCallbackTable const& t, void* p) {
        return t.cudaFreeArray(static_cast<cudaArray_t>(p));
    };
    auto const freeHost = [](R3DSDK::RedCudaCallbackTable const& t, void* p) { return t.cudaFreeHost(p); };
    auto const array2D = [](cudaChannelFormatDesc inDesc, unsigned inFlags) {
        return [inDesc, inFlags](R3DSDK::RedCudaCallbackTable const& t) {
            cudaArray_t array = nullptr;
            EXPECT_EQ(t.cudaMallocArray(&array, &inDesc, 9, 5, inFlags), cudaSuccess);
            return static_cast<void*>(array);
        };
    };
    Block const blocks[] = {
        {"cudaMalloc",
         [](R3DSDK::RedCudaCallbackTable const& t) {
             void* p = nullptr;
             EXPECT_EQ(t.cudaMalloc(&p, 1000), cudaSuccess);
             return p;
         },
         freeDevice, 1000, false},
        {"cudaMallocArray, one 16-bit unsigned channel",
         array2D({16, 0, 0, 0, cudaChannelFormatKindUnsigned}, cudaArrayDefault), freeArray, 9 * 5 * 2, false},
        {"cudaMallocArray, four floats, surface",
         array2D({32, 32, 32, 32, cudaChannelFormatKindFloat}, cudaArraySurfaceLoadStore), freeArray, 9 * 5 * 16,
         false},
        {"cudaMalloc3DArray",
         [](R3DSDK::RedCudaCallbackTable const& t) {
             cudaChannelFormatDesc const desc{32, 32, 32, 32, cudaChannelFormatKindFloat};
             cudaArray_t array = nullptr;
             EXPECT_EQ(t.cudaMalloc3DArray(&array, &desc, cudaExtent{4, 3, 2}, 0), cudaSuccess);
             return static_cast<void*>(array);
         },
         freeArray, 4 * 3 * 2 * 16, false},
        {"cudaHostAlloc",
         [](R3DSDK::RedCudaCallbackTable const& t) {
             void* p = nullptr;
             EXPECT_EQ(t.cudaHostAlloc(&p, 4096, cudaHostAllocDefault), cudaSuccess);
             return p;
         },
         freeHost, 0, false},
        {"cudaMallocPitch",
         [](R3DSDK::RedCudaCallbackTable const& t) {
             void* p = nullptr;
             std::size_t pitch = 0;
             EXPECT_EQ(t.cudaMallocPitch(&p, &pitch, 100, 7), cudaSuccess);
             EXPECT_GE(pitch, 100u);
             return p;
         },
         freeDevice, 100 * 7, true},
        {"cudaMalloc3D",
         [](R3DSDK::RedCudaCallbackTable const& t) {
             cudaPitchedPtr pitched{};
             EXPECT_EQ(t.cudaMalloc3D(&pitched, cudaExtent{64, 5, 3}), cudaSuccess);
             EXPECT_GE(pitched.pitch, 64u);
             EXPECT_EQ(pitched.xsize, 64u);
             EXPECT_EQ(pitched.ysize, 5u);
             return pitched.ptr;
         },
         freeDevice, 64 * 5 * 3, true},
        {"cudaMallocHost",
         [](R3DSDK::RedCudaCallbackTable const& t) {
             void* p = nullptr;
             EXPECT_EQ(t.cudaMallocHost(&p, 3000), cudaSuccess);
             return p;
         },
         freeHost, 0, true},
    };
    for (Block const& block : blocks) {
        SCOPED_TRACE(block.mName);
        std::size_t const live = LiveDriverObjects();
        void* const pointer = block.mAllocate(table);
        ASSERT_TRUE(pointer);
        u64 const usage = Red::ReportRedCudaUsage(index);
        EXPECT_TRUE(block.mReportedAtLeast == 0 ? usage == 0 : usage >= block.mReportedAtLeast)
            << usage << " bytes reported; host blocks are not device usage";
        EXPECT_FALSE(NothingRecorded());
        if (block.mFromRuntime) {
            EXPECT_EQ(LiveDriverObjects(), live + 1);
        }
        EXPECT_EQ(block.mFree(table, pointer), cudaSuccess);
        EXPECT_EQ(block.mFree(table, pointer), cudaErrorInvalidDevicePointer) << "given back once only";
        EXPECT_TRUE(NothingRecorded());
        EXPECT_EQ(Red::ReportRedCudaUsage(index), 0u);
        if (block.mFromRuntime) {
            EXPECT_EQ(LiveDriverObjects(), live) << "the runtime's block was freed";
        }
    }
    EXPECT_EQ(mDevice->mDeviceMemoryManager->GetBytesInUse(), inUseBefore) << "the pool blocks came back";
    EXPECT_EQ(table.cudaFree(nullptr), cudaSuccess);
    cudaMipmappedArray_t mipmapped = nullptr;
    cudaChannelFormatDesc const desc{32, 0, 0, 0, cudaChannelFormatKindFloat};
    EXPECT_EQ(table.cudaMallocMipmappedArray(&mipmapped, &desc, cudaExtent{8, 8, 0}, 2, 0), cudaErrorNotSupported);
    EXPECT_EQ(table.cudaFreeMipmappedArray(nullptr), cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaErrorNotSupported) << "the last failure, once";
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST_F(RedCudaTest, MemoryPressurePurgesAnIdleDecoderAndDefersWhileInUse)
{
    RedFrame const frame(mDevice, 5, 5);
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 5, 1);
    ASSERT_EQ(Convert(frame, dest, 5, 5), 0);
    ASSERT_TRUE(JobsCompleted());
    int const apis = R3DSDK::GetSdkCounts().mApis;
    {
        DeviceAccess access(mDevice);
        auto first = std::make_unique<Red::ScopedRedInfoUse>(Red::GetRedInfo<Red::ForCuda>(mDevice));
        auto second = std::make_unique<Red::ScopedRedInfoUse>(Red::GetRedInfo<Red::ForCuda>(mDevice));
        mDevice->mDeviceMemoryManager->Purge(~u64{0});
        first.reset();
        EXPECT_EQ(R3DSDK::GetSdkCounts().mApis, apis) << "still in use";
        second.reset();
        EXPECT_EQ(R3DSDK::GetSdkCounts().mApis, apis - 1);
        EXPECT_EQ(Red::PurgeCallback<Red::ForCuda>(static_cast<int>(mIndex), 0), 0u);
    }
    ASSERT_EQ(Convert(frame, dest, 5, 5), 0) << "a new decoder after the purge";
    EXPECT_TRUE(JobsCompleted());
    EXPECT_TRUE(PixelsNear(dest.Download(), RedExpected(5, 5, false), 1e-6));
}

TEST_F(RedCudaTest, EachFailureGivesAnErrorAndTheNextFrameWorks)
{
    CheckFailures({
        {"processing refused", kResult_Failure, Injected(0)},
        {"decoder out of memory", kResult_OutOfMemory, Injected(cudaErrorMemoryAllocation)},
        {"malformed frame", kResult_Failure, ConvertBad(0x12345678, 6)},
        {"frame larger than the destination", kResult_Failure, ConvertBad(R3DSDK::kFrameMagic, 8)},
        {"frame smaller than the destination", kResult_Failure, ConvertBad(R3DSDK::kFrameMagic, 4)},
        {"reading the samples fails", kResult_Failure, DriverFails("cuMemcpyDtoHAsync")},
        {"writing the pixels fails", kResult_Failure, DriverFails("cuMemcpyHtoDAsync")},
        {"no frame memory", kResult_Failure, WithoutFrameMemory()},
        {"decoder not loaded", kResult_Failure, WithoutDecoder()},
    });
}

// Run under the address sanitizer too: the jobs are completed and released before the devices go, and
// their frames are released with the poll entries.
TEST_F(RedCudaTest, TerminateWithJobsInFlightCompletesAndReleasesThemAll)
{
    std::weak_ptr<qelcore::allocator::RecycledMemory> frameMemory;
    // Keeps the event poll from completing the jobs until the frame has been let go.
    std::optional<DeviceAccess> access(std::in_place, mDevice);
    {
        RedFrame const frame(mDevice, 13, 7);
        frameMemory = frame.mMemory;
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 13, 7, 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Convert(frame, dest, 13, 7), 0);
        EXPECT_EQ(R3DSDK::GetSdkCounts().mBuffers, 3);
    }
    EXPECT_FALSE(frameMemory.expired()) << "the jobs hold their frame";
    access.reset();
    mDevice.reset();
    LibraryStartedAgain const startedAgain;
    Terminate();
    R3DSDK::SdkCounts const counts = R3DSDK::GetSdkCounts();
    EXPECT_EQ(counts.mApis, 0);
    EXPECT_EQ(counts.mJobs, 0);
    EXPECT_EQ(counts.mBuffers, 0);
    EXPECT_TRUE(frameMemory.expired());
    EXPECT_TRUE(NothingRecorded());
    EXPECT_EQ(LiveDriverObjects(), 0u) << "nothing left alive in the driver";
}

// A shutdown may take the device while the decoder processes, the conversion having given up its access: the
// decoder's later calls of the table refuse the terminated device, rather than wait for it for ever or take
// blocks from its pools, which are gone; the blocks it took before are given back, a pool block to its pool
// and a runtime block with the context that went.
TEST_F(RedCudaTest, TheTableRefusesADeviceTerminatedWhileTheDecoderRuns)
{
    R3DSDK::RedCudaCallbackTable table;
    R3DSDK::InitializeTable(&table);
    Red::FillCudaCallbackTable(table);
    mDevice->MakeContextCurrent();
    void* poolBlock = nullptr;
    void* runtimeBlock = nullptr;
    std::size_t runtimePitch = 0;
    ASSERT_EQ(table.cudaMalloc(&poolBlock, 256), cudaSuccess);
    ASSERT_EQ(table.cudaMallocPitch(&runtimeBlock, &runtimePitch, 64, 4), cudaSuccess);
    LibraryStartedAgain const startedAgain;
    std::exchange(mDevice, {})->Shutdown(true); // as Terminate does before it lets its devices go
    auto const done = std::make_shared<std::promise<std::vector<cudaError_t>>>();
    // Detached, so that a call that never returns fails the test rather than hanging it.
    std::thread([done, table, poolBlock, runtimeBlock] {
        cudaChannelFormatDesc const desc{32, 32, 32, 32, cudaChannelFormatKindFloat};
        void* block = nullptr;
        cudaArray_t array = nullptr;
        std::size_t pitch = 0;
        done->set_value({table.cudaMalloc(&block, 256), table.cudaHostAlloc(&block, 256, 0),
                         table.cudaMallocArray(&array, &desc, 9, 5, 0), table.cudaMallocPitch(&block, &pitch, 64, 4),
                         table.cudaFree(poolBlock), table.cudaFree(runtimeBlock)});
    }).detach();
    std::future<std::vector<cudaError_t>> results = done->get_future();
    ASSERT_EQ(results.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the table waits for the terminated device";
    EXPECT_EQ(results.get(),
              (std::vector<cudaError_t>{cudaErrorMemoryAllocation, cudaErrorMemoryAllocation, cudaErrorMemoryAllocation,
                                        cudaErrorInvalidDevice, cudaSuccess, cudaSuccess}));
    EXPECT_TRUE(NothingRecorded());
    Terminate();
    EXPECT_EQ(LiveDriverObjects(), 0u) << "nothing left alive in the driver";
}

// The same shutdown, once the decoder has queued its copies on the device's stream: the conversion fails,
// rather than report a frame that a terminated device never wrote or record the job's event on the queue that
// went with it, and the job is completed, giving back all it took.
TEST_F(RedCudaTest, AConversionWhoseDeviceIsTerminatedWhileTheDecoderRunsFailsAndGivesEverythingBack)
{
    LibraryStartedAgain const startedAgain;
    for (char const* async : {"true", "false"}) {
        SCOPED_TRACE(std::string("async ") + async);
        if (!IsInitialized())
            Initialize(true, true, false, false, false, kKernelLoadAction_Discover);
        mDevice = DeviceOfFramework(kDeviceFramework_CUDA);
        ASSERT_TRUE(mDevice);
        ScopedFlags const flags(FlagMap{{"KR.RedAsync", async}});
        {
            RedFrame const frame(mDevice, 7, 5);
            DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5, 0);
            bool shutDown = false;
            R3DSDK::SetProcessedHook([&] {
                // Another thread, as the application's quit would; the converting one gave up its access.
                // Detached, so that a shutdown that waits for this thread fails the test rather than hang it.
                auto const done = std::make_shared<std::promise<void>>();
                std::thread([done, device = mDevice] {
                    device->Shutdown(true);
                    done->set_value();
                }).detach();
                shutDown = done->get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            });
            int const result = Convert(frame, dest, 7, 5);
            R3DSDK::SetProcessedHook({});
            ASSERT_TRUE(shutDown) << "the shutdown waits for the converting thread";
            EXPECT_EQ(result, kResult_Failure);
            EXPECT_EQ(R3DSDK::GetSdkCounts().mBuffers, 0) << "the job was completed";
        }
        EXPECT_TRUE(NothingRecorded()) << "the decoder gave back what it took";
        mDevice.reset();
        Terminate(); // lets the shut-down device go
        EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
        EXPECT_EQ(LiveDriverObjects(), 0u) << "nothing left alive in the driver";
    }
}

} // namespace
} // namespace KR::Testing

#endif
