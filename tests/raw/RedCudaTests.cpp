// The RED route of the dispatcher on CUDA, through the software driver and the runtime over it: the
// decoder's synthetic frames come out as the closed formula says (each 12-bit sample over 4095, blue first,
// alpha 1), also after a change of size. Every block the decoder takes through its table, the runtime's
// pitched, 3-D and page-locked ones included, is recorded and given back; a purge drops an idle decoder;
// every failure gives an error and the next frame works; Terminate with jobs in flight leaves nothing.

#ifdef KORRIN_TESTS_ON_CUDA

#include "ImageTestSupport.h"

#include "raw/red/RedInfo.h"
#include "raw/red/RedMemory.h"
#include "support/ScopedFlags.h"

#include <Korrin/EventPoll.h>
#include <Korrin/Korrin.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormatConvert_Raw.h>

#include <qelcore/RecycledMemory.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace KR::Testing {
namespace {

namespace mt = qelmediatypes;

constexpr mt::PixelFormat kRedFormat{mt::MakeCode("@RDC"), 0};
constexpr std::size_t kPayloadAt = 512;
constexpr std::size_t kFlipAt = 480;
constexpr std::size_t kConvertedAt = 481;

std::array<int, 3> Samples(int inX, int inY)
{
    return {(inX * 157 + inY * 23 + 11) % 4096, (inX * 37 + inY * 263 + 700) % 4096,
            (inX * 5 + inY * 71 + 2900) % 4096};
}

// One frame: the host's block with the decoder's header at its payload, and the samples on the device.
struct RedFrame {
    RedFrame(DevicePtr const& inDevice, int inWidth, int inHeight, bool inFlip = false,
             u32 inMagic = R3DSDK::kFrameMagic)
        : mMemory(std::make_shared<qelcore::allocator::RecycledMemory>(kPayloadAt + sizeof(R3DSDK::FrameHeader))),
          mSamples(inDevice, static_cast<std::size_t>(inWidth * inHeight * 6))
    {
        std::byte* const block = mMemory->Data();
        u64 const payload = kPayloadAt;
        std::memcpy(block + 32, &payload, sizeof(payload));
        block[kFlipAt] = std::byte{inFlip ? u8(1) : u8(0)};
        R3DSDK::FrameHeader const header{inMagic, u32(inWidth), u32(inHeight), 0};
        std::memcpy(block + kPayloadAt, &header, sizeof(header));
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < inHeight; ++y)
            for (int x = 0; x < inWidth; ++x)
                for (int const s : Samples(x, y)) {
                    bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
                    bytes.push_back(static_cast<std::uint8_t>(s >> 8));
                }
        mSamples.Write(bytes);
    }

    bool Converted() const { return mMemory->Data()[kConvertedAt] == std::byte{1}; }

    std::shared_ptr<qelcore::allocator::RecycledMemory> mMemory;
    DeviceBlock mSamples;
};

std::vector<Pixel> Expected(int inWidth, int inHeight, bool inFlip)
{
    std::vector<Pixel> pixels;
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            std::array<int, 3> const s = Samples(x, inFlip ? inHeight - 1 - y : y);
            pixels.push_back({s[2] / 4095.0, s[1] / 4095.0, s[0] / 4095.0, 1.0});
        }
    return pixels;
}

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

class RedCudaTest : public ::testing::Test {
public: // the failure table's steps run on the fixture
    void SetUp() override
    {
        setenv("KORRIN_SOFTWARE_RAW", "1", 1);
        mDevice = DeviceOfFramework(kDeviceFramework_CUDA);
        ASSERT_TRUE(mDevice);
        ASSERT_TRUE(R3DSDK::IsSdkInitialized());
        mIndex = mDevice->mFrameworkIndex;
    }

    int Convert(RedFrame const& inFrame, DeviceImage& ioDest, int inWidth, int inHeight)
    {
        DeviceAccess access(mDevice);
        return PixelFormatConvert(mDevice, inFrame.mSamples.Buffer(), 0, kRedFormat, ioDest.Buffer(), ioDest.RowBytes(),
                                  ioDest.Format(), inWidth, inHeight, mt::kRenderQuality_High, false, inFrame.mMemory,
                                  {}, {});
    }

    // Waits until the decoder holds no working buffer, servicing the event poll as a host thread may.
    bool JobsCompleted() const
    {
        for (int i = 0; i < 2000 && R3DSDK::GetSdkCounts().mBuffers != 0; ++i) {
            {
                DeviceAccess access(mDevice);
                ServiceEventPoll(mDevice);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return R3DSDK::GetSdkCounts().mBuffers == 0;
    }

    bool NoRecords() const
    {
        Red::RedCudaRecordCounts const counts = Red::CountRedCudaRecords(mIndex);
        return counts.mDevice == 0 && counts.mArrays == 0 && counts.mHost == 0;
    }

    DevicePtr mDevice;
    u32 mIndex = 0;
};

struct Case {
    char const* mName;
    mt::PixelFormat mDestFormat;
    int mPadding;
    bool mFlip;
};

constexpr Case kCases[] = {
    {"packed 32f", kPixelFormat_GPU_BGRA_4444_32f, 0, false},
    {"padded 32f", kPixelFormat_GPU_BGRA_4444_32f, 3, false},
    {"packed 32f, flipped", kPixelFormat_GPU_BGRX_4444_32f, 0, true},
    {"padded 16f", kPixelFormat_GPU_BGRA_4444_16f, 2, false},
};

TEST_F(RedCudaTest, SyntheticFramesDecodeAsynchronouslyAndSynchronouslyAcrossASizeChange)
{
    for (char const* async : {"true", "false"})
        for (Case const& c : kCases)
            for (auto [width, height] : {std::pair{7, 5}, std::pair{10, 3}}) {
                SCOPED_TRACE(std::string(c.mName) + ", async " + async + ", " + std::to_string(width) + "x" +
                             std::to_string(height));
                ScopedFlags const flags(FlagMap{{"KR.RedAsync", async}});
                RedFrame const frame(mDevice, width, height, c.mFlip);
                DeviceImage dest(mDevice, c.mDestFormat, width, height, c.mPadding);
                ASSERT_EQ(Convert(frame, dest, width, height), 0);
                Tolerance const tolerance = ToleranceOf(c.mDestFormat);
                EXPECT_TRUE(PixelsNear(dest.Download(), Expected(width, height, c.mFlip), tolerance.mAbsolute,
                                       tolerance.mRelative));
                EXPECT_TRUE(dest.PaddingIntact());
                EXPECT_TRUE(frame.Converted());
                EXPECT_TRUE(JobsCompleted());
                EXPECT_TRUE(NoRecords()) << "the decoder gave back what it took";
            }
    EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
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
        EXPECT_FALSE(NoRecords());
        if (block.mFromRuntime) {
            EXPECT_EQ(LiveDriverObjects(), live + 1);
        }
        EXPECT_EQ(block.mFree(table, pointer), cudaSuccess);
        EXPECT_EQ(block.mFree(table, pointer), cudaErrorInvalidDevicePointer) << "given back once only";
        EXPECT_TRUE(NoRecords());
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
    EXPECT_TRUE(PixelsNear(dest.Download(), Expected(5, 5, false), 1e-6));
}

TEST_F(RedCudaTest, EachFailureGivesAnErrorAndTheNextFrameWorks)
{
    struct Failure {
        char const* mName;
        int mExpected;
        std::function<int(RedCudaTest&, DeviceImage&)> mRun;
    };
    auto const convert = [](u32 inMagic, int inFrameWidth) {
        return [inMagic, inFrameWidth](RedCudaTest& t, DeviceImage& d) {
            RedFrame const frame(t.mDevice, inFrameWidth, 4, false, inMagic);
            return t.Convert(frame, d, 6, 4);
        };
    };
    auto const injected = [](int inError) {
        return [inError](RedCudaTest& t, DeviceImage& d) {
            R3DSDK::FailProcessingCall(1, inError);
            RedFrame const frame(t.mDevice, 6, 4);
            return t.Convert(frame, d, 6, 4);
        };
    };
    auto const driverFails = [](char const* inEntry) {
        return [inEntry](RedCudaTest& t, DeviceImage& d) {
            RedFrame const frame(t.mDevice, 6, 4);
            FailDriverCall(inEntry, 1);
            int const result = t.Convert(frame, d, 6, 4);
            FailDriverCall(inEntry, 0);
            return result;
        };
    };
    Failure const failures[] = {
        {"processing refused", kResult_Failure, injected(0)},
        {"decoder out of memory", kResult_OutOfMemory, injected(cudaErrorMemoryAllocation)},
        {"malformed frame", kResult_Failure, convert(0x12345678, 6)},
        {"frame larger than the destination", kResult_Failure, convert(R3DSDK::kFrameMagic, 8)},
        {"reading the samples fails", kResult_Failure, driverFails("cuMemcpyDtoHAsync")},
        {"writing the pixels fails", kResult_Failure, driverFails("cuMemcpyHtoDAsync")},
        {"no frame memory", kResult_Failure,
         [](RedCudaTest& t, DeviceImage& d) {
             DeviceAccess access(t.mDevice);
             return PixelFormatConvert(t.mDevice, d.Buffer(), 0, kRedFormat, d.Buffer(), d.RowBytes(), d.Format(), 6, 4,
                                       mt::kRenderQuality_High, false, {}, {}, {});
         }},
        {"decoder not loaded", kResult_Failure,
         [](RedCudaTest& t, DeviceImage& d) {
             R3DSDK::FinalizeSdk();
             Red::PurgeCallback<Red::ForCuda>(static_cast<int>(t.mIndex), 0);
             RedFrame const frame(t.mDevice, 6, 4);
             int const result = t.Convert(frame, d, 6, 4);
             R3DSDK::InitializeSdk(".", 3);
             Red::PurgeCallback<Red::ForCuda>(static_cast<int>(t.mIndex), 0);
             return result;
         }},
    };
    for (Failure const& failure : failures) {
        SCOPED_TRACE(failure.mName);
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 6, 4, 0);
        EXPECT_EQ(failure.mRun(*this, dest), failure.mExpected);
        R3DSDK::FailProcessingCall(0, 0);
        EXPECT_TRUE(JobsCompleted());
        EXPECT_TRUE(NoRecords()) << "the failure gave everything back";
        EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
        RedFrame const frame(mDevice, 6, 4);
        ASSERT_EQ(Convert(frame, dest, 6, 4), 0);
        EXPECT_TRUE(PixelsNear(dest.Download(), Expected(6, 4, false), 1e-6));
        EXPECT_TRUE(JobsCompleted());
    }
    EXPECT_EQ(R3DSDK::GetSdkCounts().mJobs, 0);
}

// Run under the address sanitizer too: the jobs are completed and released before the devices go, and
// their frames are released with the poll entries.
TEST_F(RedCudaTest, TerminateWithJobsInFlightCompletesAndReleasesThemAll)
{
    std::weak_ptr<qelcore::allocator::RecycledMemory> frameMemory;
    {
        RedFrame const frame(mDevice, 13, 7);
        frameMemory = frame.mMemory;
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 13, 7, 0);
        DeviceAccess access(mDevice); // keeps the event poll from completing the jobs first
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(Convert(frame, dest, 13, 7), 0);
        EXPECT_EQ(R3DSDK::GetSdkCounts().mBuffers, 3);
    }
    EXPECT_FALSE(frameMemory.expired()) << "the jobs hold their frame";
    mDevice.reset();
    Terminate();
    R3DSDK::SdkCounts const counts = R3DSDK::GetSdkCounts();
    EXPECT_EQ(counts.mApis, 0);
    EXPECT_EQ(counts.mJobs, 0);
    EXPECT_EQ(counts.mBuffers, 0);
    EXPECT_TRUE(frameMemory.expired());
    EXPECT_TRUE(NoRecords());
    EXPECT_EQ(LiveDriverObjects(), 0u) << "nothing left alive in the driver";
}

} // namespace
} // namespace KR::Testing

#endif
