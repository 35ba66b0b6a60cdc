#pragma once
// Where a buffer copy reads and writes, in bytes, and how its source and destination meet when both lie
// in one buffer.

#include <Korrin/Types.h>

namespace KR {

// The rows of a rectangle: the first byte of its first row, and the distance from one row to the next.
struct BufferRows {
    i64 mStart;
    i64 mPitch;
};

struct CopyRegions {
    BufferRows mSource;
    BufferRows mDestination;
    i64 mRowBytes;
    i64 mRows;
};

enum class RegionOverlap {
    kDisjoint,    // no byte is both read and written
    kSame,        // every byte is copied onto itself
    kOverlapping, // some byte is read by one work item and written by another
};

RegionOverlap CompareRegions(CopyRegions const& inRegions);

} // namespace KR
