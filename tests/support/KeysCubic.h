#pragma once
// The Keys cubic of parameter a, the weight of a bicubic tap at distance inT, in double precision: the
// reference of the bicubic samplers (a = -0.6 smooth, -0.75 sharp).

#include <cmath>

namespace KR::Testing {

inline double Keys(double inT, double inA)
{
    double const t = std::fabs(inT);
    if (t < 1)
        return (inA + 2) * t * t * t - (inA + 3) * t * t + 1;
    if (t < 2)
        return inA * t * t * t - 5 * inA * t * t + 8 * inA * t - 4 * inA;
    return 0;
}

} // namespace KR::Testing
