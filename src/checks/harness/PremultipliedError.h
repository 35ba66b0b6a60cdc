#pragma once
// Comparing float BGRA pixels with straight alpha as the colour they cover: each colour component times
// its alpha. Where alpha is tiny a blur's straight colour is a quotient of tiny sums, and differences there
// cover nothing; the absolute floor lets them pass.

#include "checks/harness/CheckImage.h"

namespace KR::Test {

// Whether two float4 pixels (B, G, R, A) differ, premultiplied, in some component by more than both
// inFloor and inTolerance times the larger magnitude. A NaN never passes.
bool PremultipliedErrorExceeds(PairIterator2D::PairPtr const& inPair, float inTolerance, float inFloor);

} // namespace KR::Test
