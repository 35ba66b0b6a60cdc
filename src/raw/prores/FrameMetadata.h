#pragma once
// The colour of a ProRes RAW frame as the debayer transform reads it: the frame's 60-byte metadata and
// the host's exposure and primaries become the 48-byte parameter blob.

#include <Korrin/Types.h>

#include <array>

namespace ProResRawUtils {

constexpr std::size_t kFrameMetadataBytes = 60; // fifteen little-endian 32-bit words
constexpr std::size_t kDebayerParameterBytes = 48;

using Matrix3 = std::array<double, 9>; // row-major

// What the host's frame record adds to the metadata.
struct FrameParameters {
    float mExposure;    // stops
    KR::u32 mPrimaries; // 2 to 8 select a wide gamut; anything else is BT.709
};

// RGB to CIE XYZ for the primaries of the code (D65 white, Y of white 1), and its inverse.
struct GamutMatrices {
    Matrix3 mToXYZ;
    Matrix3 mFromXYZ;
};
GamutMatrices const& GamutFor(KR::u32 inPrimaries);

// outParameters must be zeroed by the caller.
void ConvertFrameMetadata(std::array<KR::u8, kFrameMetadataBytes> const& inMetadata,
                          FrameParameters const& inParameters,
                          std::array<KR::u8, kDebayerParameterBytes>& outParameters);

} // namespace ProResRawUtils
