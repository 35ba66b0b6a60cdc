/*
 * Walks pixels in host memory, compares float4 images and computes how a pixel format lays out its
 * samples. A walker steps through pixels and jumps over row padding; a pair of walkers feeds two
 * images to a predicate, and the first failing address is turned back into a column and row.
 * GroupInfo is separate from the walkers: its constructor classifies the format once, and the size
 * methods derive from that group and plane geometry.
 */
#include "checks/harness/CheckImage.h"

#include "core/config/Trace.h"

#include <algorithm>
#include <cmath>

namespace KR::Test {

// mRowEnd is the end of the row's pixels, not of its pitch. The initialisers read mPixel, so it
// must stay declared before mRowStart and mRowEnd.
Iterator2D::Iterator2D(void const* inFirstPixel, u32 inPixelBytes, u32 inRowBytes, u32 inWidth)
    : mPixel(static_cast<u8 const*>(inFirstPixel)), mRowStart(mPixel), mRowEnd(mPixel + inPixelBytes * inWidth),
      mRowBytes(inRowBytes), mPixelBytes(inPixelBytes)
{
}

Iterator2D& Iterator2D::operator++()
{
    mPixel += mPixelBytes;
    // With 3 pixels of 16 bytes and a pitch of 64, the third step reaches 48, the row end, and
    // moves on to 64. After the last row the walker therefore stands at base + pitch x height, the
    // end address the search loops compare with.
    if (mPixel >= mRowEnd) {
        mRowStart += mRowBytes;
        mRowEnd += mRowBytes;
        mPixel = mRowStart;
    }
    return *this;
}

bool Iterator2D::GetPosition(void const* inBase, u32 inWidth, u32 inHeight, u32& outX, u32& outY) const
{
    outX = 0;
    outY = 0;
    if (mPixel < static_cast<u8 const*>(inBase))
        return false;
    detail::PositionOf(inBase, mPixel, mPixelBytes, mRowBytes, outX, outY);
    // An address in the row padding gives a column of at least inWidth, and the end position gives
    // a row equal to inHeight, so both return false.
    return outX < inWidth && outY < inHeight;
}

PairIterator2D& PairIterator2D::operator++()
{
    ++mFirst;
    ++mSecond;
    return *this;
}

void detail::PositionOf(void const* inBase, void const* inPixel, u32 inPixelBytes, u32 inRowBytes, u32& outX, u32& outY)
{
    auto const base = static_cast<u8 const*>(inBase);
    auto const pixel = static_cast<u8 const*>(inPixel);
    if (pixel < base) {
        outX = outY = 0;
        return;
    }
    auto const offset = static_cast<size_t>(pixel - base);
    outY = static_cast<u32>(offset / inRowBytes);
    // For a pitch of 64 and 16-byte pixels, offset 80 gives row 1, column 1. The size_t product
    // keeps large images from wrapping at 32 bits.
    outX = static_cast<u32>((offset - size_t{outY} * inRowBytes) / inPixelBytes);
}

bool Float4RelativeErrorExceeds(PairIterator2D::PairPtr const& inPair, float inTolerance)
{
    auto const first = static_cast<float const*>(inPair.first);
    auto const second = static_cast<float const*>(inPair.second);
    for (int c = 0; c < 4; ++c) {
        float const a = first[c];
        float const e = second[c];
        // Equal components skip the division, which would give NaN for two zeros and count as an
        // error.
        if (a == e)
            continue;
        // Written so that a NaN anywhere fails: the comparison is false for it.
        float const error = std::fabs(a - e) / std::max(std::fabs(e), std::fabs(a));
        // The tolerance is relative: at 2^-16, about 0.0000153, 100 against 100.001 passes and 100
        // against 100.002 fails. Zero against any other finite value has an error of 1, however
        // small that value is.
        if (!(error <= inTolerance))
            return true;
    }
    return false;
}

boost::optional<ErrorLocation<PairIterator2D>> FindFirstFloat4Error(void const* inExpected, void const* inActual,
                                                                    u32 inWidth, u32 inHeight)
{
    constexpr u32 kPixelBytes = 16;
    PairIterator2D const start(Iterator2D(inExpected, kPixelBytes, inWidth * kPixelBytes, inWidth),
                               Iterator2D(inActual, kPixelBytes, inWidth * kPixelBytes, inWidth));
    PairPredicate const isWrong = [](PairIterator2D::PairPtr const& inPair) {
        return Float4RelativeErrorExceeds(inPair, kFloat4Tolerance);
    };
    return FindFirstErrorPair(start, inWidth, inHeight, isWrong);
}

namespace {

namespace media = qelmediatypes;

constexpr u32 kDepthCode_10 = 1;

// The mask works because 128 is a power of two: 100 gives 128, 128 stays 128 and 129 gives 256.
i32 RoundUpTo128(i32 inBytes) { return (inBytes + 127) & ~127; }

// The 10-bit 4:2:2 layout: six pixels of eight components in 16 bytes.
bool IsTenBit422(media::PixelFormat const& inFormat)
{
    return media::IsRegular(inFormat) && media::FormatClass(inFormat) == 0 && media::IsYUV(inFormat) &&
           media::DepthCode(inFormat) == kDepthCode_10 && !media::IsFloat(inFormat) &&
           media::SamplingLayout(inFormat) == 1;
}

// The field pictures, whose last plane carries one more row unless their samples are 10-bit.
bool HasExtraRow(media::PixelFormat const& inFormat)
{
    u32 const formatClass = media::FormatClass(inFormat);
    return media::IsYUV_420_MPEG(inFormat) && (formatClass == 9 || formatClass == 11 || formatClass == 13) &&
           media::DepthCode(inFormat) != kDepthCode_10;
}

} // namespace

// Starts from the packed 4:4:4 defaults of the members and overrides only what differs, so an
// unrecognised or DV format keeps one plane, one pixel and four components a group. The 10-bit
// 4:2:2 test must come before the general 4:2:2 one, which would also accept that format.
GroupInfo::GroupInfo(qelmediatypes::PixelFormat const& inFormat) : mPixelFormat(inFormat)
{
    if (media::IsDV(inFormat)) {
        KR_ASSERT(false, "DV not supported");
    } else if (media::IsYUV_420_MPEG(inFormat)) {
        mPixelsPerGroupX = 2;
        mPixelsPerGroupY = 2;
        mComponentsPerGroupX = 2;
        mPlanes = media::IsBiPlanar(inFormat) ? 2 : 3;
    } else if (IsTenBit422(inFormat)) {
        mPixelsPerGroupX = 6;
        mComponentsPerGroupX = 8;
    } else if (media::IsRegular(inFormat) && media::SamplingLayout(inFormat) == 1) {
        mPixelsPerGroupX = 2;
    }
}

i32 GroupInfo::ComponentsPerGroupX(i32 inPlane) const
{
    if (inPlane >= mPlanes)
        return 0;
    // The U and V planes of a three-plane format hold half the components of luma.
    return inPlane == 0 || mPlanes == 2 ? mComponentsPerGroupX : (mComponentsPerGroupX + 1) / 2;
}

i32 GroupInfo::PixelsPerHeight(i32 inHeight, i32 inPlane) const
{
    if (inPlane >= mPlanes)
        return 0;
    // Chroma is halved rounding up, so 5 luma rows have 3 chroma rows. PixelsPerWidth relies on
    // the same halving for columns.
    return inPlane == 0 ? inHeight : (inHeight + 1) / 2;
}

i32 GroupInfo::PixelsPerWidth(i32 inWidth, i32 inPlane) const { return PixelsPerHeight(inWidth, inPlane); }

i32 GroupInfo::BytesPerComponent() const
{
    switch (media::DepthCode(mPixelFormat)) {
    case 0:
        return 1;
    case 1:
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
        return 4;
    default:
        KR_ASSERT(false, "WriteImageCSV unknown bit depth");
        return 1;
    }
}

i32 GroupInfo::BytesPerRow(i32 inWidth, i32 inPlane) const
{
    KR_ASSERT(!qelmediatypes::IsDV(mPixelFormat), "");
    if (media::IsBiPlanar(mPixelFormat)) {
        // The interleaved chroma plane has as many samples a row as luma; 10-bit samples take 16 bits.
        return RoundUpTo128(media::DepthCode(mPixelFormat) == kDepthCode_10 ? 2 * inWidth : inWidth);
    }
    if (media::IsYUV_420_MPEG(mPixelFormat))
        return RoundUpTo128(inPlane == 0 ? inWidth : inWidth / 2);
    if (media::IsRegular(mPixelFormat) && media::FormatClass(mPixelFormat) == 0 && inPlane == 0)
        return media::UncompressedPixelFormatRowBytes(mPixelFormat, inWidth);
    return 0;
}

i64 GroupInfo::BytesPerPlane(i32 inWidth, i32 inHeight, i32 inPlane) const
{
    // One-plane formats take the library's size for the whole image, which also covers formats
    // whose BytesPerRow is 0.
    if (mPlanes == 1)
        return media::PixelFormatSize(mPixelFormat, inWidth, inHeight);
    KR_ASSERT(qelmediatypes::IsYUV_420_MPEG(mPixelFormat) && inPlane >= 0 && inPlane < Planes(), "");
    // BytesPerRow already counts two bytes a 10-bit sample, so the row width is the plain width.
    i32 const planeHeight = media::IsBiPlanar(mPixelFormat) ? inHeight : (inHeight + 31) & ~31;
    i32 const rows = inPlane >= mPlanes ? 0 : inPlane == 0 ? planeHeight : (planeHeight + 1) / 2;
    i64 const rowBytes = BytesPerRow(inWidth, inPlane);
    // Only the last plane gets the extra row, so the start offsets of the planes before it do not
    // move.
    i64 const extra = inPlane + 1 == mPlanes && HasExtraRow(mPixelFormat) ? rowBytes : 0;
    return rowBytes * rows + extra;
}

i64 GroupInfo::BytesPerImage(i32 inWidth, i32 inHeight) const
{
    return media::PixelFormatSize(mPixelFormat, inWidth, inHeight);
}

} // namespace KR::Test
