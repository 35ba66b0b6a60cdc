/*
 * Turns a frame's metadata, the exposure and the primaries code into the debayer's parameter blob.
 * ConvertFrameMetadata copies two words through, builds a colour matrix from the camera matrix and
 * the gamut that GamutFor selects, and ends with the gain. The gamut matrices are derived from
 * chromaticities once, on first use, and shared from then on. The arithmetic stays in double until
 * each matrix element is stored as a float.
 */
#include "raw/prores/FrameMetadata.h"

#include <cmath>
#include <cstring>

namespace ProResRawUtils {
namespace {

using KR::u32;

struct Chromaticity {
    double mX;
    double mY;
};

struct Primaries {
    Chromaticity mRed, mGreen, mBlue;
};

// The white point for each gamut in the table, so all of them map RGB (1, 1, 1) to the same XYZ.
constexpr Chromaticity kD65{0.3127, 0.3290};

constexpr Primaries kBT709{{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
constexpr Primaries kBT2020{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}};
// Some camera primaries lie outside the real colours, with y above 1 or below 0. Derive only needs
// y to be non-zero: blue (0.08, -0.10) gives the column (-0.8, 1, -10.2).
constexpr Primaries kCinemaGamut{{0.74, 0.27}, {0.17, 1.14}, {0.08, -0.10}};
constexpr Primaries kDGamut{{0.71, 0.31}, {0.21, 0.88}, {0.09, -0.08}};
constexpr Primaries kVGamut{{0.730, 0.280}, {0.165, 0.840}, {0.100, -0.030}};
constexpr Primaries kSGamut3{{0.730, 0.280}, {0.140, 0.855}, {0.100, -0.050}};
constexpr Primaries kSGamut3Cine{{0.766, 0.275}, {0.225, 0.800}, {0.089, -0.087}};

// Codes 0 to 8; every other code is BT.709.
constexpr Primaries const* kPrimariesByCode[] = {&kBT709,  &kBT709,  &kBT2020,  &kCinemaGamut, &kDGamut,
                                                 &kBT2020, &kVGamut, &kSGamut3, &kSGamut3Cine};

Matrix3 Multiply(Matrix3 const& inA, Matrix3 const& inB)
{
    // Must start at zero, because the loop adds into it.
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                out[r * 3 + c] += inA[r * 3 + k] * inB[k * 3 + c];
    return out;
}

Matrix3 Inverse(Matrix3 const& inM)
{
    auto const at = [&inM](int r, int c) { return inM[static_cast<std::size_t>(r * 3 + c)]; };
    // Written with row and column swapped, so this is already the transposed cofactor matrix. The
    // indices modulo 3 bring the alternating signs with them.
    Matrix3 cofactors{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            cofactors[c * 3 + r] = at((r + 1) % 3, (c + 1) % 3) * at((r + 2) % 3, (c + 2) % 3) -
                                   at((r + 1) % 3, (c + 2) % 3) * at((r + 2) % 3, (c + 1) % 3);
    // Expansion along the first row, whose cofactors sit in the first column after the swap, at 0,
    // 3 and 6. It must not be zero, so the three primaries may not lie on one line.
    double const determinant = at(0, 0) * cofactors[0] + at(0, 1) * cofactors[3] + at(0, 2) * cofactors[6];
    for (double& v : cofactors)
        v /= determinant;
    return cofactors;
}

// Columns are the primaries' XYZ (Y = 1), scaled so that white (1, 1, 1) maps to the white point.
GamutMatrices Derive(Primaries const& inPrimaries)
{
    Chromaticity const columns[] = {inPrimaries.mRed, inPrimaries.mGreen, inPrimaries.mBlue};
    Matrix3 unscaled{};
    for (int c = 0; c < 3; ++c) {
        unscaled[c] = columns[c].mX / columns[c].mY;
        unscaled[3 + c] = 1.0;
        unscaled[6 + c] = (1.0 - columns[c].mX - columns[c].mY) / columns[c].mY;
    }
    Matrix3 const inverse = Inverse(unscaled);
    double const white[] = {kD65.mX / kD65.mY, 1.0, (1.0 - kD65.mX - kD65.mY) / kD65.mY};
    Matrix3 toXYZ = unscaled;
    for (int c = 0; c < 3; ++c) {
        // How much of this primary white needs. As each unscaled column has Y = 1, the three
        // scales add up to 1, the Y of white.
        double const scale = inverse[c * 3] * white[0] + inverse[c * 3 + 1] * white[1] + inverse[c * 3 + 2] * white[2];
        for (int r = 0; r < 3; ++r)
            toXYZ[r * 3 + c] *= scale;
    }
    return {toXYZ, Inverse(toXYZ)};
}

template <typename T>
T WordAt(std::array<KR::u8, kFrameMetadataBytes> const& inMetadata, std::size_t inWord)
{
    T value;
    // Copied byte by byte because the array promises no alignment for T. The word index must stay
    // below 15.
    std::memcpy(&value, inMetadata.data() + 4 * inWord, sizeof(T));
    return value;
}

} // namespace

GamutMatrices const& GamutFor(u32 inPrimaries)
{
    // Built on the first call, once even if threads race for it; the returned references stay
    // valid afterwards.
    static std::array<GamutMatrices, std::size(kPrimariesByCode)> const sGamuts = [] {
        std::array<GamutMatrices, std::size(kPrimariesByCode)> gamuts;
        for (std::size_t code = 0; code < gamuts.size(); ++code)
            gamuts[code] = Derive(*kPrimariesByCode[code]);
        return gamuts;
    }();
    return sGamuts[inPrimaries < sGamuts.size() ? inPrimaries : 0];
}

// M = N · S · N⁻¹ · C: the camera matrix, then red and blue exchanged in the gamut's RGB.
void ConvertFrameMetadata(std::array<KR::u8, kFrameMetadataBytes> const& inMetadata,
                          FrameParameters const& inParameters,
                          std::array<KR::u8, kDebayerParameterBytes>& outParameters)
{
    // Bytes 8 to 15 of the metadata open the blob unchanged.
    std::memcpy(outParameters.data(), inMetadata.data() + 8, 8);
    GamutMatrices const& gamut = GamutFor(inParameters.mPrimaries);
    Matrix3 camera;
    for (std::size_t i = 0; i < camera.size(); ++i)
        camera[i] = WordAt<float>(inMetadata, 4 + i);
    constexpr Matrix3 kExchange{0, 0, 1, 0, 1, 0, 1, 0, 0};
    // Applied to a colour from right to left: camera to XYZ, XYZ to gamut RGB, red and blue
    // swapped, then back to XYZ.
    Matrix3 const m = Multiply(gamut.mToXYZ, Multiply(Multiply(kExchange, gamut.mFromXYZ), camera));
    for (std::size_t i = 0; i < m.size(); ++i) {
        float const element = static_cast<float>(m[i]);
        // Nine floats at bytes 8 to 43, row by row, directly before the gain at 44.
        std::memcpy(outParameters.data() + 8 + 4 * i, &element, 4);
    }
    // Exposure counts in stops: +1 doubles metadata word 13, -1 halves it and 0 keeps it.
    float const gain = std::pow(2.0f, inParameters.mExposure) * WordAt<float>(inMetadata, 13);
    std::memcpy(outParameters.data() + 44, &gain, 4);
}

} // namespace ProResRawUtils
