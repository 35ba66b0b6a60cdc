/*
 * Supplies the element comparisons and naming helpers of the kernel launch checks. Each comparison
 * takes a pair of addresses, read back and expected, and returns true for a bad element.
 */
#include "checks/device/CommonKernelLaunch.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace KR::Test {
namespace {

template <class T>
bool Differs(PairIterator2D::PairPtr const& inPair)
{
    T first;
    T second;
    // Copying the bytes works at any alignment.
    std::memcpy(&first, inPair.first, sizeof(T));
    std::memcpy(&second, inPair.second, sizeof(T));
    return first != second;
}

} // namespace

bool UCharMismatch(PairIterator2D::PairPtr const& inPair) { return Differs<u8>(inPair); }

bool UShortMismatch(PairIterator2D::PairPtr const& inPair) { return Differs<u16>(inPair); }

bool UInt64Mismatch(PairIterator2D::PairPtr const& inPair) { return Differs<u64>(inPair); }

bool FloatRelativeErrorExceeds(PairIterator2D::PairPtr const& inPair, float inTolerance)
{
    float const a = *static_cast<float const*>(inPair.first);
    float const b = *static_cast<float const*>(inPair.second);
    // Settles two zeros, which would otherwise divide 0 by 0, and equal infinities.
    if (a == b)
        return false;
    float const error = std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b));
    // Negated so that a NaN error counts as exceeding. For 100 and 101 the error is 1/101, about
    // 0.0099, which a tolerance of 0.01 accepts.
    return !(error <= inTolerance);
}

bool AlphaDiffers(PairIterator2D::PairPtr const& inPair)
{
    float const a = static_cast<float const*>(inPair.first)[3];
    float const b = static_cast<float const*>(inPair.second)[3];
    // Absolute, unlike the relative test above.
    return a != b && !(std::fabs(a - b) <= kFloat4Tolerance);
}

::testing::Message& ReportErrorPosition(::testing::Message& ioMessage, bool inFound, u32 inX, u32 inY)
{
    if (inFound)
        ioMessage << ErrorPosition{inX, inY};
    return ioMessage;
}

std::string KernelLaunchName(::testing::TestParamInfo<KernelLaunchParam> const& inInfo)
{
    auto const& [framework, size, format] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << std::get<0>(size) << "_" << std::get<1>(size);
    return name.str();
}

} // namespace KR::Test
