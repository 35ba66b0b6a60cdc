// Drives the device pool to exhaustion and reports on the standard error stream what happened; then
// kernels must still run after some memory was given back, and the pool must allocate again after
// everything was released and purged. Disabled: runs only when disabled checks are asked for.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"

#include <Korrin/MemoryManager.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include <qelmediatypes/NamedFormats.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace KR::Test {
namespace {

// Mebibytes rounded to the nearest, halves up.
u64 Megabytes(u64 inBytes) { return (inBytes + 0x80000) >> 20; }

struct Block {
    int mWidth;
    int mHeight;
    u64 mBytes;
};

// A block of 2^(floor(log2 of the hard limit) - 6) bytes, seen as an image of 16-byte pixels; at least
// one pixel for the smallest pools.
Block BlockFor(u64 inHardLimit)
{
    int const e = static_cast<int>(std::floor(std::log(static_cast<double>(inHardLimit)) / std::log(2.0) - 6.0));
    int const n = std::max(e - 4, 0);
    int const half = n / 2;
    Block block{1 << (n - half), 1 << half, 0};
    block.mBytes = static_cast<u64>(block.mHeight) * static_cast<u64>(block.mWidth) * 16;
    return block;
}

int CopyBlock(DevicePtr const& inDevice, Block const& inBlock, void const* inSource, void* outDestination)
{
    int const pitch = inBlock.mWidth * 16;
    int const result = FastDeviceMemcpy2D(inDevice, inSource, pitch, outDestination, pitch,
                                          qelmediatypes::kPixelFormat_BGRA_4444_32f, inBlock.mWidth, inBlock.mHeight);
    WaitForQueue(inDevice);
    return result;
}

std::string MemoryOverloadParamName(::testing::TestParamInfo<DeviceFramework> const& inInfo)
{
    return FrameworkName(inInfo.param);
}

} // namespace

class TestMemoryOverload : public ParamTestBase<DeviceFramework> {};

TEST_P(TestMemoryOverload, Ramp)
{
    DevicePtr const device = GetPrimaryDevice(GetParam());
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);
    MemoryManagerPtr const manager = device->mDeviceMemoryManager;
    u64 held = 0, pooled = 0, created = 0, softLimit = 0, hardLimit = 0;
    manager->GetStatistics(&held, &pooled, &created, &softLimit, &hardLimit);
    std::cerr << "  Total Device memory(MB), " << Megabytes(device->mTotalMemory)
              << "\n  SoftLimit(MB) (wait for reuse), " << Megabytes(softLimit) << "\n  HardLimit(MB) (purgeLimit), "
              << Megabytes(hardLimit) << "\n  Allocated(MB), " << Megabytes(held) << "\n  Allocated(#) , " << created
              << "\n  Pooled(#), " << pooled << "\n";
    Block const block = BlockFor(hardLimit);
    std::cerr << "\n  Allocation BlockSize(MB), " << Megabytes(block.mBytes) << ", Width, " << block.mWidth
              << ", Height, " << block.mHeight << "\n";

    std::vector<boost::shared_ptr<void>> blocks; // in the order of allocation
    u64 allocated = 0;
    int result = 0;
    while (allocated < device->mTotalMemory) {
        boost::shared_ptr<void> const buffer = AllocateSharedDeviceMemory(device, block.mBytes, 0);
        if (!buffer)
            result = kResult_OutOfMemory;
        else if (!blocks.empty())
            result = CopyBlock(device, block, blocks.front().get(), buffer.get());
        if (result < 0)
            break;
        blocks.push_back(buffer);
        allocated += block.mBytes;
        std::cerr << "\t" << Megabytes(allocated) << "\n";
    }
    if (result < 0)
        std::cerr << (result == kResult_OutOfMemory ? "Allocation" : "Unknown") << " failure after (MB), ";
    else
        std::cerr << "Successfully allocated (MB), ";
    std::cerr << Megabytes(allocated) << "\n";

    if (blocks.size() >= 3) {
        blocks.pop_back();
        result = 0;
        for (size_t i = 0; i < blocks.size() && result >= 0; ++i)
            result = i == 0 ? CopyBlock(device, block, blocks[1].get(), blocks[0].get())
                            : CopyBlock(device, block, blocks[0].get(), blocks[i].get());
        std::cerr << "  Compute is " << (result < 0 ? "NOT " : "") << "functional after releases \n";
        ASSERT_TRUE(qelcore::ResultSucceeded(result)) << "Compute failed after allocation failure";
    }

    blocks.clear();
    manager->Purge(kAllBytes);
    boost::shared_ptr<void> const buffer = AllocateSharedDeviceMemory(device, block.mBytes, 0);
    ASSERT_TRUE(!!buffer) << "GPU Allocation failed after failure & free";
    std::cerr << "  Allocator is "
              << "functional after releases \n";
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Korrin, TestMemoryOverload, ::testing::ValuesIn(kCheckFrameworks),
                         MemoryOverloadParamName);

} // namespace KR::Test
