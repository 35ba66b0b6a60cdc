// The host side of the pixel-format conversion check: result keys, tolerances, inspectors, source
// swatches, the reading of a results file and the comparison with an older one.

#include "checks/harness/ConvertCheckResults.h"
#include "checks/harness/OldResults.h"
#include "checks/harness/SourceSwatches.h"

#include "support/Assertions.h"
#include "support/ScopedFlags.h"

#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace KR::Test {
namespace {

namespace media = qelmediatypes;

// Every ordered comparison with NaN is false, so a check written as "difference above tolerance"
// would let it pass. The tests below demand that it counts as different.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The tolerance of a conversion that isn't relaxed. As a power of two it is exact in binary, so
// tests can place a value precisely on the limit.
constexpr float kStrict = 1.0f / 1024.0f;

TEST(ConvertCheckResults, KeysSpellBothCodesUpToTheirFirstZeroByte)
{
    EXPECT_EQ(MakeResultKey(kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_BGRA_4444_32f), "@CDA-@CDA");
    EXPECT_EQ(MakeResultKey(media::kPixelFormat_BGRA_4444_8u, kPixelFormat_GPU_BGRA_4444_32f), "BGRA-@CDA");
    // The C after the zero byte is dropped from the key. The dash stays even beside an empty code,
    // so "AB-" and "-AB" still tell source from destination.
    auto const shortCode = media::MakePixelFormat("AB\0C", 0);
    auto const emptyCode = media::MakePixelFormat("\0XYZ", 0);
    EXPECT_EQ(MakeResultKey(shortCode, emptyCode), "AB-");
    EXPECT_EQ(MakeResultKey(emptyCode, shortCode), "-AB");
}

TEST(ConvertCheckResults, RelaxingWidensOnlyTheListedFourTwoZeroSourcesIntoFloat)
{
    struct Case {
        media::PixelFormat mSource;
        media::PixelFormat mDest;
        // The tolerance expected while relaxing is on; kStrict marks a pair that isn't relaxed.
        float mRelaxed;
    };
    // The first and third rows share their source, but only the float destination is relaxed, so
    // both ends of the conversion count. The next two show that the planar frame variant and the
    // MPEG2 variant stay strict. Among the 10-bit bi-planar sources the amount depends on the
    // colour space: 0.002 for 709, 0.0033 for full-range 2020, 0.275 for HDR.
    Case const cases[] = {
        {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, kPixelFormat_GPU_BGRA_4444_32f, 0.275f},
        {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709_FullRange, media::kPixelFormat_BGRA_4444_32f,
         0.275f},
        {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_601, media::kPixelFormat_BGRA_4444_8u, kStrict},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601, kPixelFormat_GPU_BGRA_4444_32f, kStrict},
        {media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, kPixelFormat_GPU_BGRA_4444_32f, kStrict},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, kPixelFormat_GPU_BGRA_4444_32f,
         0.002f},
        {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_FullRange,
         kPixelFormat_GPU_BGRA_4444_32f, 0.0033f},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020_HDR, kPixelFormat_GPU_BGRA_4444_32f,
         0.275f},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, kPixelFormat_GPU_BGRA_4444_32f, kStrict},
        {media::kPixelFormat_UYVY_422_8u, kPixelFormat_GPU_BGRA_4444_32f, kStrict},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(GetConversionTolerance(c.mSource, c.mDest), c.mRelaxed) << c.mSource << " to " << c.mDest;
        // With the flag at "false" every pair falls back to kStrict. The object ends with the
        // loop's pass, so the next case starts with relaxing on again.
        Testing::ScopedFlags const strict(Testing::FlagMap{{kRelaxForPassKey, "false"}});
        EXPECT_EQ(GetConversionTolerance(c.mSource, c.mDest), kStrict) << c.mSource << " to " << c.mDest;
    }
}

template <class T, size_t N>
PairIterator2D::PairPtr Pair(std::array<T, N> const& inFirst, std::array<T, N> const& inSecond)
{
    // The pair holds bare pointers into both arrays, so they must outlive its use. The shared N
    // makes a pair of different lengths fail to compile.
    return {inFirst.data(), inSecond.data()};
}

TEST(ConvertCheckInspectors, IntegerGroupsDifferInEveryBitOfTheirComponents)
{
    // Bit 15 counts: 15-bit white (0x8000) is not black.
    std::array<u16, 4> const black{0, 0, 0, 0};
    // The lowest bit, bit 14 and the top bit. A comparison masked to 15 bits would miss the last
    // one, as 0x8000 & 0x7FFF is 0.
    for (u16 const bit : {u16{0x0001}, u16{0x4000}, u16{0x8000}})
        for (size_t component = 0; component < 4; ++component) {
            // A fresh copy for each component, so exactly one component differs and an inspector
            // that skips it is caught.
            std::array<u16, 4> other = black;
            other[component] = bit;
            EXPECT_TRUE(Pixel4x16Differs(Pair(other, black))) << bit << " in component " << component;
        }
    EXPECT_FALSE(Pixel4x16Differs(Pair(black, black)));

    // The byte inspectors look at their own bytes and no further.
    std::array<u8, 5> const bytes{1, 2, 3, 4, 5};
    // The array is one byte longer than the widest group. A change at index 1 is seen by the
    // two-byte and four-byte inspectors but not by the one-byte one; a change at index 4 is seen
    // by none.
    for (size_t at = 0; at < 5; ++at) {
        std::array<u8, 5> other = bytes;
        // Flipping a bit changes the byte whatever its value was.
        other[at] ^= 0x80;
        EXPECT_EQ(Pixel1x8Differs(Pair(other, bytes)), at < 1) << at;
        EXPECT_EQ(Pixel2x8Differs(Pair(other, bytes)), at < 2) << at;
        EXPECT_EQ(Pixel4x8Differs(Pair(other, bytes)), at < 4) << at;
    }
}

TEST(ConvertCheckInspectors, FloatGroupsPassWithinTheToleranceAndNeverWithNaN)
{
    // 0.25 and the values below are exact in binary, so no rounding blurs the limit.
    float const tolerance = 0.25f;
    struct Case {
        float mFirst;
        float mSecond;
        bool mDiffers;
    };
    // The limit itself passes: 1.0 against 1.25 is off by exactly 0.25. The next float above 1.25
    // already fails. NaN differs on either side, and even from another NaN.
    Case const cases[] = {
        {1.0f, 1.25f, false},   {1.0f, std::nextafter(1.25f, 2.0f), true},
        {-1.0f, -0.75f, false}, {0.0f, -0.5f, true},
        {kNaN, 1.0f, true},     {1.0f, kNaN, true},
        {kNaN, kNaN, true},
    };
    for (Case const& c : cases)
        for (size_t component = 0; component < 4; ++component) {
            // The other three components stay equal, so the result depends on the tested one
            // alone.
            std::array<float, 4> first{0.5f, -2.0f, 7.0f, 1.0f};
            std::array<float, 4> second = first;
            first[component] = c.mFirst;
            second[component] = c.mSecond;
            EXPECT_EQ(Pixel4x32fDiffers(Pair(first, second), tolerance), c.mDiffers)
                << c.mFirst << " against " << c.mSecond << " in component " << component;
        }
}

TEST(ConvertCheckInspectors, EachPlaneOfAFormatGetsTheComparisonOfItsGroups)
{
    // How many leading bytes of a group the inspector compares; 0: it has none; -1: four floats.
    struct Case {
        media::PixelFormat mFormat;
        int mPlane;
        int mBytes;
    };
    // A group is not always a pixel: the luma planes of the 4:2:0 formats are compared two bytes
    // at a time, and their chroma planes by one byte if planar and two if bi-planar. The 15-bit
    // format needs 8 bytes for its four 16-bit components. A plane beyond the format's last has no
    // inspector, nor have the 16-bit V216 and 10-bit formats.
    Case const cases[] = {
        {media::kPixelFormat_BGRA_4444_8u, 0, 4},
        {media::kPixelFormat_UYVY_422_8u, 0, 4},
        {media::kPixelFormat_ARGB_4444_15u, 0, 8},
        {media::kPixelFormat_BGRA_4444_32f, 0, -1},
        {media::kPixelFormat_YUYV_422_32f_709, 0, -1},
        {kPixelFormat_GPU_BGRA_4444_32f, 0, -1},
        {media::kPixelFormat_V216_422_16u, 0, 0},
        {media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 0, 2},
        {media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 1, 1},
        {media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 2, 1},
        {media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 3, 0},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 0, 2},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 1, 2},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 2, 0},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, 0, 0},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, 1, 0},
    };
    for (Case const& c : cases) {
        Inspector inspector = [](PairIterator2D::PairPtr const&) { return true; };
        bool const found = FindInspector(GroupInfo(c.mFormat), c.mPlane, 0.5f, inspector);
        ASSERT_EQ(found, c.mBytes != 0) << c.mFormat << " plane " << c.mPlane;
        if (!found) {
            EXPECT_TRUE(inspector({nullptr, nullptr})) << "left untouched";
            continue;
        }
        if (c.mBytes < 0) {
            // The fifth float lies outside the group. It is moved by 100 and must not count, while
            // the fourth moves by exactly the tolerance of 0.5 and still passes.
            std::array<float, 5> const expected{1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
            std::array<float, 5> within = expected;
            within[3] += 0.5f;
            within[4] += 100.0f;
            EXPECT_FALSE(inspector(Pair(within, expected))) << c.mFormat;
            // Now 0.75 off and beyond the tolerance, so the same group must differ.
            within[0] += 0.75f;
            EXPECT_TRUE(inspector(Pair(within, expected))) << c.mFormat;
            continue;
        }
        // One byte more than the widest group of 8, so reading past any group's end shows up. With
        // mBytes 4, a change at index 3 is seen and one at index 4 is not.
        std::array<u8, 9> const expected{1, 2, 3, 4, 5, 6, 7, 8, 9};
        for (int at = 0; at < 9; ++at) {
            std::array<u8, 9> other = expected;
            other[static_cast<size_t>(at)] ^= 0x80;
            EXPECT_EQ(inspector(Pair(other, expected)), at < c.mBytes) << c.mFormat << " plane " << c.mPlane;
        }
    }
}

// The components of row inRow of plane inPlane, as the plane's component type.
template <class T>
std::vector<double> RowOf(Image const& inImage, int inPlane, int inRow)
{
    GroupInfo const info(inImage.mFormat);
    auto const* at = static_cast<u8 const*>(inImage.mBuffer.get());
    // The planes follow one another without a gap, so a plane starts where the sizes of those
    // before it end.
    for (int p = 0; p < inPlane; ++p)
        at += info.BytesPerPlane(inImage.mWidth, inImage.mHeight, p);
    at += static_cast<ptrdiff_t>(inRow) * info.BytesPerRow(inImage.mWidth, inPlane);
    std::vector<double> values;
    // Counts components, not pixels. For a width of 6 it is 6 in a planar luma plane, 3 in a
    // planar chroma plane, and 12 in a 4:2:2 row, where each pixel has a luma and a chroma value.
    int const count = info.ComponentsPerWidth(inImage.mWidth, inPlane);
    for (int i = 0; i < count; ++i) {
        T value;
        // Copying the bytes out works at any alignment, which reading through a cast pointer would
        // not guarantee.
        std::memcpy(&value, at + i * sizeof(T), sizeof(T));
        values.push_back(value);
    }
    return values;
}

using Row = std::vector<double>;

TEST(SourceSwatches, RampsLieInTheirPlanesAndPairs)
{
    // The swatch is 6 wide and 8 high, so the chroma planes are 3 by 4. The first and last rows
    // are read to pin the slope in both directions.
    Image const planar = MakeSourceImage(media::kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709);
    ASSERT_TRUE(planar.mBuffer);
    // A source image has been through no conversion, so its own format stands on both sides of the
    // key and as its provenance.
    EXPECT_EQ(planar.mKey, MakeResultKey(planar.mFormat, planar.mFormat));
    EXPECT_EQ(planar.mFormatProvenance, planar.mFormat);
    // Luma is 64 + 20x + 4y: row 7 starts at 64 + 28 = 92.
    EXPECT_EQ(RowOf<u8>(planar, 0, 0), (Row{64, 84, 104, 124, 144, 164}));
    EXPECT_EQ(RowOf<u8>(planar, 0, 7), (Row{92, 112, 132, 152, 172, 192}));
    // With chroma columns and rows, the first component is 126 + 4x + 2y and the second 130 - 2x -
    // 4y. Row 3 of the second therefore starts at 130 - 12 = 118 and falls by 2 per column.
    EXPECT_EQ(RowOf<u8>(planar, 1, 0), (Row{126, 130, 134}));
    EXPECT_EQ(RowOf<u8>(planar, 2, 3), (Row{118, 116, 114}));

    // Bi-planar: (C1, C2) pairs; 16-bit for the deeper formats, the 8-bit values times 256.
    Image const bi8 = MakeSourceImage(media::kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601);
    Image const bi16 = MakeSourceImage(media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020);
    ASSERT_TRUE(bi8.mBuffer && bi16.mBuffer);
    // The two ramps interleaved, at row 3: 126 + 6 = 132 beside 130 - 12 = 118, then 136 beside
    // 116.
    EXPECT_EQ(RowOf<u8>(bi8, 1, 3), (Row{132, 118, 136, 116, 140, 114}));
    // One format is YVU and the other YUV, yet the scaled rows must be equal: the swatches fill
    // the chroma by its position in the pair. Plane 1 has half the rows of plane 0.
    for (int plane = 0; plane < 2; ++plane)
        for (int row = 0; row < (plane == 0 ? 8 : 4); ++row) {
            Row scaled = RowOf<u8>(bi8, plane, row);
            for (double& v : scaled)
                v *= 256;
            EXPECT_EQ(RowOf<u16>(bi16, plane, row), scaled) << "plane " << plane << " row " << row;
        }

    // 4:2:2: both pixels of a pair carry the chroma of the even one, in the order the format's bit 13 gives.
    Image const uyvy = MakeSourceImage(media::kPixelFormat_UYVY_422_8u);
    Image const yuyv = MakeSourceImage(media::kPixelFormat_YUYV_422_8u_709);
    ASSERT_TRUE(uyvy.mBuffer && yuyv.mBuffer);
    // The even pixel of a pair carries the second chroma component and the odd one the first. For
    // pixels 2 and 3 that is 130 - 2 * 2 = 126 and 126 + 4 * 2 = 134, both taken at x = 2. The
    // other format swaps luma and chroma within each pixel.
    EXPECT_EQ(RowOf<u8>(uyvy, 0, 0), (Row{64, 130, 84, 126, 104, 126, 124, 134, 144, 122, 164, 142}));
    EXPECT_EQ(RowOf<u8>(yuyv, 0, 0), (Row{130, 64, 126, 84, 126, 104, 134, 124, 122, 144, 142, 164}));

    Image const float422 = MakeSourceImage(media::kPixelFormat_UYVY_422_32f_709);
    ASSERT_TRUE(float422.mBuffer);
    Row const floats = RowOf<float>(float422, 0, 7);
    ASSERT_EQ(floats.size(), 12u);
    // The same ramps divided by 255, with luma at the even places and chroma at the odd ones.
    for (int x = 0; x < 6; ++x) {
        EXPECT_NEAR(floats[static_cast<size_t>(2 * x)], (64 + 20 * x + 4 * 7) / 255.0, 1e-6) << x;
        // An odd pixel uses x - 1, the even column of its pair. In row 7, x = 3 gives 126 + 8 + 14
        // = 148 and x = 2 gives 130 - 4 - 28 = 98.
        double const chroma = x % 2 != 0 ? 126 + 4 * (x - 1) + 2 * 7 : 130 - 2 * x - 4 * 7;
        EXPECT_NEAR(floats[static_cast<size_t>(2 * x + 1)], chroma / 255.0, 1e-6) << x;
    }
}

TEST(SourceSwatches, FormatsWithoutAMakerGiveAnEmptyImage)
{
    // No swatch exists for these formats. The result has neither size nor buffer, so a caller has
    // to check mBuffer before reading.
    for (media::PixelFormat const format :
         {media::kPixelFormat_BGRA_4444_8u, media::kPixelFormat_V216_422_16u, kPixelFormat_GPU_BGRA_4444_32f}) {
        Image const image = MakeSourceImage(format);
        EXPECT_EQ(image.mWidth, 0) << format;
        EXPECT_FALSE(image.mBuffer) << format;
    }
    // A maker called for another format still sizes and labels its image, and writes no pixel.
    Image const blank = MakeSwatch8u(media::kPixelFormat_BGRA_4444_8u);
    ASSERT_TRUE(blank.mBuffer);
    EXPECT_EQ(blank.mWidth, kSwatchWidth);
    EXPECT_EQ(blank.mHeight, kSwatchHeight);
    EXPECT_EQ(blank.mKey, "BGRA-BGRA");
    auto const bytes = static_cast<size_t>(GroupInfo(blank.mFormat).BytesPerImage(kSwatchWidth, kSwatchHeight));
    // The buffer comes back zeroed, so an image that no pixel was written to still has defined
    // contents.
    std::vector<u8> const zeros(bytes, 0);
    EXPECT_EQ(std::memcmp(blank.mBuffer.get(), zeros.data(), bytes), 0);
}

// A CPU image of inFormat whose bytes count up from inSeed.
Image MakeImage(media::PixelFormat inFormat, int inWidth, int inHeight, std::string inKey, u8 inSeed = 1)
{
    Image image;
    image.mFormat = inFormat;
    image.mFormatProvenance = inFormat;
    image.mWidth = inWidth;
    image.mHeight = inHeight;
    image.mKey = std::move(inKey);
    auto const bytes = static_cast<size_t>(GroupInfo(inFormat).BytesPerImage(inWidth, inHeight));
    // The pointer is kept as void, so the deleter has to cast back to u8 for the delete[] to match
    // the new[].
    image.mBuffer = boost::shared_ptr<void>(new u8[bytes], [](void* inBlock) { delete[] static_cast<u8*>(inBlock); });
    // The count wraps after 255. Neighbouring bytes differ, so a comparison at a wrong offset
    // finds a difference.
    for (size_t i = 0; i < bytes; ++i)
        static_cast<u8*>(image.mBuffer.get())[i] = static_cast<u8>(inSeed + i);
    return image;
}

// A copy of inImage with its own buffer, whose byte inAt (within plane inPlane's first row) is changed by
// inChange.
template <class T, class Change>
Image Changed(Image const& inImage, int inPlane, size_t inAt, Change inChange)
{
    // inAt counts values of type T, not bytes: with u16 and 6, the value in bytes 12 and 13 is
    // changed.
    GroupInfo const info(inImage.mFormat);
    auto const bytes = static_cast<size_t>(info.BytesPerImage(inImage.mWidth, inImage.mHeight));
    // Copying the Image itself would share its buffer, and the change would then reach the
    // original too. MakeImage allocates a new block, whose counted bytes are overwritten at once.
    Image copy = MakeImage(inImage.mFormat, inImage.mWidth, inImage.mHeight, inImage.mKey);
    std::memcpy(copy.mBuffer.get(), inImage.mBuffer.get(), bytes);
    u8* at = static_cast<u8*>(copy.mBuffer.get());
    // Skips the planes before inPlane, as RowOf does. inAt is counted from the start of that
    // plane.
    for (int p = 0; p < inPlane; ++p)
        at += info.BytesPerPlane(inImage.mWidth, inImage.mHeight, p);
    T value;
    std::memcpy(&value, at + inAt * sizeof(T), sizeof(T));
    value = inChange(value);
    std::memcpy(at + inAt * sizeof(T), &value, sizeof(T));
    return copy;
}

Image FloatImage(std::string inKey)
{
    Image image = MakeImage(kPixelFormat_GPU_BGRA_4444_32f, 3, 2, std::move(inKey));
    GroupInfo const info(image.mFormat);
    // The counted bytes would make arbitrary floats, so they are replaced by multiples of 0.25,
    // which are exact: index 5 holds 1.25.
    auto* const floats = static_cast<float*>(image.mBuffer.get());
    for (size_t i = 0; i < static_cast<size_t>(info.BytesPerImage(3, 2)) / 4; ++i)
        floats[i] = 0.25f * static_cast<float>(i);
    return image;
}

TEST(OldResults, ImagesAreMatchedByKeyAndComparedWithTheirInspectors)
{
    ImageMap old;
    ImageMap next;
    // Files each image under its own key, so the two must be built with the same key to be
    // matched.
    auto const both = [&](Image const& inOld, Image const& inNew) {
        old[inOld.mKey] = inOld;
        next[inNew.mKey] = inNew;
    };
    Image const bgra = MakeImage(media::kPixelFormat_BGRA_4444_8u, 5, 3, "same");
    both(bgra, bgra);
    Image const fifteen = MakeImage(media::kPixelFormat_BGRA_4444_15u, 5, 3, "bit15");
    // Flips just bit 15 of one component, the bit that a 15-bit mask would hide.
    both(fifteen, Changed<u16>(fifteen, 0, 6, [](u16 inValue) { return static_cast<u16>(inValue ^ 0x8000); }));
    Image const floats = FloatImage("floatEdge");
    // 1.25 + 1/1024 is exact, so the difference equals the strict tolerance and the image counts
    // as unchanged.
    both(floats, Changed<float>(floats, 0, 5, [](float inValue) { return inValue + kStrict; }));
    Image const beyond = FloatImage("floatBeyond");
    // One float step further than the case above, which is enough to count as changed.
    both(beyond, Changed<float>(beyond, 0, 5, [](float inValue) { return std::nextafter(inValue + kStrict, 100.0f); }));
    Image const planar = MakeImage(media::kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, 6, 4, "plane2");
    // The sole difference is a step of one in the last plane, so a comparison that stops after the
    // luma is caught.
    both(planar, Changed<u8>(planar, 2, 1, [](u8 inValue) { return static_cast<u8>(inValue + 1); }));
    Image const resized = MakeImage(media::kPixelFormat_BGRA_4444_8u, 5, 3, "resized");
    // Same key and format but one row more: a change of size counts as changed.
    both(resized, MakeImage(media::kPixelFormat_BGRA_4444_8u, 5, 4, "resized"));
    Image const tenBit = MakeImage(media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, 6, 4, "ten");
    // The 10-bit formats have no inspector. Even identical images are then listed as uninspected,
    // so that nobody takes them for compared.
    both(tenBit, tenBit);
    old["gone"] = MakeImage(media::kPixelFormat_BGRA_4444_8u, 2, 2, "gone");
    next["new"] = MakeImage(media::kPixelFormat_BGRA_4444_8u, 2, 2, "new");

    auto const keys = [](std::vector<Image const*> const& inImages) {
        std::vector<std::string> result;
        for (Image const* image : inImages)
            result.push_back(image->mKey);
        return result;
    };
    using Keys = std::vector<std::string>;
    // The new results come first; swapping the arguments would swap added and removed. Each list
    // is in the order of the keys and not of insertion: "floatEdge" precedes "same", which was
    // stored before it.
    ResultsComparison const lists = CompareResults(next, old);
    EXPECT_EQ(keys(lists.mAdded), (Keys{"new"}));
    EXPECT_EQ(keys(lists.mRemoved), (Keys{"gone"}));
    EXPECT_EQ(keys(lists.mChanged), (Keys{"bit15", "floatBeyond", "plane2", "resized"}));
    EXPECT_EQ(keys(lists.mUnchanged), (Keys{"floatEdge", "same"}));
    EXPECT_EQ(keys(lists.mUninspected), (Keys{"ten"}));

    // Regenerated results leave the expected images empty: every old image is removed.
    ResultsComparison const fromEmpty = CompareResults({}, old);
    // This includes "ten": an image missing from the new results counts as removed even if its
    // format has no inspector.
    EXPECT_EQ(fromEmpty.mRemoved.size(), old.size());
    EXPECT_TRUE(fromEmpty.mUnchanged.empty());
}

class ResultsFile : public ::testing::Test {
protected:
    // Some tests may leave no file; remove then just fails, and its result is ignored.
    void TearDown() override { std::remove(mPath.c_str()); }

    qelcore::UTF16String Write(std::string const& inText)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before anyone reads it. Opening it also empties the file, so nothing of an
        // earlier text is left.
        std::ofstream(mPath, std::ios::binary) << inText;
        return qelcore::string::UTF8to16(mPath);
    }

    std::string mPath = ::testing::TempDir() + "ConvertCheckResults.csv";
};

TEST_F(ResultsFile, OnlyAWholeFileWithImagesIsTaken)
{
    std::ostringstream text;
    // The banner's text is taken before the image is appended to the same stream, so banner is
    // exactly the beginning of whole.
    ASSERT_TRUE(WriteImagesBanner(text));
    std::string const banner = text.str();
    ASSERT_TRUE(WriteImageCSV(text, MakeTestImage(media::kPixelFormat_BGRA_4444_8u, 6, 4)));
    std::string const whole = text.str();
    Image const kept = MakeImage(media::kPixelFormat_BGRA_4444_8u, 2, 2, "kept");

    // A banner without images, a file cut 40 characters short, and an empty file.
    for (std::string const& refused : {banner, whole.substr(0, whole.size() - 40), std::string()}) {
        Testing::ExpectAssertions const bannerMissing;
        // The map already holds an image. A refused file must leave it as it was, down to the same
        // buffer, so a failed read can't destroy results loaded earlier.
        ImageMap images{{kept.mKey, kept}};
        EXPECT_FALSE(ReadExpectedResults(Write(refused), images)) << refused;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images.begin()->second.mBuffer, kept.mBuffer);
    }
    ImageMap images{{kept.mKey, kept}};
    EXPECT_FALSE(ReadExpectedResults(u"/nonexistent/folder/results.csv", images));
    EXPECT_EQ(images.size(), 1u);
    ASSERT_TRUE(ReadExpectedResults(Write(whole), images));
    // Reading adds to the map instead of replacing it: the kept image and the one from the file
    // make two.
    EXPECT_EQ(images.size(), 2u);
    EXPECT_TRUE(images.contains("testKey"));
}

TEST(ConvertCheckFormats, TablesNameTheirFormats)
{
    // Spot checks by index: an entry inserted or dropped before one of these places shifts the
    // names and fails here.
    EXPECT_STREQ(kRoundTripFormats[0].mName, "kPixelFormat_BGRA_4444_8u");
    EXPECT_STREQ(kRoundTripFormats[40].mName, "kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709");
    EXPECT_STREQ(kSourceOnlyFormats[16].mName, "kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601");
    EXPECT_STREQ(kSourceOnlyFormats[46].mName, "kPixelFormat_YUYV_422_32f_709");
    // Name and format are separate fields, so index 40 is checked for both; an entry could
    // otherwise carry the name of another format.
    EXPECT_EQ(*kRoundTripFormats[40].mFormat, media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709);
    EXPECT_EQ(*kSourceOnlyFormats[22].mFormat,
              media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709_FullRange);
    // This format is already entry 40 of the round-trip table, and so it must not appear among the
    // source-only ones as well.
    for (FormatParameter const& format : kSourceOnlyFormats)
        EXPECT_NE(*format.mFormat, media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709) << format.mName;
}

} // namespace
} // namespace KR::Test
