#pragma once
// What the transform's geometry shares between its files.

#include <Korrin/Transform.h>

namespace KR {

Matrix Translation(double inX, double inY);

// inRect with inMargin more on every side.
Rect Grown(Rect inRect, int inMargin);

// Equal within 1e-12 relative, with a floor of about 1e-12 near zero.
bool IsNearlyEqual(double inA, double inB);

// While the union is empty it takes the next rectangle, even an empty one; later an empty one is ignored.
void Unite(Rect& ioUnion, Rect inRect);

} // namespace KR
