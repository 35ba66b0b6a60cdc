#pragma once
// Walking images in host memory pixel by pixel over a row pitch, and finding the first pixel a
// predicate calls wrong. The walkers borrow the memory; the bytes between a row's last pixel and the
// next row's start are never visited. GroupInfo tells how the samples of a format lie in that memory.

#include <Korrin/Types.h>

#include <qelmediatypes/PixelFormat.h>

#include <boost/optional.hpp>

#include <functional>
#include <utility>

namespace KR::Test {

class Iterator2D {
public:
    Iterator2D(void const* inFirstPixel, u32 inPixelBytes, u32 inRowBytes, u32 inWidth);

    void const* operator*() const { return mPixel; }
    Iterator2D& operator++();
    bool operator==(Iterator2D const& inOther) const { return mPixel == inOther.mPixel; }

    // The column and row of the current pixel relative to inBase; false (and 0, 0) before inBase, or
    // outside inWidth x inHeight.
    bool GetPosition(void const* inBase, u32 inWidth, u32 inHeight, u32& outX, u32& outY) const;

    u8 const* mPixel;
    u8 const* mRowStart;
    u8 const* mRowEnd;
    u32 mRowBytes;
    u32 mPixelBytes;
};

// Two images of the same width and height, each with its own pixel size and pitch, walked in step.
class PairIterator2D {
public:
    using PairPtr = std::pair<void const*, void const*>;

    PairIterator2D(Iterator2D const& inFirst, Iterator2D const& inSecond) : mFirst(inFirst), mSecond(inSecond) {}

    PairPtr operator*() const { return {*mFirst, *mSecond}; }
    PairIterator2D& operator++();
    bool operator==(PairIterator2D const& inOther) const
    {
        return mFirst == inOther.mFirst && mSecond == inOther.mSecond;
    }
    bool GetPosition(void const* inBase, u32 inWidth, u32 inHeight, u32& outX, u32& outY) const
    {
        return mFirst.GetPosition(inBase, inWidth, inHeight, outX, outY);
    }

    Iterator2D mFirst;
    Iterator2D mSecond;
};

template <class Walker>
struct ErrorLocation {
    u32 mX;
    u32 mY;
    Walker mWalker;
};

namespace detail {
// x and y of inPixel relative to inBase; x, y 0 when inPixel lies before it.
void PositionOf(void const* inBase, void const* inPixel, u32 inPixelBytes, u32 inRowBytes, u32& outX, u32& outY);
} // namespace detail

// The first pixel for which inIsWrong(pixel address) is true; empty when there is none.
template <class Predicate>
boost::optional<ErrorLocation<Iterator2D>> FindFirstError(void const* inFirstPixel, u32 inPixelBytes, u32 inRowBytes,
                                                          u32 inWidth, u32 inHeight, Predicate inIsWrong)
{
    Iterator2D walker(inFirstPixel, inPixelBytes, inRowBytes, inWidth);
    u8 const* const end = static_cast<u8 const*>(inFirstPixel) + inRowBytes * inHeight;
    for (; walker.mPixel != end; ++walker)
        if (inIsWrong(*walker)) {
            ErrorLocation<Iterator2D> location{0, 0, walker};
            detail::PositionOf(inFirstPixel, walker.mPixel, inPixelBytes, inRowBytes, location.mX, location.mY);
            return location;
        }
    return boost::none;
}

// The first pair of pixels for which inIsWrong(pair) is true, at the first image's column and row.
template <class Predicate>
boost::optional<ErrorLocation<PairIterator2D>> FindFirstErrorPair(PairIterator2D inStart, u32 inWidth, u32 inHeight,
                                                                  Predicate inIsWrong)
{
    (void)inWidth; // the walkers carry their row ends
    u8 const* const firstEnd = inStart.mFirst.mPixel + inStart.mFirst.mRowBytes * inHeight;
    u8 const* const secondEnd = inStart.mSecond.mPixel + inStart.mSecond.mRowBytes * inHeight;
    void const* const base = inStart.mFirst.mPixel;
    for (PairIterator2D walker = inStart; walker.mFirst.mPixel != firstEnd || walker.mSecond.mPixel != secondEnd;
         ++walker)
        if (inIsWrong(*walker)) {
            ErrorLocation<PairIterator2D> location{0, 0, walker};
            detail::PositionOf(base, walker.mFirst.mPixel, walker.mFirst.mPixelBytes, walker.mFirst.mRowBytes,
                               location.mX, location.mY);
            return location;
        }
    return boost::none;
}

using PairPredicate = std::function<bool(PairIterator2D::PairPtr const&)>;

// Whether two float4 pixels differ by more than inTolerance, relative to the larger magnitude, in any
// component. Equal components pass (two zeros, two equal infinities); a NaN never passes.
bool Float4RelativeErrorExceeds(PairIterator2D::PairPtr const& inPair, float inTolerance);

// The tolerance the device checks bind: 2^-16.
inline constexpr float kFloat4Tolerance = 1.0f / 65536.0f;

// The first pixel of two tightly packed float4 images (expected first) that Float4RelativeErrorExceeds
// calls different at kFloat4Tolerance; empty when there is none.
boost::optional<ErrorLocation<PairIterator2D>> FindFirstFloat4Error(void const* inExpected, void const* inActual,
                                                                    u32 inWidth, u32 inHeight);

// The geometry of a format's samples in host memory: pixels in groups along x and y, the components of a
// group in each plane, and the bytes of a component, a row, a plane and the whole image. It knows packed
// 4:4:4, packed 4:2:2 (two pixels a group), the 10-bit 4:2:2 layout (six pixels in 16 bytes) and 4:2:0 in
// two or three planes; any other format counts as packed 4:4:4, and a DV format is reported and counted
// so too. Widths, heights and planes are signed; plane 0 is luma.
//
// Planes lie one after the other: plane p starts at the sum of BytesPerPlane of the planes before it and
// holds PixelsPerHeight(height, p) rows of ComponentsPerWidth(width, p) components, BytesPerRow(width, p)
// apart; the plane sizes add up to BytesPerImage. The chroma rows of a three-plane format count width / 2
// samples, rounded down, so a row of an odd width holds one sample more than its BytesPerRow counts.
class GroupInfo {
public:
    explicit GroupInfo(qelmediatypes::PixelFormat const& inFormat);

    qelmediatypes::PixelFormat PixelFormat() const { return mPixelFormat; }
    i32 Planes() const { return mPlanes; }
    i32 PixelsPerGroupX() const { return mPixelsPerGroupX; }
    i32 PixelsPerGroupY() const { return mPixelsPerGroupY; }
    // 0 for a plane the format does not have.
    i32 ComponentsPerGroupX(i32 inPlane) const;
    // Rows or columns of the plane's samples; 0 for a plane the format does not have.
    i32 PixelsPerHeight(i32 inHeight, i32 inPlane) const;
    i32 PixelsPerWidth(i32 inWidth, i32 inPlane) const;

    static i32 DivideUp(i32 inValue, i32 inDivisor) { return (inValue + inDivisor - 1) / inDivisor; }
    i32 GroupsPerWidth(i32 inWidth) const { return DivideUp(inWidth, mPixelsPerGroupX); }
    i32 GroupsPerHeight(i32 inHeight) const { return DivideUp(inHeight, mPixelsPerGroupY); }
    i32 ComponentsPerWidth(i32 inWidth, i32 inPlane = 0) const
    {
        return GroupsPerWidth(inWidth) * ComponentsPerGroupX(inPlane);
    }

    // 1, 2 or 4; an invalid depth is reported and counts 1.
    i32 BytesPerComponent() const;
    i32 BytesPerGroupX(i32 inPlane = 0) const { return BytesPerComponent() * ComponentsPerGroupX(inPlane); }
    // The bytes of the row's groups, without the row's rounding.
    i32 BytesPerWidth(i32 inWidth, i32 inPlane = 0) const
    {
        return BytesPerComponent() * GroupsPerWidth(inWidth) * ComponentsPerGroupX(inPlane);
    }
    // The row pitch of the plane: the host's row bytes for packed formats, 4:2:0 rows rounded up to 128
    // bytes; 0 for a plane a packed format does not have and for compressed formats.
    i32 BytesPerRow(i32 inWidth, i32 inPlane = 0) const;
    // From the start of the plane to the start of the next; the whole image for a one-plane format.
    i64 BytesPerPlane(i32 inWidth, i32 inHeight, i32 inPlane = 0) const;
    i64 BytesPerImage(i32 inWidth, i32 inHeight) const;

private:
    i32 mPixelsPerGroupX = 1;
    i32 mPixelsPerGroupY = 1;
    i32 mComponentsPerGroupX = 4;
    i32 mPlanes = 1;
    qelmediatypes::PixelFormat mPixelFormat;
};

} // namespace KR::Test
