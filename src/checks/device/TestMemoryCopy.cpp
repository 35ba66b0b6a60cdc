// The two rectangle copies between device buffers, by positions and by byte offsets: a source whose
// every pixel differs is copied, at sixteen placements, into a zeroed destination, which must then hold
// the rectangle on a zero background.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"
#include "checks/harness/CheckNames.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include <qelcore/Utility.h>
#include <qelmediatypes/NamedFormats.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <tuple>

namespace KR::Test {

// Fractions of the image's size, not pixels: the X factors scale the width and the Y factors the
// height. Each must stay below 1, or no room is left for the rectangle on that axis.
struct OffsetFactors {
    float mSrcXFactor;
    float mSrcYFactor;
    float mDestXFactor;
    float mDestYFactor;
};

using CopyRectFunction =
    std::function<int(DevicePtr const&, boost::shared_ptr<void> const&, int, boost::shared_ptr<void> const&, int,
                      qelmediatypes::PixelFormat, int, int, int, int, int, int)>;

namespace {

using MemoryCopyParam =
    std::tuple<DeviceFramework, qelmediatypes::PixelFormat, std::tuple<unsigned int, unsigned int>, OffsetFactors>;

// The pixel addressing, the comparison and the byte offsets in this file all assume four 32-bit
// floats, 16 bytes a pixel, so a format of another size can't simply be added here.
qelmediatypes::PixelFormat const kFormats[] = {qelmediatypes::kPixelFormat_BGRA_4444_32f};
// The odd sides of the second size make the fractional offsets truncate: half of 151 gives column
// 75.
constexpr std::tuple<unsigned int, unsigned int> kSizes[] = {{16, 16}, {151, 181}};
// Source and destination offsets vary separately, so mixing up the two sides, or x with y, moves
// the rectangle in at least one placement.
constexpr OffsetFactors kPlacements[] = {
    {0, 0, 0, 0},
    {0, 0, 0.5f, 0},
    {0, 0, 0, 0.5f},
    {0, 0, 0.5f, 0.5f},
    {0, 0.5f, 0.5f, 0.5f},
    {0.5f, 0, 0.5f, 0.5f},
    {0, 0.5f, 0, 0},
    {0.5f, 0, 0, 0},
    {0.5f, 0.5f, 0.5f, 0.5f},
    {0, 0, 0.25f, 0.25f},
    {0.25f, 0.25f, 0.25f, 0.25f},
    {0.5f, 0.25f, 0.25f, 0.5f},
    {0.25f, 0.5f, 0.5f, 0.25f},
    {0.25f, 0.25f, 0, 0},
    {0.5f, 0.5f, 0.25f, 0.25f},
    {0.75f, 0.75f, 0.5f, 0.5f},
};

// All four factors go into the name because googletest needs a distinct name for each case of a
// suite, and placements often differ in one factor only.
std::string MemoryCopyParamName(::testing::TestParamInfo<MemoryCopyParam> const& inInfo)
{
    auto const& [framework, format, size, factors] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << qelcore::string::UTF16to8(GetPixelFormatName(format, false)) << "_"
         << std::get<0>(size) << "x" << std::get<1>(size);
    for (float const factor : {factors.mSrcXFactor, factors.mSrcYFactor, factors.mDestXFactor, factors.mDestYFactor})
        name << "_" << OffsetFactorName(factor);
    return name.str();
}

// Truncates towards zero, so Scaled(n, f) + Scaled(n, 1 - f) never exceeds n for the quarter steps
// used here: 151 at 0.25 gives 37 + 113 = 150.
u32 Scaled(u32 inSize, float inFactor) { return static_cast<u32>(static_cast<float>(inSize) * inFactor); }

} // namespace

class TestMemoryCopy : public ParamTestBase<MemoryCopyParam> {
protected:
    // Runs one placement from upload to comparison, with inCopy as the only part that differs
    // between the tests. It receives offsets and extents in pixels but row lengths in bytes, and
    // reports failure through its result.
    void RunCopyTest(CopyRectFunction const& inCopy)
    {
        auto const [framework, format, size, factors] = GetParam();
        auto const [width, height] = size;
        DevicePtr const device = GetPrimaryDevice(framework);
        if (!device)
            GTEST_SKIP() << "Skipped";
        ScopedExclusiveDeviceAccess const access(device);

        int const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, static_cast<int>(width));
        u64 const bufferSize = u64{height} * static_cast<u64>(rowBytes);
        // Address of pixel (x, y) in a system memory image: pixel (2, 1) lies rowBytes + 32 bytes
        // from the start.
        auto const pixel = [rowBytes](void* inImage, u32 x, u32 y) {
            return reinterpret_cast<float*>(static_cast<u8*>(inImage) + y * rowBytes + 16 * x);
        };
        boost::shared_ptr<void> const systemMemoryPtr = AllocateCPUBuffer(bufferSize);
        int const allocRes = systemMemoryPtr ? 0 : static_cast<int>(0x80000000u);
        ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
        ASSERT_TRUE(systemMemoryPtr);
        ASSERT_TRUE(bufferSize);
        std::memset(systemMemoryPtr.get(), 0, bufferSize);
        // All four components hold the pixel's index, at most 151 * 181 - 1 = 27330, which a float
        // represents exactly, so no two pixels compare equal through rounding.
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x)
                std::fill_n(pixel(systemMemoryPtr.get(), x, y), 4, static_cast<float>(y * width + x));
        boost::shared_ptr<void> source;
        int const loadRes = LoadDeviceMemory(device, source, systemMemoryPtr.get(), bufferSize,
                                             qelcore::utility::Guid{}, &DeviceBufferAllocator);
        ASSERT_TRUE(qelcore::ResultSucceeded(loadRes)) << "Failed to load Device Memory";
        WaitForQueue(device);

        // The rectangle must fit behind both offsets, so the smaller remainder wins. Width 151
        // with source factor 0.5 and destination factor 0.25 gives min(75, 113) = 75 columns, read
        // from 75 to 149 and written from 37 to 111.
        u32 const copyWidth = std::min(Scaled(width, 1 - factors.mSrcXFactor), Scaled(width, 1 - factors.mDestXFactor));
        u32 const copyHeight =
            std::min(Scaled(height, 1 - factors.mSrcYFactor), Scaled(height, 1 - factors.mDestYFactor));
        u32 const sourceX = Scaled(width, factors.mSrcXFactor);
        u32 const sourceY = Scaled(height, factors.mSrcYFactor);
        u32 const destX = Scaled(width, factors.mDestXFactor);
        u32 const destY = Scaled(height, factors.mDestYFactor);

        // The reference result is built on the CPU from the same offsets and extents,
        // independently of the copy under test.
        boost::shared_ptr<void> const expectedSystemMemoryPtr = AllocateCPUBuffer(bufferSize);
        ASSERT_TRUE(expectedSystemMemoryPtr);
        std::memset(expectedSystemMemoryPtr.get(), 0, bufferSize);
        for (u32 j = 0; j < copyHeight; ++j)
            for (u32 i = 0; i < copyWidth; ++i)
                std::memcpy(pixel(expectedSystemMemoryPtr.get(), destX + i, destY + j),
                            pixel(systemMemoryPtr.get(), sourceX + i, sourceY + j), 16);

        // The destination is zeroed before the copy, since pixels outside the rectangle are
        // compared too and leftover contents would fail the case.
        boost::shared_ptr<void> destDeviceMemoryPtr = AllocateSharedDeviceMemory(device, bufferSize, 0);
        ASSERT_TRUE(destDeviceMemoryPtr);
        int const deviceMemsetRes = CreateZeroedDeviceBuffer(device, destDeviceMemoryPtr, bufferSize);
        ASSERT_TRUE(qelcore::ResultSucceeded(deviceMemsetRes));
        int const copyRes = inCopy(device, source, rowBytes, destDeviceMemoryPtr, rowBytes, format,
                                   static_cast<int>(sourceX), static_cast<int>(sourceY), static_cast<int>(destX),
                                   static_cast<int>(destY), static_cast<int>(copyWidth), static_cast<int>(copyHeight));
        ASSERT_TRUE(qelcore::ResultSucceeded(copyRes));
        // A successful result doesn't replace this wait: the readback must see the finished copy.
        WaitForQueue(device);

        boost::shared_ptr<void> const readbackSystemMemoryPtr =
            ReadbackDeviceBuffer(device, destDeviceMemoryPtr, bufferSize);
        ASSERT_TRUE(readbackSystemMemoryPtr);
        u32 const pitch = static_cast<u32>(rowBytes);
        // Walks both images in step over the full width and height, not just the rectangle, so a
        // stray write outside it is also found.
        PairIterator2D const start(Iterator2D(expectedSystemMemoryPtr.get(), 16, pitch, width),
                                   Iterator2D(readbackSystemMemoryPtr.get(), 16, pitch, width));
        auto const foundError = FindFirstErrorPair(start, width, height, [](PairIterator2D::PairPtr const& inPair) {
            return Float4RelativeErrorExceeds(inPair, kFloat4Tolerance);
        });
        ASSERT_TRUE(!foundError) << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
    }
};

TEST_P(TestMemoryCopy, DeviceCopyRect)
{
    RunCopyTest([](DevicePtr const& inDevice, boost::shared_ptr<void> const& inSource, int inSourceRowBytes,
                   boost::shared_ptr<void> const& inDest, int inDestRowBytes, qelmediatypes::PixelFormat inFormat,
                   int inSourceX, int inSourceY, int inDestX, int inDestY, int inWidth, int inHeight) {
        return KR::DeviceCopyRect(inDevice, inSource.get(), inSourceRowBytes, inDest.get(), inDestRowBytes, inFormat,
                                  inSourceX, inSourceY, inDestX, inDestY, inWidth, inHeight);
    });
}

TEST_P(TestMemoryCopy, CopyMemory2D)
{
    RunCopyTest([](DevicePtr const& inDevice, boost::shared_ptr<void> const& inSource, int inSourceRowBytes,
                   boost::shared_ptr<void> const& inDest, int inDestRowBytes, qelmediatypes::PixelFormat inFormat,
                   int inSourceX, int inSourceY, int inDestX, int inDestY, int inWidth, int inHeight) {
        // This copy takes one byte offset per buffer, so each position is folded into x * bytes +
        // y * row bytes. In the 16x16 image, with 16-byte pixels and 256-byte rows, position (8,
        // 8) becomes 128 + 2048 = 2176.
        int const bytes = BytesPerPixel(kPixelFormat_GPU_BGRA_4444_32f);
        return FastDeviceMemcpy2DWithOffsets(
            inDevice, inSource.get(), inSourceRowBytes, inSourceX * bytes + inSourceY * inSourceRowBytes, inDest.get(),
            inDestRowBytes, inDestX * bytes + inDestY * inDestRowBytes, inFormat, inWidth, inHeight);
    });
}

// The generators must follow the order of MemoryCopyParam's elements. One format, two sizes and
// sixteen placements make 32 cases per framework for each test.
INSTANTIATE_TEST_SUITE_P(Korrin, TestMemoryCopy,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kSizes), ::testing::ValuesIn(kPlacements)),
                         MemoryCopyParamName);

} // namespace KR::Test
