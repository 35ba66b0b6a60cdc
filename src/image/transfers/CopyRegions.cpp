#include "image/transfers/CopyRegions.h"

#include <algorithm>

namespace KR {
namespace {

i64 FloorDivide(i64 inNumerator, i64 inDenominator)
{
    i64 const quotient = inNumerator / inDenominator;
    bool const inexact = quotient * inDenominator != inNumerator;
    return inexact && ((inNumerator < 0) != (inDenominator < 0)) ? quotient - 1 : quotient;
}

i64 CeilDivide(i64 inNumerator, i64 inDenominator) { return -FloorDivide(-inNumerator, inDenominator); }

// Whether the row of inRowBytes bytes from inStart shares a byte with one of the inCount rows of inRows: a
// row q does when its start lies within (inStart - inRowBytes, inStart + inRowBytes).
bool MeetsAnyRow(BufferRows const& inRows, i64 inCount, i64 inStart, i64 inRowBytes)
{
    i64 const low = inStart - inRowBytes + 1 - inRows.mStart;  // q * pitch >= low
    i64 const high = inStart + inRowBytes - 1 - inRows.mStart; // q * pitch <= high
    if (inRows.mPitch == 0)
        return low <= 0 && 0 <= high;
    i64 first = 0;
    i64 last = 0;
    if (inRows.mPitch > 0) {
        first = CeilDivide(low, inRows.mPitch);
        last = FloorDivide(high, inRows.mPitch);
    } else {
        first = CeilDivide(high, inRows.mPitch);
        last = FloorDivide(low, inRows.mPitch);
    }
    return std::max<i64>(first, 0) <= std::min<i64>(last, inCount - 1);
}

} // namespace

RegionOverlap CompareRegions(CopyRegions const& inRegions)
{
    BufferRows const& source = inRegions.mSource;
    BufferRows const& destination = inRegions.mDestination;
    if (source.mStart == destination.mStart && (source.mPitch == destination.mPitch || inRegions.mRows == 1))
        return RegionOverlap::kSame;
    for (i64 row = 0; row < inRegions.mRows; ++row)
        if (MeetsAnyRow(destination, inRegions.mRows, source.mStart + row * source.mPitch, inRegions.mRowBytes))
            return RegionOverlap::kOverlapping;
    return RegionOverlap::kDisjoint;
}

} // namespace KR
