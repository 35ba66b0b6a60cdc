// The memory manager over the pool: keys and their byte sizes, statistics, and the failure report.
#include "PoolFixture.h"

#include <Korrin/PixelFormats.h>

#include <qelcore/Debug.h>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

namespace KR::Testing {
namespace {

struct ByteSizeCase {
    AllocationKey mKey;
    u64 mBytes;
};

class AllocationKeyByteSize : public ::testing::TestWithParam<ByteSizeCase> {};

TEST_P(AllocationKeyByteSize, FollowsTheKeyKind) { EXPECT_EQ(GetParam().mKey.GetByteSize(), GetParam().mBytes); }

auto const kFormat = kPixelFormat_GPU_BGRA_4444_32f;
auto const kUV = kPixelFormat_GPU_UV_32f;
u64 const kRow = static_cast<u64>(qelmediatypes::PixelFormatSize(kFormat, 10, 1));
u64 const kImage = static_cast<u64>(qelmediatypes::PixelFormatSize(kFormat, 10, 7));

INSTANTIATE_TEST_SUITE_P(
    Keys, AllocationKeyByteSize,
    ::testing::Values(ByteSizeCase{{100, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, 0}, 100},
                      ByteSizeCase{{0, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, 0}, 0},
                      ByteSizeCase{{0, 0, 7, 1, kFormat, 0}, 0}, ByteSizeCase{{0, 10, 0, 1, kFormat, 0}, kRow},
                      ByteSizeCase{{0, 10, 7, 1, kFormat, 0}, kImage},
                      ByteSizeCase{{0, 10, 7, 3, kFormat, 0}, 3 * kImage}, ByteSizeCase{{0, 3, 5, 4, kUV, 0}, 64 * 5},
                      ByteSizeCase{{0, 9, 5, 1, kUV, 0}, 128 * 5}, ByteSizeCase{{0, 8, 2, 1, kUV, 0}, 64 * 2},
                      // past what 64 bits count: a size that no memory has, not a wrapped one
                      ByteSizeCase{{0, INT_MAX, INT_MAX, 1, kUV, 0}, ~u64{0}}));

TEST(AllocationKeyOrder, ImagesBeforeLinearKeysAndLinearKeysBySize)
{
    AllocationKey const wide{0, 4096, 4096, 1, kFormat, 0};
    AllocationKey const small{1, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, 0};
    AllocationKey const large{2, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, 0};
    AllocationKey const flagged{1, 0, 0, 0, qelmediatypes::kPixelFormat_Invalid, -1};
    EXPECT_TRUE(wide < small);
    EXPECT_TRUE(small < large);
    EXPECT_TRUE(flagged < small);
    EXPECT_FALSE(small < small);
}

TEST(TemplateMemoryManager, StartsEmptyWithItsLimits)
{
    auto manager = MakeHeapDeviceMemoryManager(128, 192);
    u64 values[5] = {9, 9, 9, 9, 9};
    manager->GetStatistics(&values[0], &values[1], &values[2], &values[3], &values[4]);
    EXPECT_EQ(std::vector<u64>(values, values + 5), (std::vector<u64>{0, 0, 0, 128, 192}));
    EXPECT_EQ(manager->mAbsoluteLimit, ~u64{0});

    void* const block = manager->Allocate(64, nullptr, 0);
    manager->Allocate(32, nullptr, 0);
    manager->Release(block, {});
    manager->GetStatistics(&values[0], &values[1], &values[2], &values[3], &values[4]);
    EXPECT_EQ(std::vector<u64>(values, values + 3), (std::vector<u64>{96, 0, 2}));
    manager->GetBytesInUse();
    manager->GetStatistics(&values[0], &values[1], &values[2], &values[3], &values[4]);
    EXPECT_EQ(values[1], 1u);
}

// Collects the trace text; with inEnable the failure report's two categories are switched on.
class TraceCapture {
public:
    explicit TraceCapture(bool inEnable)
    {
        SetLevels(inEnable ? 0 : -1);
        mPrevious = qelcore::debug::Trace::SetSink([this](std::string_view inCategory, int, std::string_view inText) {
            mText += std::string(inCategory) + ": " + std::string(inText);
        });
    }
    ~TraceCapture()
    {
        qelcore::debug::Trace::SetSink(mPrevious);
        SetLevels(-1);
    }

    std::string mText;

private:
    static void SetLevels(int inLevel)
    {
        qelcore::debug::Trace::SetLevel("Korrin", inLevel);
        qelcore::debug::Trace::SetLevel("CreatedData", inLevel);
    }

    qelcore::debug::Trace::Sink mPrevious;
};

TEST(TemplateMemoryManager, AFailedAllocationTracesItsSizeAndTheCreatedBlocksWhenEnabled)
{
    auto manager = MakeHeapHostMemoryManager(kNoLimit, kNoLimit);
    manager->Allocate(u64{3} << 20, nullptr, 0);
    manager->Allocate(1000, nullptr, 0);
    manager->mRefuse = true;
    u64 size = 7;
    {
        TraceCapture capture(true);
        EXPECT_EQ(manager->Allocate(u64{5} << 20, &size, 0), nullptr);
        std::string const head = "Korrin: Unable to allocate host memory of size: 5mb, current size: 3mb\r\n";
        ASSERT_EQ(capture.mText.substr(0, head.size()), head);
        std::string const blocks = capture.mText.substr(head.size()); // in address order
        EXPECT_TRUE(blocks == "CreatedData: 3145728\r\nCreatedData: 1000\r\n" ||
                    blocks == "CreatedData: 1000\r\nCreatedData: 3145728\r\n")
            << blocks;
    }
    {
        TraceCapture capture(false);
        EXPECT_EQ(manager->Allocate(u64{5} << 20, &size, 0), nullptr);
        EXPECT_EQ(capture.mText, "");
    }
    EXPECT_EQ(size, 7u);
}

// Where memory is addressed by bytes, an address inside a linear block names it; an image, and every block
// where memory is objects, only by its own handle. A released block is still the pool's.
TEST(TemplateMemoryManager, FindsTheBlockThatHoldsAnAddress)
{
    auto manager = MakeHeapDeviceMemoryManager(kNoLimit, kNoLimit);
    auto* const linear = static_cast<char*>(manager->Allocate(1000, nullptr, 0));
    auto* const image = static_cast<char*>(manager->AllocateImage2D(8, 4, kPixelFormat_GPU_BGRA_4444_32f, nullptr, 0));
    ASSERT_TRUE(linear && image);
    auto const found = [&](void const* inData, BlockNaming inNaming) -> void const* {
        std::optional<BlockRange> const block = manager->FindBlock(inData, inNaming);
        return block ? block->mBase : nullptr;
    };
    EXPECT_EQ(found(linear, BlockNaming::kAddress), linear);
    EXPECT_EQ(found(linear + 999, BlockNaming::kAddress), linear);
    EXPECT_EQ(manager->FindBlock(linear + 999, BlockNaming::kAddress)->mBytes, 1000u);
    EXPECT_EQ(found(linear + 1000, BlockNaming::kAddress), nullptr);
    EXPECT_EQ(found(linear - 1, BlockNaming::kAddress), nullptr);
    EXPECT_EQ(found(linear, BlockNaming::kHandle), linear);
    EXPECT_EQ(found(linear + 1, BlockNaming::kHandle), nullptr);
    EXPECT_EQ(found(image, BlockNaming::kAddress), image);
    EXPECT_EQ(found(image + 1, BlockNaming::kAddress), nullptr);
    manager->Release(linear, {});
    EXPECT_EQ(found(linear + 1, BlockNaming::kAddress), linear);
}

} // namespace
} // namespace KR::Testing
