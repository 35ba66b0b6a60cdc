#include "ImageTestSupport.h"

#include "core/memory/BlockLookup.h"

#include <Korrin/Accumulate.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>

namespace KR::Testing {
namespace {

class AccumulateTest : public DeviceTest {};

// The blend in double precision: alphas weighted and clamped, colours linearised and premultiplied,
// summed, then unpremultiplied by the clamped sum of alpha and returned to display gamma.
Pixel Blend(std::vector<Pixel> const& inPixels, std::vector<float> const& inWeights)
{
    Pixel sum{0, 0, 0, 0};
    for (size_t i = 0; i < inPixels.size(); ++i) {
        if (inWeights[i] == 0.0f)
            continue;
        double const alpha = std::clamp(inPixels[i][3] * static_cast<double>(inWeights[i]), 0.0, 1.0);
        for (size_t c = 0; c < 3; ++c)
            sum[c] += SignedPower(inPixels[i][c], 2.4) * alpha;
        sum[3] += alpha;
    }
    double const alpha = std::clamp(sum[3], 0.0, 1.0);
    if (alpha <= 8e-6)
        return {0, 0, 0, 0};
    return {SignedPower(sum[0] / alpha, 1 / 2.4), SignedPower(sum[1] / alpha, 1 / 2.4),
            SignedPower(sum[2] / alpha, 1 / 2.4), alpha};
}

struct Sources {
    std::vector<std::unique_ptr<DeviceImage>> mImages;
    std::vector<void const*> mBuffers;
    std::vector<std::vector<Pixel>> mStored;
};

Sources MakeSources(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat, int inCount, int inWidth,
                    int inHeight)
{
    Sources sources;
    for (int i = 0; i < inCount; ++i) {
        auto image = std::make_unique<DeviceImage>(inDevice, inFormat, inWidth, inHeight, 2);
        image->Upload([i](int inX, int inY) { return TestPixel(inX + 3 * i, inY + i / 3, true); });
        sources.mBuffers.push_back(image->Buffer());
        sources.mStored.push_back(image->Download());
        sources.mImages.push_back(std::move(image));
    }
    return sources;
}

std::vector<Pixel> Expected(Sources const& inSources, std::vector<float> const& inWeights)
{
    std::vector<Pixel> expected;
    for (size_t p = 0; p < inSources.mStored[0].size(); ++p) {
        std::vector<Pixel> pixels;
        for (std::vector<Pixel> const& image : inSources.mStored)
            pixels.push_back(image[p]);
        expected.push_back(Blend(pixels, inWeights));
    }
    return expected;
}

// Weights of both signs, above 1 and exactly 0; the total alpha lies mostly below 1, so that the colour
// depends on the division by it.
std::vector<float> Weights(int inCount)
{
    std::vector<float> weights;
    for (int i = 0; i < inCount; ++i)
        weights.push_back(
            i % 7 == 3
                ? 0.0f
                : (i % 9 == 5 ? -0.4f : (1.5f + 0.4f * static_cast<float>(i % 5)) / static_cast<float>(inCount)));
    if (inCount > 1)
        weights[1] = 5.1f / static_cast<float>(inCount); // above 1 for three sources
    return weights;
}

TEST_P(AccumulateTest, BlendsInLinearLightUpToTenSources)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (int count : {1, 3, 10}) {
            Sources sources = MakeSources(mDevice, format, count, 11, 5);
            std::vector<float> const weights = count == 1 ? std::vector<float>{1.0f} : Weights(count);
            DeviceImage destination(mDevice, format, 11, 5, 2);
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(Accumulate(mDevice, sources.mBuffers.data(), weights.data(), count, destination.Buffer(),
                                     destination.RowBytes(), 0, format, 11, 5),
                          0);
            }
            Tolerance const tolerance = ToleranceOf(format);
            EXPECT_TRUE(PixelsNear(destination.Download(), Expected(sources, weights), tolerance.mAbsolute,
                                   tolerance.mRelative))
                << count << " sources";
            EXPECT_TRUE(destination.PaddingIntact());
        }
}

// A source of weight exactly 0 is not read: NaN there would reach every pixel.
TEST_P(AccumulateTest, SkipsSourcesOfWeightZero)
{
    Sources sources = MakeSources(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 7, 3);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    sources.mImages[2]->Upload([nan](int, int) { return Pixel{nan, nan, nan, nan}; });
    std::vector<float> const weights{0.5f, 0.5f, 0.0f};
    DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 3, 2); // the sources' pitch
    {
        DeviceAccess const access(mDevice);
        ASSERT_EQ(Accumulate(mDevice, sources.mBuffers.data(), weights.data(), 3, destination.Buffer(),
                             destination.RowBytes(), 0, kPixelFormat_GPU_BGRA_4444_32f, 7, 3),
                  0);
    }
    EXPECT_TRUE(PixelsNear(destination.Download(), Expected(sources, weights), 1e-5, 1e-5));
}

// Beyond ten sources every one counts: groups of ten become partial blends that count again at weight 1.
// A half-float partial is rounded once more (toward zero) on its way, so halves get twice the tolerance.
// The destination is one of the sources, which the blend must read before it writes.
TEST_P(AccumulateTest, EverySourceCountsBeyondTen)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (int count : {11, 23, 101}) {
            Sources sources = MakeSources(mDevice, format, count, 7, 4);
            std::vector<float> const weights = Weights(count);
            std::vector<Pixel> const expected = Expected(sources, weights);
            DeviceImage& destination = *sources.mImages[static_cast<size_t>(count - 2)];
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(Accumulate(mDevice, sources.mBuffers.data(), weights.data(), count, destination.Buffer(),
                                     destination.RowBytes(), 0, format, 7, 4),
                          0);
            }
            Tolerance const tolerance = ToleranceOf(format);
            EXPECT_TRUE(PixelsNear(destination.Download(), expected, 2 * tolerance.mAbsolute, 2 * tolerance.mRelative))
                << count << " sources";
            EXPECT_TRUE(destination.PaddingIntact());
        }
}

// The offset counts in 16-byte units whatever the format: 24 bytes start one float pixel, or one half
// pixel, later. A region one column narrower stays inside the rows and leaves column 0 alone.
TEST_P(AccumulateTest, OffsetCountsSixteenByteUnits)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        Sources sources = MakeSources(mDevice, format, 2, 9, 4);
        std::vector<float> const weights{0.6f, 0.8f};
        std::vector<Pixel> const blended = Expected(sources, weights);
        DeviceImage destination(mDevice, format, 9, 4, 2);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Accumulate(mDevice, sources.mBuffers.data(), weights.data(), 2, destination.Buffer(),
                                 destination.RowBytes(), 24, format, 8, 4),
                      0);
        }
        std::vector<Pixel> const actual = destination.Download();
        Tolerance const tolerance = ToleranceOf(format);
        for (int y = 0; y < 4; ++y) {
            EXPECT_TRUE(destination.IsMarker(0, y));
            for (int x = 1; x < 9; ++x) {
                size_t const i = static_cast<size_t>(y * 9 + x);
                EXPECT_TRUE(PixelsNear({actual[i]}, {blended[i]}, tolerance.mAbsolute, tolerance.mRelative))
                    << "at " << x << ", " << y;
            }
        }
        EXPECT_TRUE(destination.PaddingIntact());
    }
}

// The images are checked where the kernel reads them: an offset of 8 bytes starts at the first pixel, so an
// image that fills its block to the last byte is taken whole. The image is one row over the whole of its
// pooled block (which may be larger than asked), blended onto itself at weight 1.
TEST_P(AccumulateTest, AnOffsetBelowAUnitIsCheckedAsTheKernelReadsIt)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        {
            // A block made for the image, not an idle one of the pool that an earlier test sized to the byte;
            // its rows of 14 pixels are whole units of 16 bytes in either format.
            DeviceAccess const access(mDevice);
            mDevice->mDeviceMemoryManager->Purge(std::numeric_limits<u64>::max());
        }
        DeviceImage image(mDevice, format, 14, 3, 0);
        image.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
        std::vector<Pixel> expected;
        for (Pixel const& pixel : image.Download())
            expected.push_back(Blend({pixel}, {1.0f}));
        void const* const sources[] = {image.Buffer()};
        float const weights[] = {1.0f};
        int result = 0;
        {
            DeviceAccess const access(mDevice);
            std::optional<BlockRange> const block = FindPooledBlock(*mDevice, image.Buffer()).mBlock;
            ASSERT_TRUE(block);
            ASSERT_EQ(block->mBytes % 16, 0u);
            int const row = static_cast<int>(block->mBytes);
            result = Accumulate(mDevice, sources, weights, 1, image.Buffer(), row, 8, format,
                                row / BytesPerPixel(format), 1);
        }
        ASSERT_EQ(result, 0);
        Tolerance const tolerance = ToleranceOf(format);
        EXPECT_TRUE(PixelsNear(image.Download(), expected, tolerance.mAbsolute, tolerance.mRelative));
    }
}

TEST_P(AccumulateTest, EmptyCallsAndOtherFormatsLaunchNothing)
{
    Sources sources = MakeSources(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 12, 5, 3);
    std::vector<float> const weights(12, 0.5f);
    DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    void const* const* const buffers = sources.mBuffers.data();
    {
        DeviceAccess const access(mDevice);
        EXPECT_EQ(Accumulate(mDevice, nullptr, nullptr, 0, destination.Buffer(), destination.RowBytes(), 0,
                             kPixelFormat_GPU_BGRA_4444_32f, 5, 3),
                  0);
        EXPECT_EQ(Accumulate(mDevice, nullptr, nullptr, -2, destination.Buffer(), destination.RowBytes(), 0,
                             kPixelFormat_GPU_BGRA_4444_32f, 5, 3),
                  0);
        EXPECT_EQ(Accumulate(mDevice, buffers, weights.data(), 12, nullptr, 0, 0, kPixelFormat_GPU_UV_32f, 0, 3), 0);
        for (int count : {3, 12}) {
            for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_UV_32f, kPixelFormat_RGB_444_12u_HLG})
                EXPECT_EQ(Accumulate(mDevice, buffers, weights.data(), count, destination.Buffer(),
                                     destination.RowBytes(), 0, format, 5, 3),
                          kResult_Failure);
        }
        // Arrays or a source that are not there, and an offset before the images.
        std::vector<void const*> oneMissing(buffers, buffers + 3);
        oneMissing[1] = nullptr;
        for (auto const& [list, weightList, offset] :
             {std::tuple{static_cast<void const* const*>(nullptr), weights.data(), 0},
              {buffers, nullptr, 0},
              {oneMissing.data(), weights.data(), 0},
              {buffers, weights.data(), -16}})
            EXPECT_EQ(Accumulate(mDevice, list, weightList, 3, destination.Buffer(), destination.RowBytes(), offset,
                                 kPixelFormat_GPU_BGRA_4444_32f, 5, 3),
                      kResult_Failure)
                << offset;
        // The partial blends of a long list have the destination's layout, which must lie after the pointer.
        EXPECT_EQ(Accumulate(mDevice, buffers, weights.data(), 12, destination.Buffer(), -destination.RowBytes(), 0,
                             kPixelFormat_GPU_BGRA_4444_32f, 5, 3),
                  kResult_Failure);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(destination.IsMarker(x, y));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, AccumulateTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
