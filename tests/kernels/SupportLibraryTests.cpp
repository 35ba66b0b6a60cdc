// The pixel, half-float, buffer and random helpers of the kernel support library, compiled for the
// processor as the CPU build of a module is, against references of their own: Imath for halves, plain
// double arithmetic for pixels, and the formulas themselves for the hash and the generator.
#include <Korrin/KernelSupport/KernelMemory.h>
#include <Korrin/KernelSupport/PixelUtils.h>
#include <Korrin/KernelSupport/Rand.h>

#include <Imath/half.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>

namespace {

// Takes the argument as a bit pattern, not a number: 0x3C00 gives 1.0. Constructing the half from
// the integer would convert its value instead, so setBits is needed.
float HalfBitsToFloat(std::uint16_t inBits)
{
    Imath::half value;
    value.setBits(inBits);
    return static_cast<float>(value);
}

// Comparing patterns rather than values tells -0.0f from 0.0f, which == on floats treats as equal.
std::uint32_t BitsOf(float inValue)
{
    std::uint32_t bits;
    std::memcpy(&bits, &inValue, sizeof bits);
    return bits;
}

float FloatOfBits(std::uint32_t inBits)
{
    float value;
    std::memcpy(&value, &inBits, sizeof value);
    return value;
}

// The half of the largest magnitude not above |v|, with v's sign: the largest finite half beyond the
// range, infinity and NaN kept.
unsigned HalfTowardZero(float inValue)
{
    // signbit also sees the sign of -0.0f and of a NaN, which a comparison with zero would miss.
    unsigned const sign = std::signbit(inValue) ? 0x8000u : 0u;
    // NaN has to leave before the search: every <= against it is false, so the search would end at
    // 0 and return a zero.
    if (std::isnan(inValue))
        return 0x7E00 | sign;
    // The search stops at the largest finite half, so an infinity that reached it would come back
    // as 65504.
    if (std::isinf(inValue))
        return 0x7C00 | sign;
    float const magnitude = std::fabs(inValue);
    std::uint16_t low = 0;
    // 0x7BFF is 65504, the largest finite half. With it as the upper bound, a larger finite
    // magnitude such as 70000 ends there instead of at infinity.
    std::uint16_t high = 0x7BFF;
    // Non-negative finite halves rise in value with their bit patterns, so the patterns can be
    // searched directly. The value of low never exceeds the magnitude: it starts at zero and moves
    // only to a middle that passed the test.
    while (low < high) { // the last finite half whose value is at most the magnitude
        // The middle is rounded up so that each pass shrinks the range. With low 4 and high 5,
        // rounding down would give 4 again and the loop would not end. The sum is computed as int,
        // so it cannot wrap at sixteen bits.
        std::uint16_t const middle = static_cast<std::uint16_t>((low + high + 1) / 2);
        if (HalfBitsToFloat(middle) <= magnitude)
            low = middle;
        else
            high = static_cast<std::uint16_t>(middle - 1);
    }
    // A magnitude below the smallest subnormal half leaves low at 0, so -1e-9f gives 0x8000,
    // negative zero.
    return low | sign;
}

// Imath rounds to the nearest half, so as a reference for narrowing toward zero this suits only
// values a half holds exactly, such as 0.125 and 0.599609375.
unsigned HalfBits(float inValue) { return Imath::half(inValue).bits(); }

TEST(KernelHalf, WideningMatchesImathForEveryHalf)
{
    // The counter is wider than a half because a sixteen-bit one would wrap from 0xFFFF to 0 and
    // the loop would never end.
    for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        float const expected = HalfBitsToFloat(static_cast<std::uint16_t>(bits));
        float const actual = KrHalfToFloat(bits);
        if (std::isnan(expected))
            ASSERT_TRUE(std::isnan(actual)) << std::hex << bits;
        else
            ASSERT_EQ(BitsOf(actual), BitsOf(expected)) << std::hex << bits;
    }
}

// Around every finite half: the half itself, the floats just above and below it, and the midpoint to
// the next, on both signs; then the ends of the range.
TEST(KernelHalf, NarrowingRoundsTowardZero)
{
    // Stopping before 0x7BFF keeps bits + 1 a finite half, so the neighbours and the midpoint
    // below are finite too.
    for (std::uint16_t bits = 0; bits < 0x7BFF; ++bits) {
        float const value = HalfBitsToFloat(bits);
        float const next = HalfBitsToFloat(static_cast<std::uint16_t>(bits + 1));
        // All four values must narrow to the pattern of value. The float just below next is the
        // telling one, since rounding to nearest would carry it up to next.
        for (float const v : {value, std::nextafter(value, next), std::nextafter(next, value), (value + next) / 2})
            for (float const s : {v, -v})
                ASSERT_EQ(KrFloatToHalfTowardZero(s), HalfTowardZero(s)) << s;
    }
    float const infinity = std::numeric_limits<float>::infinity();
    // 65520 is the midpoint at which rounding to nearest would turn to infinity; toward zero it
    // still gives 65504. 5.9604645e-8 is the smallest subnormal half, 2^-24, and 5.96e-8 lies just
    // under it and must become zero.
    for (float const v :
         {65504.0f, 65519.0f, 65520.0f, 1e9f, std::numeric_limits<float>::max(), infinity, -infinity, 1e-9f, -1e-9f,
          5.9604645e-8f, 5.96e-8f, 0.0f, -0.0f, std::numeric_limits<float>::denorm_min()})
        EXPECT_EQ(KrFloatToHalfTowardZero(v), HalfTowardZero(v)) << v;
    EXPECT_EQ(KrFloatToHalfTowardZero(0.6f), HalfBits(0.599609375f)) << "not the nearer 0.60009765625";
    // Only NaN-ness is checked, not a particular pattern, because many half patterns are NaN.
    unsigned const nan = KrFloatToHalfTowardZero(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(HalfBitsToFloat(static_cast<std::uint16_t>(nan))));
}

// Half storage in a float4 buffer: four halves a pixel, narrowed toward zero, read back exactly.
TEST(KernelMemory, HalfPixelsTakeEightBytesAndNarrowTowardZero)
{
    alignas(16) std::array<std::uint16_t, 12> halves{};
    // The fill marks storage that no write has touched, so the checks on halves 3, 8 and 10 show a
    // write that strays past its element.
    halves.fill(0xABCD);
    auto* const buffer = reinterpret_cast<float4*>(halves.data());
    // The index counts pixels of four halves, so pixel 1 covers halves 4 to 7. Were it scaled by
    // the sixteen bytes of four floats, the write would begin at halves[8].
    WriteFloat4(make_float4(0.6f, -1.0f / 3.0f, 70000.0f, 0.125f), buffer, 1, true);
    EXPECT_EQ(halves[3], 0xABCD);
    EXPECT_EQ(halves[8], 0xABCD);
    std::array<unsigned, 4> const expected = {HalfTowardZero(0.6f), HalfTowardZero(-1.0f / 3.0f), 0x7BFFu,
                                              HalfBits(0.125f)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unsigned{halves[4 + i]}, expected[i]) << i;
    float4 const read = ReadFloat4(buffer, 1, true);
    EXPECT_EQ(read.x, 0.599609375f);
    EXPECT_EQ(read.z, 65504.0f);
    EXPECT_EQ(read.w, 0.125f);
    float const single = 0.3f;
    // For a single value the index counts halves, so 9 is halves[9], inside the third pixel's
    // storage.
    WriteFloat(single, reinterpret_cast<float*>(halves.data()), 9, true);
    EXPECT_EQ(unsigned{halves[9]}, HalfTowardZero(single));
    EXPECT_EQ(halves[10], 0xABCD);
}

// Element i of the type: neighbours untouched, values cut to the element's bits.
TEST(KernelMemory, IntegerElementsAreWrittenAtTheirIndexAndCutToTheirWidth)
{
    alignas(16) std::array<std::uint8_t, 32> bytes{};
    bytes.fill(0x5A);
    int* const buffer = reinterpret_cast<int*>(bytes.data());
    // Each index is scaled by its own element size, whatever the pointer's type: byte 3 here, then
    // bytes 4 and 5 for pair 2, bytes 10 and 11 for short 5, and bytes 16 to 23 for the four
    // shorts at index 2.
    WriteUCharIndex(buffer, 3, 0x1FEu);
    WriteUChar2Index(buffer, 2, make_uint2(0x101u, 0x2FFu));
    WriteUShortIndex(buffer, 5, 0x12345u);
    WriteUShort4Index(buffer, 2, make_uint4(0x10001u, 2u, 0xFFFFu, 0x4u));
    std::array<std::uint8_t, 32> expected{};
    expected.fill(0x5A);
    expected[3] = 0xFE;
    expected[4] = 0x01;
    expected[5] = 0xFF;
    expected[10] = 0x45; // little-endian 0x2345
    expected[11] = 0x23;
    std::uint8_t const quad[8] = {0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0x04, 0x00};
    std::memcpy(expected.data() + 16, quad, sizeof quad);
    // Comparing the whole array also requires the bytes between and after the four elements to
    // keep the fill.
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ReadUCharIndex(buffer, 3), 0xFEu);
    uint2 const pair = ReadUChar2Index(buffer, 2);
    EXPECT_EQ(pair.x, 0x01u);
    EXPECT_EQ(pair.y, 0xFFu);
    EXPECT_EQ(ReadUShortIndex(buffer, 5), 0x2345u);
    uint4 const shorts = ReadUShort4Index(buffer, 2);
    EXPECT_EQ(shorts.x, 1u);
    EXPECT_EQ(shorts.z, 0xFFFFu);
    // Four-byte elements put index 4 at byte 16, so this reads the first two shorts written above
    // as the bytes 01 00 02 00.
    uint4 const four = ReadUChar4Index(buffer, 4);
    EXPECT_EQ(four.x, 0x01u);
    EXPECT_EQ(four.w, 0x00u);
}

TEST(KernelPixels, WriteAlphaKeepsTheColour)
{
    std::array<float4, 3> pixels = {make_float4(1, 2, 3, 4), make_float4(0.25f, 0.5f, 0.75f, 1),
                                    make_float4(5, 6, 7, 8)};
    WriteAlpha(pixels.data(), 1, 0.375f, kDevicePixelFormat_BGRA_4444_32f);
    EXPECT_EQ(pixels[1].x, 0.25f);
    EXPECT_EQ(pixels[1].y, 0.5f);
    EXPECT_EQ(pixels[1].z, 0.75f);
    EXPECT_EQ(pixels[1].w, 0.375f);
    EXPECT_EQ(pixels[0].w, 4.0f);
    EXPECT_EQ(pixels[2].x, 5.0f);
    EXPECT_EQ(ReadAlpha(pixels.data(), 1, kDevicePixelFormat_BGRA_4444_32f), 0.375f);
    // With pitch 2, x 0 and y 1 the index is 1 * 2 + 0 = 2, the third pixel. Swapping x and y
    // would read pixel 1, whose z is 0.75.
    EXPECT_EQ(ReadPixel(pixels.data(), 2, kDevicePixelFormat_BGRA_4444_32f, 0, 1).z, 7.0f) << "index y * pitch + x";
}

using Channels = std::array<double, 4>; // b, g, r, a

Channels ChannelsOf(PixelRGB inPixel) { return {inPixel.b, inPixel.g, inPixel.r, inPixel.a}; }

::testing::AssertionResult Near(Channels const& inActual, Channels const& inExpected, double inRelative)
{
    // The negated <= makes a NaN fail, where a plain > would let it through. The tolerance is
    // relative for expected magnitudes above 1 and absolute below.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(inActual[i] - inExpected[i]) <= inRelative * std::max(1.0, std::fabs(inExpected[i]))))
            return ::testing::AssertionFailure() << "channel " << i << ": " << inActual[i] << " for " << inExpected[i];
    return ::testing::AssertionSuccess();
}

// Alpha is clamped to [0, 1]; at 0.000008 or less the pixel becomes transparent black.
TEST(KernelPixels, UnpremultiplyDividesByTheClampedAlpha)
{
    struct Case {
        Channels mPixel;
        Channels mExpected;
    };
    // The third and last rows bracket the threshold: an alpha of 0.000008 gives transparent black,
    // while 0.00001 still divides, 0.00002 / 0.00001 = 2.
    Case const cases[] = {
        {{0.2, 0.3, 0.4, 0.5}, {0.4, 0.6, 0.8, 0.5}},
        {{0.2, -0.3, 1.4, 1.5}, {0.2, -0.3, 1.4, 1.0}}, // alpha above 1 counts as 1
        {{0.2, 0.3, 0.4, 0.000008}, {0, 0, 0, 0}},
        {{0.2, 0.3, 0.4, 0.0}, {0, 0, 0, 0}},
        {{0.2, 0.3, 0.4, -0.5}, {0, 0, 0, 0}},
        {{0.00002, 0.00001, 0.0, 0.00001}, {2.0, 1.0, 0.0, 0.00001}},
    };
    for (Case const& c : cases) {
        PixelRGB const pixel = BGRA(static_cast<float>(c.mPixel[0]), static_cast<float>(c.mPixel[1]),
                                    static_cast<float>(c.mPixel[2]), static_cast<float>(c.mPixel[3]));
        EXPECT_TRUE(Near(ChannelsOf(UnpremultiplyPixel(pixel)), c.mExpected, 1e-6)) << "alpha " << c.mPixel[3];
    }
}

// Linear light is the sign-preserving 2.4 power; premultiplying clamps alpha first.
TEST(KernelPixels, LinearisingAndPremultiplyingFollowThePowerLaw)
{
    // std::pow of a negative base with a fractional exponent is NaN, so the magnitude is raised
    // and the sign put back.
    auto power = [](double inValue, double inExponent) {
        return std::copysign(std::pow(std::fabs(inValue), inExponent), inValue);
    };
    Channels const straight = {0.25, -0.5, 1.75, 1.5};
    PixelRGB const pixel = BGRA(0.25f, -0.5f, 1.75f, 1.5f);
    // The alpha of 1.5 counts as 1, so the colours are not scaled by 1.5.
    Channels const linear = {power(0.25, 2.4), power(-0.5, 2.4), power(1.75, 2.4), 1.0};
    EXPECT_TRUE(Near(ChannelsOf(PremultiplyLinearizePixel(pixel)), linear, 1.0 / 32768));
    PixelRGB const half = BGRA(0.25f, -0.5f, 1.75f, 0.5f);
    Channels const premultiplied = {power(0.25, 2.4) * 0.5, power(-0.5, 2.4) * 0.5, power(1.75, 2.4) * 0.5, 0.5};
    EXPECT_TRUE(Near(ChannelsOf(PremultiplyLinearizePixel(half)), premultiplied, 1.0 / 32768));
    Channels const back = {straight[0], straight[1], straight[2], 0.5};
    // The round trip applies two approximate powers, so it is allowed twice the error of a single
    // one.
    EXPECT_TRUE(Near(ChannelsOf(UnpremultiplyUnlinearizePixel(PremultiplyLinearizePixel(half))), back, 1.0 / 16384));
    // BGRA takes blue first, so red is 0.3 and gets the 0.299 weight.
    EXPECT_NEAR(NTSCLuminance(BGRA(0.1f, 0.2f, 0.3f, 0.0f)), 0.299 * 0.3 + 0.587 * 0.2 + 0.114 * 0.1, 1e-7);
}

// The tolerance is 0.000008 on every comparison.
TEST(KernelFloatingPoint, ComparisonsAllowTheTolerance)
{
    struct Case {
        float mA;
        float mB;
        bool mEqual;
        bool mLessOrEqual;
        bool mGreaterOrEqual;
    };
    // A difference of exactly the tolerance, as in 0.000008 against 0, is not equal, yet it
    // satisfies both ordered comparisons.
    Case const cases[] = {
        {1.0f, 1.000007f, true, true, true},   {1.0f, 1.00001f, false, true, false},
        {5.000007f, 5.0f, true, true, true},   {5.000009f, 5.0f, false, false, true},
        {-7.000007f, -7.0f, true, true, true}, {-7.0f, -7.000009f, false, false, true},
        {0.000008f, 0.0f, false, true, true},  {0.00001f, 0.0f, false, false, true},
        {-0.000007f, 0.0f, true, true, true},  {-0.00001f, 0.0f, false, true, false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(fIsEqual(c.mA, c.mB), c.mEqual) << c.mA << ", " << c.mB;
        EXPECT_EQ(fIsNotEqual(c.mA, c.mB), !c.mEqual) << c.mA << ", " << c.mB;
        EXPECT_EQ(fIsLessThanOrEqual(c.mA, c.mB), c.mLessOrEqual) << c.mA << ", " << c.mB;
        EXPECT_EQ(fIsGreaterThanOrEqual(c.mA, c.mB), c.mGreaterOrEqual) << c.mA << ", " << c.mB;
    }
    EXPECT_EQ(LERP(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_EQ(LERP(2.0f, 6.0f, 1.5f), 8.0f) << "beyond [0, 1] it extrapolates";
    EXPECT_EQ(LERP(-1.0f, 3.0f, 0.0f), -1.0f);
    EXPECT_EQ(saturate(-22.2f), 0.0f);
    EXPECT_EQ(saturate(1.0001f), 1.0f);
    EXPECT_EQ(saturate(0.999f), 0.999f);
}

// The lookup2 mix as a list of its nine steps: target -= first, -= second, ^= the third shifted.
std::uint32_t ReferenceMix(std::uint32_t inA, std::uint32_t inB, std::uint32_t inC)
{
    std::uint32_t v[3] = {inA, inB, inC};
    struct Step {
        int mTarget, mFirst, mSecond, mShifted;
        int mShift; // positive: left, negative: right
    };
    // The order matters, since each step works on the results of those before it.
    Step const steps[] = {{0, 1, 2, 2, -13}, {1, 2, 0, 0, 8},  {2, 0, 1, 1, -13}, {0, 1, 2, 2, -12}, {1, 2, 0, 0, 16},
                          {2, 0, 1, 1, -5},  {0, 1, 2, 2, -3}, {1, 2, 0, 0, 10},  {2, 0, 1, 1, -15}};
    for (Step const& s : steps) {
        v[s.mTarget] -= v[s.mFirst];
        v[s.mTarget] -= v[s.mSecond];
        std::uint32_t const shifted = v[s.mShifted];
        // Right shifts are stored as negative counts and negated here, because shifting by a
        // negative count is undefined. The operands are unsigned, so zeros come in from the left.
        v[s.mTarget] ^= s.mShift > 0 ? shifted << s.mShift : shifted >> -s.mShift;
    }
    return v[2];
}

// Two steps of seed * 1103515245 + 12345 modulo 2^32, eight bits of each above the low sixteen.
int ReferenceRand(std::uint32_t inSeed)
{
    // A 32-bit seed times the multiplier stays below 2^63, so the product is exact and the modulo
    // does the wrapping explicitly.
    std::uint64_t seed = (static_cast<std::uint64_t>(inSeed) * 1103515245u + 12345u) % (std::uint64_t{1} << 32);
    std::uint64_t value = (seed >> 16) & 0xFF;
    seed = (seed * 1103515245u + 12345u) % (std::uint64_t{1} << 32);
    // Shifting by 7 rather than 8 makes the two bytes overlap in one bit, joined by exclusive or,
    // so the result has fifteen bits and is at most 32767. For seed 0 the bytes are 0 and 220,
    // giving 220.
    value = (value << 7) ^ ((seed >> 16) & 0xFF);
    return static_cast<int>(value);
}

TEST(KernelRand, MatchesTheHashAndTheGeneratorAndSpansItsRange)
{
    std::uint32_t const seeds[] = {0u, 1u, 2u, 12345u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu};
    for (std::uint32_t const a : seeds)
        for (std::uint32_t const b : seeds)
            for (std::uint32_t const c : seeds)
                ASSERT_EQ(Mix3(a, b, c), ReferenceMix(a, b, c)) << a << ", " << b << ", " << c;
    std::set<int> values;
    // The extremes start at the opposite ends of the range so that the drawn values replace them.
    int lowest = kRandMax;
    int highest = 0;
    for (std::uint32_t y = 0; y < 256; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
            int const value = Rand2D(x, y);
            // The two-argument form must hash with a third value of 1, and so agree with the
            // seeded form given 1.
            ASSERT_EQ(value, ReferenceRand(ReferenceMix(x, y, 1u))) << x << ", " << y;
            ASSERT_EQ(value, Rand2DSeed(x, y, 1u));
            values.insert(value);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    EXPECT_GE(lowest, 0);
    EXPECT_LT(lowest, 16);
    EXPECT_LE(highest, kRandMax);
    EXPECT_GT(highest, kRandMax - 16);
    // The 65536 draws may repeat; this bound fails a generator that reaches both ends but clusters
    // on few values.
    EXPECT_GT(values.size(), 20000u) << "spread over the range";
    for (std::uint32_t const seed : seeds)
        EXPECT_EQ(Rand(seed), ReferenceRand(seed)) << seed;
}

} // namespace
