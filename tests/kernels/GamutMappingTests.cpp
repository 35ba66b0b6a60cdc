// The Rec. 2020 gamut mapping of the bi-planar encoders, compiled for the processor as the CPU build of a
// module is: over a grid of Rec. 709 colours within and far beyond [0, 1], against the mapping in double
// precision, and never a component outside [0, 1].
#include <Korrin/KernelSupport/PixelFormatConvert_BiPlanarOut.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

using RGB = std::array<double, 3>;

double SignedPow(double inValue, double inExponent)
{
    return inValue < 0 ? -std::pow(-inValue, inExponent) : std::pow(inValue, inExponent);
}

// BT.2087's Rec. 709 to Rec. 2020 primaries and BT.2020's luminance weights.
RGB To2020(RGB const& inLinear709)
{
    constexpr double m[3][3] = {{0.627401710, 0.329291970, 0.0433061272},
                                {0.0690954849, 0.919544339, 0.0113602262},
                                {0.0163937043, 0.0880281329, 0.895578384}};
    RGB out{};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * inLinear709[0] + m[i][1] * inLinear709[1] + m[i][2] * inLinear709[2];
    return out;
}

double Luminance(RGB const& inRGB) { return 0.2627 * inRGB[0] + 0.678 * inRGB[1] + 0.0593 * inRGB[2]; }

// Toward the luminance until no component is negative (black without positive luminance), highlights
// down until the largest is 1; greys held to [0, 1]. R'G'B' by the 2.4 power law.
RGB Mapped(RGB const& inRGB)
{
    if (inRGB[0] == inRGB[1] && inRGB[1] == inRGB[2]) {
        double const v = std::clamp(inRGB[0], 0.0, 1.0);
        return {v, v, v};
    }
    RGB c = To2020({SignedPow(inRGB[0], 2.4), SignedPow(inRGB[1], 2.4), SignedPow(inRGB[2], 2.4)});
    auto const about = [&](double inY, double inScale) {
        for (double& v : c)
            v = inY + (v - inY) * inScale;
    };
    if (std::min({c[0], c[1], c[2]}) < 0) {
        double const y = Luminance(c);
        if (y <= 0)
            return {0, 0, 0};
        double s = 1;
        for (double const v : c)
            if (v < 0)
                s = std::min(s, y / (y - v));
        about(y, s);
    }
    double const mx = std::max({c[0], c[1], c[2]});
    if (mx > 1) {
        double const mn = std::min({c[0], c[1], c[2]});
        RGB corner{};
        for (size_t i = 0; i < 3; ++i)
            corner[i] = (c[i] - mn) / (mx - mn);
        double const y = std::clamp(Luminance(corner), 0.15, 0.9);
        about(y, (1 - y) / (mx - y));
    }
    for (double& v : c)
        v = SignedPow(v, 1 / 2.4);
    return c;
}

TEST(Rec2020GamutMapping, EveryColourLandsInsideTheGamut)
{
    int compared = 0;
    auto const check = [&](RGB const& inRGB) {
        float4 const bgra =
            make_float4(static_cast<float>(inRGB[2]), static_cast<float>(inRGB[1]), static_cast<float>(inRGB[0]), 0.5f);
        float4 const out = ConvertPixelsFromRec709_2020(bgra);
        RGB const expected = Mapped({bgra.z, bgra.y, bgra.x});
        std::array<float, 3> const actual = {out.z, out.y, out.x};
        std::string const where =
            "for " + std::to_string(inRGB[0]) + ", " + std::to_string(inRGB[1]) + ", " + std::to_string(inRGB[2]);
        for (size_t c = 0; c < 3; ++c) {
            ASSERT_GE(actual[c], 0.0f) << where;
            ASSERT_LE(actual[c], 1.0f) << where;
            // The power law is steep near 0, where float rounding of a component that maps to 0 shows.
            ASSERT_NEAR(actual[c], expected[c], expected[c] < 0.01 ? 2e-3 : 1e-4) << where << ", channel " << c;
        }
        ASSERT_EQ(out.w, 1.0f);
        ++compared;
    };
    for (double r = -1.5; r <= 1.5; r += 0.125)
        for (double g = -1.5; g <= 1.5; g += 0.125)
            for (double b = -1.5; b <= 1.5; b += 0.125)
                check({r, g, b});
    for (RGB const& rgb : {RGB{-1, 0.1, 0.1}, RGB{-0.2001, -0.2, -0.2}, RGB{1, 0, 0}, RGB{0, 0, 1},
                           RGB{-0.01, -0.01, 0.0}, RGB{1e-4, -1e-4, 0}, RGB{4, -3, 2}})
        check(rgb);
    EXPECT_EQ(compared, 25 * 25 * 25 + 7);
}

} // namespace
