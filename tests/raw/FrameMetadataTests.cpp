// The gamut matrices of the ProRes RAW parameters against the primaries they come from, and the
// parameter blob against its formula in double precision.

#include "raw/prores/FrameMetadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace ProResRawUtils {
namespace {

// Checks the matrices that GamutFor gives for a primaries code and the parameter blob that
// ConvertFrameMetadata builds from a frame's metadata. The matrix tests derive chromaticities,
// white and the inverse from the matrices and compare them with kGamuts and with known figures.
// The blob tests lay out an input with Metadata, convert it and read the output back by byte
// offset. Their expected values use the matrices from GamutFor, so a fault there should be looked
// for in the matrix tests first.
struct GamutCase {
    KR::u32 mCode;
    double mPrimaries[3][2]; // red, green, blue (x, y)
};

// The primaries of each code as published, with the codes that fall back to BT.709.
constexpr GamutCase kGamuts[] = {
    {0, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}},        {1, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}},
    {2, {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}},  {3, {{0.74, 0.27}, {0.17, 1.14}, {0.08, -0.10}}},
    {4, {{0.71, 0.31}, {0.21, 0.88}, {0.09, -0.08}}},       {5, {{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}}},
    {6, {{0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}}}, {7, {{0.730, 0.280}, {0.140, 0.855}, {0.100, -0.050}}},
    {8, {{0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}}}, {9, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}},
    {0x102, {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}}, // the whole code is examined
};

TEST(GamutMatrices, MapEachPrimaryToItsChromaticityAndWhiteToD65)
{
    for (GamutCase const& gamut : kGamuts) {
        SCOPED_TRACE("code " + std::to_string(gamut.mCode));
        GamutMatrices const& m = GamutFor(gamut.mCode);
        for (int c = 0; c < 3; ++c) {
            // Column c holds the XYZ of primary c. Dividing by the sum removes the brightness and
            // leaves the chromaticity x and y.
            double const x = m.mToXYZ[c], y = m.mToXYZ[3 + c], z = m.mToXYZ[6 + c];
            EXPECT_NEAR(x / (x + y + z), gamut.mPrimaries[c][0], 1e-12);
            EXPECT_NEAR(y / (x + y + z), gamut.mPrimaries[c][1], 1e-12);
        }
        // D65 at x 0.3127 and y 0.3290, scaled to Y = 1, which gives about 0.9505, 1 and 1.0891.
        double const white[] = {0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290};
        for (int r = 0; r < 3; ++r) {
            // A row's sum is the result for RGB (1, 1, 1), so the three sums together must be the
            // white point.
            EXPECT_NEAR(m.mToXYZ[r * 3] + m.mToXYZ[r * 3 + 1] + m.mToXYZ[r * 3 + 2], white[r], 1e-12);
            for (int c = 0; c < 3; ++c) {
                double product = 0;
                for (int k = 0; k < 3; ++k)
                    product += m.mToXYZ[r * 3 + k] * m.mFromXYZ[k * 3 + c];
                // The product must be the identity, which shows that mFromXYZ is the inverse of
                // mToXYZ.
                EXPECT_NEAR(product, r == c ? 1.0 : 0.0, 1e-12);
            }
        }
    }
}

TEST(GamutMatrices, AgreeWithThePublishedBT709AndBT2020Matrices)
{
    constexpr Matrix3 kBT709{0.4123908, 0.3575843, 0.1804808, 0.2126390, 0.7151687,
                             0.0721923, 0.0193308, 0.1191948, 0.9505322};
    constexpr Matrix3 kBT2020{0.6369580, 0.1446169, 0.1688810, 0.2627002, 0.6779981,
                              0.0593017, 0.0000000, 0.0280727, 1.0609851};
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(GamutFor(1).mToXYZ[i], kBT709[i], 5e-7) << i;
        EXPECT_NEAR(GamutFor(2).mToXYZ[i], kBT2020[i], 5e-7) << i;
    }
}

// Builds an input blob: four words at offset 0, the camera matrix as nine floats by rows at 16,
// the gain at 52 and filler from 56. The matrix ends at 16 + 9 * 4 = 52, right where the gain
// begins.
std::array<KR::u8, kFrameMetadataBytes> Metadata(Matrix3 const& inCamera, float inGain)
{
    std::array<KR::u8, kFrameMetadataBytes> bytes{};
    // All four words differ, so the test can tell which of them reach the output.
    KR::u32 const words[] = {0xDEADBEEF, 0x01234567, 0x89ABCDEF, 0x00C0FFEE};
    std::memcpy(bytes.data(), words, sizeof(words));
    for (std::size_t i = 0; i < 9; ++i) {
        float const v = static_cast<float>(inCamera[i]);
        std::memcpy(bytes.data() + 16 + 4 * i, &v, 4);
    }
    std::memcpy(bytes.data() + 52, &inGain, 4);
    std::memset(bytes.data() + 56, 0x5A, 4);
    return bytes;
}

TEST(FrameMetadata, ParametersAreTheGamutWithRedAndBlueExchangedAfterTheCamera)
{
    constexpr Matrix3 kCamera{1.25, -0.15, -0.05, -0.1, 1.15, -0.08, 0.03, -0.22, 1.2};
    struct Case {
        KR::u32 mPrimaries;
        float mExposure;
        float mGain;
        double mExpectedGain;
    };
    // The expected gain is the gain times two to the power of the exposure: 1.5 * 2 = 3 for
    // exposure 1, and 0.8 / 2 = 0.4 for exposure -1. Code 12 is not in kGamuts, so its row relies
    // on whatever GamutFor returns for it.
    for (Case const& c : {Case{1, 0.0f, 1.5f, 1.5}, Case{7, 1.0f, 1.5f, 3.0}, Case{3, -1.0f, 0.8f, 0.4},
                          Case{12, 0.5f, 1.0f, std::sqrt(2.0)}}) {
        SCOPED_TRACE("primaries " + std::to_string(c.mPrimaries));
        std::array<KR::u8, kDebayerParameterBytes> out{};
        ConvertFrameMetadata(Metadata(kCamera, c.mGain), {c.mExposure, c.mPrimaries}, out);
        KR::u32 words[2];
        std::memcpy(words, out.data(), 8);
        // The output opens with the third and fourth words of the input; the first two are not
        // carried over to this place.
        EXPECT_EQ(words[0], 0x89ABCDEFu);
        EXPECT_EQ(words[1], 0x00C0FFEEu);
        // The exchange in RGB, written out: N (S (N⁻¹ C)), S exchanging rows 0 and 2.
        GamutMatrices const& g = GamutFor(c.mPrimaries);
        // The index 2 - r performs the exchange: row 0 is computed from row 2 of the inverse and
        // the other way round, while row 1 stays. The camera values pass through float because the
        // blob stores them that way.
        Matrix3 inner{};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                for (int k = 0; k < 3; ++k)
                    inner[r * 3 + col] += g.mFromXYZ[(2 - r) * 3 + k] * static_cast<float>(kCamera[k * 3 + col]);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                double expected = 0;
                for (int k = 0; k < 3; ++k)
                    expected += g.mToXYZ[r * 3 + k] * inner[k * 3 + col];
                float stored;
                // The matrix starts after the two words, with 12 bytes to a row: row 1, column 2
                // lies at 8 + 12 + 8 = 28. It ends at 44, where the gain follows.
                std::memcpy(&stored, out.data() + 8 + 12 * r + 4 * col, 4);
                // The tolerance is absolute for values up to 1 and relative above that, in keeping
                // with the precision of a float.
                EXPECT_NEAR(stored, expected, 1e-6 * std::max(1.0, std::abs(expected))) << r << "," << col;
            }
        float gain;
        std::memcpy(&gain, out.data() + 44, 4);
        EXPECT_NEAR(gain, c.mExpectedGain, 1e-6);
    }
}

TEST(FrameMetadata, AnIdentityCameraStillExchangesRedAndBlueInTheGamut)
{
    std::array<KR::u8, kDebayerParameterBytes> out{};
    ConvertFrameMetadata(Metadata({1, 0, 0, 0, 1, 0, 0, 0, 1}, 1.0f), {0.0f, 1}, out);
    float m[9];
    std::memcpy(m, out.data() + 8, sizeof(m));
    // Without the exchange the gamut matrix and its inverse would cancel out, and this element
    // would be 1.
    EXPECT_GT(std::abs(m[0] - 1.0f), 0.1f) << "not the identity";
    // Red's XYZ (N's first column) becomes blue's (its third), and the other way round.
    GamutMatrices const& g = GamutFor(1);
    // Green is left out, since the exchange does not move it. For red, from is 0 and the expected
    // column is 2 - 0 = 2.
    for (int from : {0, 2})
        for (int r = 0; r < 3; ++r) {
            double mapped = 0;
            for (int k = 0; k < 3; ++k)
                mapped += m[r * 3 + k] * g.mToXYZ[k * 3 + from];
            EXPECT_NEAR(mapped, g.mToXYZ[r * 3 + 2 - from], 1e-6);
        }
}

} // namespace
} // namespace ProResRawUtils
