#pragma once
// What the transform's geometry shares between its files.

#include <Korrin/Transform.h>

namespace KR {

// Equal within 1e-12 relative, with a floor of about 1e-12 near zero.
bool IsNearlyEqual(double inA, double inB);

// While the union is empty it takes the next rectangle, even an empty one; later an empty one is ignored.
void Unite(Rect& ioUnion, Rect inRect);

} // namespace KR
