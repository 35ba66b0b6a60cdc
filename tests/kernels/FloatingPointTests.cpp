// The kernel support library, compiled for the processor as the CPU build of a module is, against
// double-precision references.
#include <Tamsel/KernelSupport/FloatingPoint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The sign-preserving power within 2^-15 relative over the ranges the kernels use it on; magnitudes
// below the normal range count as zero.
TEST(KernelPower, MatchesThePowerOfDoublesWithinTwoToTheMinusFifteen)
{
    for (float exponent : {2.4f, 1.0f / 2.4f, 0.45f, 2.6f, 1.0f / 0.45f, 0.1593017578125f, 78.84375f, 0.5f, 3.0f})
        for (double x = 1e-6; x < 60.0; x *= 1.0137) {
            double const expected = std::pow(static_cast<float>(x), static_cast<double>(exponent));
            if (expected > 1e37 || expected < 1e-37)
                continue;
            float const actual = Power(static_cast<float>(x), exponent);
            ASSERT_NEAR(actual / expected, 1.0, std::ldexp(1.0, -15)) << x << " ^ " << exponent;
            ASSERT_EQ(Power(-static_cast<float>(x), exponent), -actual);
        }
}

TEST(KernelPower, EdgesOfTheRange)
{
    float const infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Power(0.0f, 2.4f), 0.0f);
    EXPECT_EQ(Power(1e-40f, 2.4f), 0.0f); // subnormal
    EXPECT_EQ(Power(-1e-40f, 1.0f / 2.4f), 0.0f);
    EXPECT_EQ(Power(1.0f, 2.4f), 1.0f);
    EXPECT_EQ(Power(5.0f, 0.0f), 1.0f);
    EXPECT_EQ(Power(infinity, 2.4f), infinity);
    EXPECT_EQ(Power(infinity, -1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(Power(std::numeric_limits<float>::quiet_NaN(), 2.4f)));
    EXPECT_NEAR(Power(2.0f, 127.5f) / std::pow(2.0, 127.5), 1.0, 1e-5); // near the top of the float range
}

} // namespace
