// The CUDA pool policies over the software driver: linear blocks, arrays of each format, page-locked host
// blocks, and the blocks of a context that was destroyed while the pools survived.

#include "core/memory/TemplateMemoryManager.h"
#include "cuda/backend/DriverTestSupport.h"
#include "cuda/CUDAMemory.h"

#include <Korrin/PixelFormats.h>

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <numeric>
#include <vector>

namespace KR::Testing {
namespace {

using DeviceManager = TemplateMemoryManager<CUDADeviceMemoryPoolManager>;
using HostManager = TemplateMemoryManager<CUDAHostMemoryPoolManager>;
using ControlLiveObjects = std::size_t (*)(char*, std::size_t);

// Drives the device and host pool managers directly against the software driver, with no Device
// behind them: the managers get an empty device pointer. Each test first builds a SoftwareContext,
// because the managers allocate through the loaded driver table in the context current on the
// thread. Blocks are then taken, filled or inspected through the driver and given back, and
// pointer equality, byte counts and the driver's count of live objects show what the pool did with
// them. Managers are declared after the context, so they are destroyed first, and the context's
// destructor can expect that nothing is left alive.
constexpr u64 kLimit = u64{1} << 30;

// The software driver with a context current on this thread.
class SoftwareContext {
public:
    SoftwareContext() : mDriver(SoftwareDriverFolder())
    {
        // The driver folder is set in the initialiser list, before this load looks for the
        // library.
        EXPECT_EQ(LoadCUDADriverAPI(0, 10010), CUDA_SUCCESS);
        mContext = NewContext();
    }
    // The context counts as a live object itself, so it must be destroyed before the count can be
    // expected to be zero. The body runs before mDriver is destroyed, so the driver folder is
    // still in place for both calls.
    ~SoftwareContext()
    {
        if (mContext)
            CUDADriverAPI.cuCtxDestroy(mContext);
        EXPECT_EQ(LiveObjects(), 0u);
    }

    static CUcontext NewContext()
    {
        // Creating a context also makes it current on the calling thread. It stays null if
        // creation fails, which the destructor tolerates.
        CUcontext context = nullptr;
        EXPECT_EQ(CUDADriverAPI.cuCtxCreate(&context, CU_CTX_SCHED_YIELD, 0), CUDA_SUCCESS);
        return context;
    }
    static std::size_t LiveObjects()
    {
        // The null buffer of size 0 asks for no report text; only the returned count is used.
        return reinterpret_cast<ControlLiveObjects>(DriverExport("KorrinCudaReportLiveObjects"))(nullptr, 0);
    }

    // Public so that a test can destroy the context and store a new one here; the destructor
    // destroys whichever it finds.
    CUcontext mContext = nullptr;

private:
    ScopedDriverFolder mDriver;
};

// Writes distinct bytes to the device block and reads them back.
bool RoundTrips(void* inBlock, std::size_t inBytes)
{
    std::vector<unsigned char> written(inBytes);
    // Counts up from 7 and wraps after 255, so byte 249 is 0 and the pattern repeats every 256
    // bytes.
    std::iota(written.begin(), written.end(), static_cast<unsigned char>(7));
    // Filled with another value than the pattern starts with, so that a read which copies nothing
    // does not compare equal.
    std::vector<unsigned char> read(inBytes, 0xEE);
    auto const address = reinterpret_cast<CUdeviceptr>(inBlock);
    return CUDADriverAPI.cuMemcpyHtoD(address, written.data(), inBytes) == CUDA_SUCCESS &&
           CUDADriverAPI.cuMemcpyDtoH(read.data(), address, inBytes) == CUDA_SUCCESS && read == written;
}

TEST(CUDAMemoryPools, LinearBlocksAreDeviceMemoryAndReturnToThePool)
{
    SoftwareContext const context;
    {
        auto const manager = boost::make_shared<DeviceManager>("device", kLimit, kLimit, boost::weak_ptr<Device>());
        u64 size = 0;
        void* const block = manager->Allocate(1000, &size, 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(size, 1000u);
        EXPECT_TRUE(RoundTrips(block, 1000));
        manager->Release(block, EventPtr());
        // The free 1000-byte block serves the smaller request, and the size reported is the
        // block's own 1000, not the 900 asked for.
        EXPECT_EQ(manager->Allocate(900, &size, 0), block);
        EXPECT_EQ(size, 1000u);
        manager->Release(block, EventPtr());
        // Purge returns the bytes it freed: one block of 1000, although it was handed out twice.
        EXPECT_EQ(manager->Purge(kAllBytes), 1000u);
        EXPECT_EQ(SoftwareContext::LiveObjects(), 1u); // the context alone
    }
}

TEST(CUDAMemoryPools, ImagesAreArraysOfTheFormatsDepth)
{
    namespace properties = qelmediatypes::properties;
    u32 const regular = properties::kRegular;
    struct Case {
        qelmediatypes::PixelFormat mFormat;
        int mDepth;
        u32 mFlags;
        // When false, the block must stay empty, and the columns after this one are not looked at.
        bool mMade;
        CUarray_format mArrayFormat;
        unsigned mChannels;
        // A requested depth of 1 is expected as 0, which is how CUDA describes a 2-D array; 2 and
        // 3 are kept as they are.
        std::size_t mArrayDepth;
        unsigned mArrayFlags;
    };
    // The argument of properties::Depth is a code, not a number of bits: code 0 gives 8-bit arrays
    // and codes 2 and 3 both give 16-bit ones, while 1, 5 and the float format of code 4 get no
    // array. The format with Sampling(2) gets one channel instead of four.
    Case const cases[] = {
        {kPixelFormat_GPU_BGRA_4444_32f, 1, 0, true, CU_AD_FORMAT_FLOAT, 4, 0, 0},
        // Half floats, as the 16-bit float textures ask.
        {kPixelFormat_GPU_BGRA_4444_16f, 3, 0, true, CU_AD_FORMAT_HALF, 4, 3, 0},
        {qelmediatypes::MakePixelFormat("t08u", regular | properties::Depth(0)), 2, 1, true, CU_AD_FORMAT_UNSIGNED_INT8,
         4, 2, CUDA_ARRAY3D_SURFACE_LDST},
        {qelmediatypes::MakePixelFormat("t15u", regular | properties::Depth(2)), 1, 0, true,
         CU_AD_FORMAT_UNSIGNED_INT16, 4, 0, 0},
        {qelmediatypes::MakePixelFormat("t16u", regular | properties::Depth(3)), 1, 0, true,
         CU_AD_FORMAT_UNSIGNED_INT16, 4, 0, 0},
        {qelmediatypes::MakePixelFormat("t420", regular | properties::Depth(0) | properties::Sampling(2)), 1, 0, true,
         CU_AD_FORMAT_UNSIGNED_INT8, 1, 0, 0},
        {qelmediatypes::MakePixelFormat("t10u", regular | properties::Depth(1)), 1, 0, false, {}, 0, 0, 0},
        {qelmediatypes::MakePixelFormat("t32u", regular | properties::Depth(5)), 1, 0, false, {}, 0, 0, 0},
        {qelmediatypes::MakePixelFormat("t24f", regular | properties::Depth(4) | properties::kIsFloat),
         1,
         0,
         false,
         {},
         0,
         0,
         0},
    };
    SoftwareContext const context;
    auto const manager = boost::make_shared<DeviceManager>("device", kLimit, kLimit, boost::weak_ptr<Device>());
    for (Case const& test : cases) {
        // Width and height differ, so exchanged dimensions would show in the descriptor.
        AllocationKey const key{0, 13, 7, test.mDepth, test.mFormat, static_cast<i32>(test.mFlags)};
        PooledBlock block;
        u64 bytes = 0;
        manager->AllocateBlock(block, key, &bytes);
        ASSERT_EQ(block.mData != nullptr, test.mMade) << test.mFormat.mProperties;
        if (!block.mData)
            continue;
        EXPECT_EQ(bytes, key.GetByteSize());
        CUDA_ARRAY3D_DESCRIPTOR descriptor{};
        // For an image, mData holds the array handle itself, not an address that could be copied
        // from linearly.
        ASSERT_EQ(CUDADriverAPI.cuArray3DGetDescriptor(&descriptor, static_cast<CUarray>(block.mData)), CUDA_SUCCESS);
        EXPECT_EQ(descriptor.Width, 13u);
        EXPECT_EQ(descriptor.Height, 7u);
        EXPECT_EQ(descriptor.Depth, test.mArrayDepth);
        EXPECT_EQ(descriptor.Format, test.mArrayFormat) << test.mFormat.mProperties;
        EXPECT_EQ(descriptor.NumChannels, test.mChannels) << test.mFormat.mProperties;
        EXPECT_EQ(descriptor.Flags, test.mArrayFlags);
        manager->FreeBlock(block, key);
    }
}

TEST(CUDAMemoryPools, HostBlocksArePageLockedMemory)
{
    SoftwareContext const context;
    auto const manager = boost::make_shared<HostManager>("host", kLimit, kLimit, boost::weak_ptr<Device>());
    void* const block = manager->AllocateImage2D(9, 5, kPixelFormat_GPU_BGRA_4444_32f, nullptr, 0);
    ASSERT_NE(block, nullptr);
    // The image is 9 * 5 texels of 16 bytes, 720 bytes in all, with the rows written as one run.
    std::memset(block, 0x5A, 9 * 5 * 16);
    // The driver copies from page-locked memory asynchronously; the copy must see the host's bytes.
    CUdeviceptr device = 0;
    ASSERT_EQ(CUDADriverAPI.cuMemAlloc(&device, 16), CUDA_SUCCESS);
    EXPECT_EQ(CUDADriverAPI.cuMemcpyHtoDAsync(device, block, 16, nullptr), CUDA_SUCCESS);
    // The copy may still be running when the call returns, so it is waited for before the device
    // bytes are read.
    EXPECT_EQ(CUDADriverAPI.cuCtxSynchronize(), CUDA_SUCCESS);
    unsigned char read[16] = {};
    EXPECT_EQ(CUDADriverAPI.cuMemcpyDtoH(read, device, 16), CUDA_SUCCESS);
    EXPECT_EQ(read[0], 0x5A);
    EXPECT_EQ(read[15], 0x5A);
    CUDADriverAPI.cuMemFree(device);
    manager->Release(block, EventPtr());

    void* const linear = manager->Allocate(1000, nullptr, 0);
    ASSERT_NE(linear, nullptr);
    manager->Release(linear, EventPtr());
    // Host blocks are reused like device blocks: the free 1000-byte block serves a request for
    // 600.
    EXPECT_EQ(manager->Allocate(600, nullptr, 0), linear);
    manager->Release(linear, EventPtr());
}

// A device initialised again keeps its pools but not its context: what the old context made must never
// be handed out or freed in the new one.
TEST(CUDAMemoryPools, BlocksOfADestroyedContextAreDiscarded)
{
    SoftwareContext context;
    auto const device = boost::make_shared<DeviceManager>("device", kLimit, kLimit, boost::weak_ptr<Device>());
    auto const host = boost::make_shared<HostManager>("host", kLimit, kLimit, boost::weak_ptr<Device>());
    // This block and hostInUse stay in use across the change of context, while the pending block
    // is back in the pool when the context dies. Together they cover both states a stale block can
    // be in.
    void* const inUse = device->Allocate(4096, nullptr, 0);
    void* const hostInUse = host->Allocate(4096, nullptr, 0);
    void* const pending = device->Allocate(4096, nullptr, 0);
    ASSERT_TRUE(inUse && hostInUse && pending);

    // What a shutdown does: purge, then destroy the context; the pending block is released too late.
    device->Purge(kAllBytes);
    host->Purge(kAllBytes);
    device->Release(pending, EventPtr());
    ASSERT_EQ(CUDADriverAPI.cuCtxDestroy(context.mContext), CUDA_SUCCESS);
    // Stored in the fixture so that its destructor destroys the new context, not the one already
    // gone.
    context.mContext = SoftwareContext::NewContext();
    DiscardBlocksOfEarlierContext<CUDADeviceMemoryPoolManager>(*device);
    DiscardBlocksOfEarlierContext<CUDAHostMemoryPoolManager>(*host);

    u64 held = 0, pooled = 0, created = 0, soft = 0, hard = 0;
    device->GetStatistics(&held, &pooled, &created, &soft, &hard);
    // The statistics forget the old blocks altogether, even the two that callers still hold.
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(created, 0u);
    EXPECT_EQ(device->GetBytesInUse(), 0u);

    // These late releases must neither pool the old blocks nor free them in the new context; the
    // loop below would otherwise get them back.
    device->Release(inUse, EventPtr());
    host->Release(hostInUse, EventPtr());
    std::vector<void*> blocks;
    for (int round = 0; round < 3; ++round) {
        void* const fresh = device->Allocate(4096, nullptr, 0);
        // Device blocks are kept until after the loop, so each round needs a new one, whereas the
        // host block goes back each round and may be reused.
        blocks.push_back(fresh);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, inUse);
        EXPECT_TRUE(RoundTrips(fresh, 4096));
        void* const freshHost = host->Allocate(4096, nullptr, 0);
        ASSERT_NE(freshHost, nullptr);
        EXPECT_NE(freshHost, hostInUse);
        std::memset(freshHost, round, 4096);
        host->Release(freshHost, EventPtr());
    }
    device->GetStatistics(&held, &pooled, &created, &soft, &hard);
    // One block was created per round. The late release of the old block took nothing off the
    // bytes in use, which are 3 * 4096 = 12288.
    EXPECT_EQ(created, 3u);
    EXPECT_EQ(device->GetBytesInUse(), 3u * 4096);
    for (void* const block : blocks)
        device->Release(block, EventPtr());
}

} // namespace
} // namespace KR::Testing
