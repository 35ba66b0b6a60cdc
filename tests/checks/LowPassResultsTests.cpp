// The checked-in expected results of the low-pass check, which the library made from its own output,
// held to the filter's closed form in double precision.

#include "checks/harness/ImagesCSV.h"

#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace KR::Test {
namespace {

using Pixel = std::array<double, 4>;

struct Filtered {
    std::vector<Pixel> mValues;
    std::vector<Pixel> mMagnitudes; // the sums of |tap| x |input|, which bound the rounding of the sums
};

double Sinc(double inT)
{
    double const pi = std::acos(-1.0);
    return inT == 0.0 ? 1.0 : std::sin(pi * inT) / (pi * inT);
}

// Lanczos-2 taps L((i - r) s), i from 0 to 2 r, r = ceil(2 / s) and 63 at most, summing to 1.
std::vector<double> Taps(double inScale)
{
    int const radius = std::min(63, static_cast<int>(std::ceil(2.0 / inScale)));
    std::vector<double> taps;
    for (int i = -radius; i <= radius; ++i) {
        double const t = i * inScale;
        taps.push_back(std::fabs(t) < 2.0 ? Sinc(t) * Sinc(t / 2.0) : 0.0);
    }
    double sum = 0.0;
    for (double const tap : taps)
        sum += tap;
    for (double& tap : taps)
        tap /= sum;
    return taps;
}

// One axis, the border pixels repeated.
Filtered Convolve(Filtered const& inImage, int inWidth, int inHeight, bool inHorizontal, double inScale)
{
    std::vector<double> const taps = Taps(inScale);
    int const radius = static_cast<int>(taps.size() / 2);
    Filtered out{std::vector<Pixel>(inImage.mValues.size()), std::vector<Pixel>(inImage.mValues.size())};
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (int i = -radius; i <= radius; ++i) {
                int const sx = inHorizontal ? std::clamp(x + i, 0, inWidth - 1) : x;
                int const sy = inHorizontal ? y : std::clamp(y + i, 0, inHeight - 1);
                size_t const from = static_cast<size_t>(sy * inWidth + sx);
                size_t const to = static_cast<size_t>(y * inWidth + x);
                double const tap = taps[static_cast<size_t>(i + radius)];
                for (size_t c = 0; c < 4; ++c) {
                    out.mValues[to][c] += tap * inImage.mValues[from][c];
                    out.mMagnitudes[to][c] += std::fabs(tap) * inImage.mMagnitudes[from][c];
                }
            }
    return out;
}

// The counting source, pixel (x, y) all four components y w + x, in linear light premultiplied by the
// alpha clamped to [0, 1], filtered along the axes whose scale asks for it.
Filtered Reference(int inWidth, int inHeight, double inScaleX, double inScaleY)
{
    Filtered image;
    for (int k = 0; k < inWidth * inHeight; ++k) {
        double const alpha = std::clamp(static_cast<double>(k), 0.0, 1.0);
        double const colour = std::pow(static_cast<double>(k), 2.4) * alpha;
        image.mValues.push_back({colour, colour, colour, alpha});
    }
    image.mMagnitudes = image.mValues;
    bool const horizontalOnly = inScaleX < 1.0 && inScaleY >= 1.0;
    bool const verticalOnly = inScaleY < 1.0 && inScaleX >= 1.0;
    if (!verticalOnly)
        image = Convolve(image, inWidth, inHeight, true, inScaleX);
    if (!horizontalOnly)
        image = Convolve(image, inWidth, inHeight, false, inScaleY);
    return image;
}

std::string Key(int inWidth, int inHeight, float inScaleX, float inScaleY)
{
    char text[128];
    std::snprintf(text, sizeof text, "%d-%d-%f-%f", inWidth, inHeight, static_cast<double>(inScaleX),
                  static_cast<double>(inScaleY));
    return text;
}

TEST(LowPassResults, TheCheckedInFileHoldsTheFiltersClosedFormForEveryCase)
{
    ImageMap images;
    ASSERT_TRUE(LoadImagesCSV(images, GetExpectedResultsPath(u"TestLowPassScaleVectors")));
    constexpr int kSizes[][2] = {{4, 4}, {3, 5}, {9, 16}, {16, 9}, {32, 32}};
    constexpr float kScales[][2] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {1.0f, 1.5f}};
    // Single-precision sums of single-precision taps: a few units of 2^-24 of the sum of magnitudes.
    constexpr double kTolerance = 1.0 / 65536.0;
    EXPECT_EQ(images.size(), std::size(kSizes) * std::size(kScales));
    for (auto const& [width, height] : kSizes)
        for (auto const& [scaleX, scaleY] : kScales) {
            std::string const key = Key(width, height, scaleX, scaleY);
            SCOPED_TRACE(key);
            auto const found = images.find(key);
            ASSERT_NE(found, images.end());
            Image const& image = found->second;
            ASSERT_TRUE(MatchesCase(image, qelmediatypes::kPixelFormat_BGRA_4444_32f, width, height));
            Filtered const expected = Reference(width, height, scaleX, scaleY);
            size_t const rowBytes = static_cast<size_t>(
                qelmediatypes::UncompressedPixelFormatRowBytes(qelmediatypes::kPixelFormat_BGRA_4444_32f, width));
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    float stored[4];
                    std::memcpy(stored, static_cast<u8 const*>(image.mBuffer.get()) + y * rowBytes + 16 * x,
                                sizeof stored);
                    size_t const at = static_cast<size_t>(y * width + x);
                    for (size_t c = 0; c < 4; ++c) {
                        double const error = std::fabs(stored[c] - expected.mValues[at][c]);
                        // Written so that a NaN fails: the comparison is false for it.
                        if (!(error <= kTolerance * expected.mMagnitudes[at][c]) && wrong++ < 3)
                            ADD_FAILURE() << "at (" << x << ", " << y << ") component " << c << ": " << stored[c]
                                          << ", expected " << expected.mValues[at][c];
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
}

} // namespace
} // namespace KR::Test
