// The bicubic samplers of the sampling library in their buffer form, compiled for the processor as the
// CPU build of a module is, against the bicubic sum in double precision over the edge-replicated image.
// The buffer form's pixel reader takes the image size with the source, and does not need it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "support/KeysCubic.h"
#include <Korrin/KernelSupport/Sampling.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using KR::Testing::Keys;

constexpr int kWidth = 5;
constexpr int kHeight = 4;

// Opaque pixels of distinct channels, one pixel of padding after each row.
struct Image {
    static constexpr int kStride = kWidth + 1;

    Image()
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                mPixels[static_cast<size_t>(y * kStride + x)] =
                    make_float4(0.1f * static_cast<float>(x) + 0.05f, 0.2f * static_cast<float>(y) + 0.03f,
                                0.07f * static_cast<float>(x * y) + 0.11f, 1.0f);
    }

    std::array<double, 4> At(int inX, int inY) const
    {
        float4 const p =
            mPixels[static_cast<size_t>(std::clamp(inY, 0, kHeight - 1) * kStride + std::clamp(inX, 0, kWidth - 1))];
        return {p.x, p.y, p.z, p.w};
    }

    // The sixteen taps around (x, y), positions held to the image.
    std::array<double, 4> EdgeBicubic(double inX, double inY, double inA) const
    {
        int const ix = static_cast<int>(std::floor(inX));
        int const iy = static_cast<int>(std::floor(inY));
        std::array<double, 4> sum{};
        for (int j = iy - 1; j <= iy + 2; ++j)
            for (int i = ix - 1; i <= ix + 2; ++i) {
                double const weight = Keys(i - inX, inA) * Keys(j - inY, inA);
                for (size_t c = 0; c < 4; ++c)
                    sum[c] += weight * At(i, j)[c];
            }
        return sum;
    }

    std::vector<float4> mPixels = std::vector<float4>(static_cast<size_t>(kStride * kHeight));
};

void ExpectNear(PixelRGB const& inActual, std::array<double, 4> const& inExpected, std::string const& inWhere)
{
    std::array<float, 4> const actual = {inActual.b, inActual.g, inActual.r, inActual.a};
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[c], inExpected[c], 2e-6) << inWhere << ", channel " << c;
}

// Between pixels, at the border and far outside it: the edge variant, and the windowed sampler with its
// clamp to the edge, repeat the edge pixels wherever the position lies, for both sharpnesses.
TEST(SamplingBicubicEdge, RepeatsTheEdgePixelsAtEveryDistance)
{
    Image image;
    float4* const buffer = image.mPixels.data();
    std::vector<std::array<double, 2>> const positions = {
        {1.3, 1.6}, {0.25, 2.5}, {-0.7, 1.2},  {-2.6, 0.4}, {-3.0, 1.5},  {-3.4, -5.2}, {4.8, 3.9}, {6.2, 2.1},
        {7.0, 3.0}, {7.5, 8.25}, {2.5, -40.0}, {1e6, -1e6}, {-1e30, 2.0}, {3.0, 1e30},  {2.0, 2.0}, {0.999, 0.001}};
    for (double const a : {-0.6, -0.75})
        for (std::array<double, 2> const& p : positions) {
            float const x = static_cast<float>(p[0]);
            float const y = static_cast<float>(p[1]);
            std::string const where =
                "at " + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", a " + std::to_string(a);
            std::array<double, 4> const expected =
                image.EdgeBicubic(std::clamp(static_cast<double>(x), -3.0, kWidth + 2.0),
                                  std::clamp(static_cast<double>(y), -3.0, kHeight + 2.0), a);
            ExpectNear(SubpixelSampleBicubicEdge(x, y, Image::kStride, kWidth, kHeight, buffer,
                                                 kDevicePixelFormat_BGRA_4444_32f, static_cast<float>(a), false),
                       expected, where + ", edge variant");
            ExpectNear(SubpixelSampleBicubic(x, y, Image::kStride, kWidth, kHeight, buffer,
                                             kDevicePixelFormat_BGRA_4444_32f, static_cast<float>(a), false, true),
                       expected, where + ", clamped to the edge");
        }
}

// Far positions without the clamp, infinities and NaN never become integers: transparent, except that the
// edge variant gives an infinite position the edge's sample.
TEST(SamplingBicubicEdge, FarAndNonFinitePositions)
{
    Image image;
    float4* const buffer = image.mPixels.data();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const infinity = std::numeric_limits<float>::infinity();
    auto const transparent = [](PixelRGB const& inPixel) {
        return inPixel.b == 0.0f && inPixel.g == 0.0f && inPixel.r == 0.0f && inPixel.a == 0.0f;
    };
    for (std::array<float, 2> const p : {std::array{nan, 1.0f}, std::array{1.0f, nan}, std::array{nan, nan}}) {
        EXPECT_TRUE(transparent(SubpixelSampleBicubicEdge(p[0], p[1], Image::kStride, kWidth, kHeight, buffer,
                                                          kDevicePixelFormat_BGRA_4444_32f, -0.6f, false)));
        EXPECT_TRUE(transparent(SubpixelSampleBicubic(p[0], p[1], Image::kStride, kWidth, kHeight, buffer,
                                                      kDevicePixelFormat_BGRA_4444_32f, -0.6f, false, true)));
    }
    for (std::array<float, 2> const p :
         {std::array{-3.5f, 1.0f}, std::array{1.0f, 6.5f}, std::array{-infinity, 1.0f}, std::array{1e30f, 1e30f}})
        EXPECT_TRUE(transparent(SubpixelSampleBicubic(p[0], p[1], Image::kStride, kWidth, kHeight, buffer,
                                                      kDevicePixelFormat_BGRA_4444_32f, -0.6f, false, false)))
            << p[0] << ", " << p[1];
    ExpectNear(SubpixelSampleBicubicEdge(-infinity, infinity, Image::kStride, kWidth, kHeight, buffer,
                                         kDevicePixelFormat_BGRA_4444_32f, -0.6f, false),
               image.At(0, kHeight - 1), "at -infinity, infinity");
}

} // namespace
