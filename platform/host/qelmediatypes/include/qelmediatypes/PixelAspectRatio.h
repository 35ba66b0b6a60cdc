#pragma once
// The width of a pixel over its height, as a fraction; square pixels unless set.

#include <cstdint>

namespace qelmediatypes {

struct PixelAspectRatio {
    std::int32_t mNumerator = 1;
    std::int32_t mDenominator = 1;

    friend constexpr bool operator==(PixelAspectRatio const&, PixelAspectRatio const&) = default;
};

} // namespace qelmediatypes
