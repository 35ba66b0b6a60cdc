/*
 * Tests whether two float pixels differ too much once each colour is multiplied by its alpha, with
 * the larger of an absolute and a relative limit applied to each component in turn.
 */
#include "checks/harness/PremultipliedError.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace KR::Test {
namespace {

std::array<double, 4> Premultiplied(void const* inPixel)
{
    auto const pixel = static_cast<float const*>(inPixel);
    // Held as double, so the float products are exact.
    double const alpha = pixel[3];
    return {pixel[0] * alpha, pixel[1] * alpha, pixel[2] * alpha, alpha};
}

} // namespace

bool PremultipliedErrorExceeds(PairIterator2D::PairPtr const& inPair, float inTolerance, float inFloor)
{
    std::array<double, 4> const first = Premultiplied(inPair.first);
    std::array<double, 4> const second = Premultiplied(inPair.second);
    for (size_t c = 0; c < 4; ++c) {
        // Two equal infinities also count as differing: their difference is NaN.
        double const error = std::fabs(first[c] - second[c]);
        double const allowed =
            std::max<double>(inFloor, inTolerance * std::max(std::fabs(first[c]), std::fabs(second[c])));
        // Written so that a NaN fails: the comparison is false for it.
        if (!(error <= allowed))
            return true;
    }
    return false;
}

} // namespace KR::Test
