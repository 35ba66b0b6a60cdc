#pragma once
// What the transform's geometry shares between its files.

#include <Korrin/Transform.h>

namespace KR {

Matrix Translation(double inX, double inY);

// The rectangle between the edges, each held within kEdgeLimit of 0 so that every width, height, right
// and bottom edge of the geometry stays an int.
constexpr i64 kEdgeLimit = i64{1} << 30;
Rect FromEdges(i64 inLeft, i64 inTop, i64 inRight, i64 inBottom);

// inRect with inMargin more on every side.
Rect Grown(Rect inRect, int inMargin);

// Equal within 1e-12 relative, with a floor of about 1e-12 near zero.
bool IsNearlyEqual(double inA, double inB);

// While the union is empty it takes the next rectangle, even an empty one; later an empty one is ignored.
void Unite(Rect& ioUnion, Rect inRect);

} // namespace KR
