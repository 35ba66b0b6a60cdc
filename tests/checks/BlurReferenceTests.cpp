// What the Gaussian blur check compares with: the host renderer's blur, and the premultiplied comparison.

#include "checks/harness/PremultipliedError.h"

#include <Quivrel/Render.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace KR::Test {
namespace {

using Pixel = std::array<float, 4>;

constexpr std::int32_t kPixelBytes = 16;

TEST(PremultipliedErrorExceeds, ComparesCoveredColourAboveTheFloorAndFailsNaN)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Pixel mFirst;
        Pixel mSecond;
        bool mExceeds;
    };
    Case const cases[] = {
        {{0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f, 1.0f}, false},
        {{0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.61f, 1.0f}, true},         // red off by 1/60
        {{0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.98f}, true},         // alpha off by 1/50
        {{0.2f, 0.4f, 0.6f, 1e-6f}, {0.9f, 0.1f, 0.3f, 1e-6f}, false},       // straight colour where nothing is covered
        {{0.2f, 0.4f, 0.6f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, false},         // transparent either way
        {{0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f + 1e-4f, 0.5f}, false}, // within 1/2048
        {{0.2f, 0.4f, kNaN, 1.0f}, {0.2f, 0.4f, 0.6f, 1.0f}, true},
        {{0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f, kNaN}, true},
        {{0.2f, 0.4f, 0.6f, kNaN}, {0.2f, 0.4f, 0.6f, kNaN}, true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(PremultipliedErrorExceeds({c.mFirst.data(), c.mSecond.data()}, 1.0f / 2048.0f, 1.0f / 65536.0f),
                  c.mExceeds)
            << c.mFirst[0] << ", " << c.mFirst[1] << ", " << c.mFirst[2] << ", " << c.mFirst[3];
}

struct Row {
    std::vector<Pixel> mPixels;
    std::int32_t RowBytes() const { return static_cast<std::int32_t>(mPixels.size()) * kPixelBytes; }
};

// The renderer's blur of a one-row picture into a one-row picture of inDestinationWidth.
Row BlurRow(Row const& inSource, std::int32_t inDestinationWidth, double inSigma, bool inRepeatEdge, bool inLinearize)
{
    Row destination{std::vector<Pixel>(static_cast<size_t>(inDestinationWidth), Pixel{-7, -7, -7, -7})};
    EXPECT_EQ(QV_GaussianBlur(
                  inSource.mPixels.data(), inSource.RowBytes(), static_cast<std::int32_t>(inSource.mPixels.size()), 1,
                  QV_PixelFormat_BGRA_4444_32f, destination.mPixels.data(), destination.RowBytes(), inDestinationWidth,
                  1, QV_PixelFormat_BGRA_4444_32f, inSigma, 0.0, inRepeatEdge, inLinearize, QV_BlurDirection_Both, 4),
              QV_Result_Success);
    return destination;
}

TEST(QuivrelGaussianBlur, AnImpulseSpreadsAsTheGaussianOfItsDeviationCentredInTheDestination)
{
    // One opaque pixel in the middle of 21, centred in 121: it lands at column 60.
    for (double const sigma : {3.0, 7.0, 11.0}) {
        Row source{std::vector<Pixel>(21, Pixel{0, 0, 0, 0})};
        source.mPixels[10] = {0.25f, 0.5f, 0.875f, 1.0f};
        Row const blurred = BlurRow(source, 121, sigma, false, false);
        double const pi = std::acos(-1.0);
        for (int x = 0; x < 121; ++x) {
            Pixel const& pixel = blurred.mPixels[static_cast<size_t>(x)];
            double const gaussian =
                std::exp(-0.5 * (x - 60) * (x - 60) / (sigma * sigma)) / (sigma * std::sqrt(2 * pi));
            // The second-order recursion approximates the Gaussian within a few percent of its peak; its
            // small negative lobes come out as transparent black.
            EXPECT_NEAR(pixel[3], gaussian, 0.03 / sigma) << "sigma " << sigma << " at " << x;
            if (pixel[3] > 1e-3) {
                // Straight colour comes back where anything is covered.
                EXPECT_NEAR(pixel[0], 0.25, 1e-5) << x;
                EXPECT_NEAR(pixel[1], 0.5, 1e-5) << x;
                EXPECT_NEAR(pixel[2], 0.875, 1e-5) << x;
            }
        }
    }
}

TEST(QuivrelGaussianBlur, RepeatedEdgesHoldAFlatPictureNearlyFlatAndLinearLightMixesPowers)
{
    // Flat and opaque: with repeated edges the border keeps most of its colour, without it fades.
    Row const flat{std::vector<Pixel>(40, Pixel{0.5f, 0.5f, 0.5f, 1.0f})};
    EXPECT_GT(BlurRow(flat, 40, 5.0, true, false).mPixels[0][3], 0.6f);
    EXPECT_LT(BlurRow(flat, 40, 5.0, false, false).mPixels[0][3], 0.6f);
    EXPECT_NEAR(BlurRow(flat, 40, 5.0, true, false).mPixels[20][3], 1.0f, 1e-3);

    // Black and white halves: between the two middle columns half the light, 0.5^(1 / 2.4) in linear light
    // and 0.5 without.
    Row halves{std::vector<Pixel>(200, Pixel{0, 0, 0, 1})};
    for (size_t x = 100; x < 200; ++x)
        halves.mPixels[x] = {1, 1, 1, 1};
    for (bool const linearize : {true, false}) {
        Row const blurred = BlurRow(halves, 200, 4.0, true, linearize);
        double const middle = 0.5 * (blurred.mPixels[99][0] + blurred.mPixels[100][0]);
        EXPECT_NEAR(middle, linearize ? std::pow(0.5, 1 / 2.4) : 0.5, 0.01) << linearize;
    }
}

TEST(QuivrelGaussianBlur, FillsAndRectanglesAndRefusals)
{
    std::vector<Pixel> picture(6 * 4, Pixel{9, 9, 9, 9});
    // Rows of 5 pixels with a sixth of padding, which no fill touches.
    EXPECT_EQ(QV_FillWithTransparentWhite(picture.data(), 6 * kPixelBytes, 5, 4, QV_PixelFormat_BGRA_4444_32f),
              QV_Result_Success);
    void* inner = nullptr;
    EXPECT_EQ(QV_ClipBufferToRect(picture.data(), 6 * kPixelBytes, QV_PixelFormat_BGRA_4444_32f, 1, 2, &inner),
              QV_Result_Success);
    EXPECT_EQ(inner, &picture[2 * 6 + 1]);
    EXPECT_EQ(QV_FillWithTransparentBlack(inner, 6 * kPixelBytes, 2, 2, QV_PixelFormat_BGRA_4444_32f),
              QV_Result_Success);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            bool const black = x >= 1 && x < 3 && y >= 2;
            Pixel const expected = x == 5 ? Pixel{9, 9, 9, 9} : black ? Pixel{0, 0, 0, 0} : Pixel{1, 1, 1, 0};
            EXPECT_EQ(picture[static_cast<size_t>(y * 6 + x)], expected) << x << ", " << y;
        }
    EXPECT_EQ(QV_FillWithTransparentBlack(picture.data(), 4 * kPixelBytes, 5, 4, QV_PixelFormat_BGRA_4444_32f),
              QV_Result_BadParameter);
    EXPECT_EQ(QV_FillWithTransparentBlack(picture.data(), 6 * kPixelBytes, 5, 4, QV_PixelFormat_Unknown),
              QV_Result_UnsupportedFormat);
    EXPECT_EQ(QV_GaussianBlur(picture.data(), 6 * kPixelBytes, 5, 4, QV_PixelFormat_BGRA_4444_32f, picture.data(),
                              6 * kPixelBytes, 5, 4, QV_PixelFormat_BGRA_4444_32f, 3.0, 3.0, false, false,
                              QV_BlurDirection_Both, 4),
              QV_Result_BadParameter);
}

} // namespace
} // namespace KR::Test
