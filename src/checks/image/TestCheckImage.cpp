// The image walkers, the first-error searches and the pixel-group geometry, on host memory.

#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"

#include <qelmediatypes/NamedFormats.h>

#include <vector>

namespace KR::Test {
namespace {

// inPixel must point at an aligned u32; the tests pass it pixels of u32 vectors.
u32 Read(void const* inPixel) { return *static_cast<u32 const*>(inPixel); }

// One compared value of a GroupInfo: the format, the call as written, what it gives and what it should.
struct GroupProbe {
    qelmediatypes::PixelFormat mFormat;
    char const* mCall;
    i64 mActual;
    i64 mExpected;
};

// The call is written once and used twice, as text by # and as the code that runs, so the message
// matches what was evaluated. Commas inside the call's parentheses do not split the macro's
// arguments. inInfo is evaluated twice, so pass a plain name.
#define KR_GROUP_PROBE(inInfo, inCall, inExpected)                                                                     \
    GroupProbe { (inInfo).PixelFormat(), #inCall, (inInfo).inCall, inExpected }

// Packed formats at 37 x 37; a value the layout does not define is not probed.
std::vector<GroupProbe> PackedGroupProbes()
{
    namespace media = qelmediatypes;
    // A group is one pixel and a component one byte here: 37 pixels give 37 x 4 = 148 components
    // and as many bytes.
    GroupInfo const bgra8(media::kPixelFormat_BGRA_4444_8u);
    GroupInfo const bgra32f(media::kPixelFormat_BGRA_4444_32f);
    // A group is two pixels wide, and an odd width still needs the whole last group: 37 pixels
    // make 19 groups, 19 x 4 = 76 components, 76 x 4 = 304 bytes.
    GroupInfo const uyvy32f(media::kPixelFormat_UYVY_422_32f);
    // A group covers six pixels in 16 bytes, counted as 8 components of 2 bytes: 37 pixels make 7
    // groups, 56 components and 112 bytes. The image size is checked against PixelFormatSize.
    GroupInfo const v210(media::kPixelFormat_V210_422_10u);
    // The expected row pitch comes from qelmediatypes rather than from a written number, so these
    // probes check that GroupInfo agrees with the library. The width is fixed at 37, as in the
    // probes that use it.
    auto const rowBytes = [](GroupInfo const& inInfo) {
        return i64{media::UncompressedPixelFormatRowBytes(inInfo.PixelFormat(), 37)};
    };
    // DivideUp rounds up and leaves exact multiples alone, 37 / 4 and 40 / 4 both giving 10.
    // Further down, a plane index past the last plane is expected to give 0. For the BGRA and UYVY
    // formats BytesPerImage is compared with rows times BytesPerRow, so any pitch padding counts
    // in the image size.
    return {
        KR_GROUP_PROBE(bgra8, DivideUp(37, 4), 10),
        KR_GROUP_PROBE(bgra8, DivideUp(40, 4), 10),

        KR_GROUP_PROBE(bgra8, Planes(), 1),
        KR_GROUP_PROBE(bgra8, PixelsPerGroupX(), 1),
        KR_GROUP_PROBE(bgra8, PixelsPerGroupY(), 1),
        KR_GROUP_PROBE(bgra8, PixelsPerHeight(37, 0), 37),
        KR_GROUP_PROBE(bgra8, PixelsPerWidth(37, 0), 37),
        KR_GROUP_PROBE(bgra8, PixelsPerHeight(37, 1), 0),
        KR_GROUP_PROBE(bgra8, PixelsPerWidth(37, 1), 0),
        KR_GROUP_PROBE(bgra8, GroupsPerWidth(37), 37),
        KR_GROUP_PROBE(bgra8, GroupsPerHeight(37), 37),
        KR_GROUP_PROBE(bgra8, ComponentsPerGroupX(0), 4),
        KR_GROUP_PROBE(bgra8, ComponentsPerWidth(37), 148),
        KR_GROUP_PROBE(bgra8, ComponentsPerWidth(37, 1), 0),
        KR_GROUP_PROBE(bgra8, BytesPerComponent(), 1),
        KR_GROUP_PROBE(bgra8, BytesPerGroupX(), 4),
        KR_GROUP_PROBE(bgra8, BytesPerGroupX(1), 0),
        KR_GROUP_PROBE(bgra8, BytesPerWidth(37), 148),
        KR_GROUP_PROBE(bgra8, BytesPerWidth(37, 1), 0),
        KR_GROUP_PROBE(bgra8, BytesPerRow(37), rowBytes(bgra8)),
        KR_GROUP_PROBE(bgra8, BytesPerRow(37, 1), 0),
        KR_GROUP_PROBE(bgra8, BytesPerImage(37, 5), 5 * bgra8.BytesPerRow(37)),
        KR_GROUP_PROBE(bgra8, BytesPerPlane(37, 5), bgra8.BytesPerImage(37, 5)),

        KR_GROUP_PROBE(bgra32f, BytesPerComponent(), 4),
        KR_GROUP_PROBE(bgra32f, BytesPerGroupX(), 16),
        KR_GROUP_PROBE(bgra32f, BytesPerWidth(37), 592),
        KR_GROUP_PROBE(bgra32f, BytesPerRow(37), rowBytes(bgra32f)),
        KR_GROUP_PROBE(bgra32f, BytesPerImage(37, 5), 5 * bgra32f.BytesPerRow(37)),
        KR_GROUP_PROBE(bgra32f, BytesPerPlane(37, 6), bgra32f.BytesPerImage(37, 6)),

        KR_GROUP_PROBE(uyvy32f, Planes(), 1),
        KR_GROUP_PROBE(uyvy32f, PixelsPerGroupX(), 2),
        KR_GROUP_PROBE(uyvy32f, PixelsPerGroupY(), 1),
        KR_GROUP_PROBE(uyvy32f, PixelsPerHeight(37, 0), 37),
        KR_GROUP_PROBE(uyvy32f, PixelsPerWidth(37, 0), 37),
        KR_GROUP_PROBE(uyvy32f, PixelsPerHeight(37, 1), 0),
        KR_GROUP_PROBE(uyvy32f, PixelsPerWidth(37, 1), 0),
        KR_GROUP_PROBE(uyvy32f, GroupsPerWidth(37), 19),
        KR_GROUP_PROBE(uyvy32f, GroupsPerHeight(37), 37),
        KR_GROUP_PROBE(uyvy32f, ComponentsPerGroupX(0), 4),
        KR_GROUP_PROBE(uyvy32f, ComponentsPerWidth(37), 76),
        KR_GROUP_PROBE(uyvy32f, BytesPerGroupX(), 16),
        KR_GROUP_PROBE(uyvy32f, BytesPerWidth(37), 304),
        KR_GROUP_PROBE(uyvy32f, BytesPerRow(37), rowBytes(uyvy32f)),
        KR_GROUP_PROBE(uyvy32f, BytesPerImage(37, 5), 5 * uyvy32f.BytesPerRow(37)),
        KR_GROUP_PROBE(uyvy32f, BytesPerPlane(37, 5), uyvy32f.BytesPerImage(37, 5)),

        KR_GROUP_PROBE(v210, Planes(), 1),
        KR_GROUP_PROBE(v210, PixelsPerGroupX(), 6),
        KR_GROUP_PROBE(v210, PixelsPerGroupY(), 1),
        KR_GROUP_PROBE(v210, PixelsPerHeight(37, 0), 37),
        KR_GROUP_PROBE(v210, PixelsPerWidth(37, 0), 37),
        KR_GROUP_PROBE(v210, GroupsPerWidth(37), 7),
        KR_GROUP_PROBE(v210, GroupsPerHeight(37), 37),
        KR_GROUP_PROBE(v210, ComponentsPerGroupX(0), 8),
        KR_GROUP_PROBE(v210, ComponentsPerWidth(37), 56),
        KR_GROUP_PROBE(v210, BytesPerComponent(), 2),
        KR_GROUP_PROBE(v210, BytesPerGroupX(), 16),
        KR_GROUP_PROBE(v210, BytesPerWidth(37), 112),
        KR_GROUP_PROBE(v210, BytesPerRow(37), rowBytes(v210)),
        KR_GROUP_PROBE(v210, BytesPerImage(37, 5), media::PixelFormatSize(v210.PixelFormat(), 37, 5)),
        KR_GROUP_PROBE(v210, BytesPerPlane(37, 5), v210.BytesPerImage(37, 5)),
    };
}

// The planes of inInfo at 24 x 6, added up.
i64 PlaneSum(GroupInfo const& inInfo)
{
    i64 sum = 0;
    // The loop is bounded by Planes(), so one function serves two and three planes. Comparing the
    // sum with BytesPerImage checks that the image size is exactly its planes, with nothing
    // between or after them.
    for (i32 plane = 0; plane < inInfo.Planes(); ++plane)
        sum += inInfo.BytesPerPlane(24, 6, plane);
    return sum;
}

// 4:2:0 formats at 24 x 24: bi-planar 8-bit and 10-bit in 16 bits, and three planes.
std::vector<GroupProbe> PlanarGroupProbes()
{
    namespace media = qelmediatypes;
    GroupInfo const bi8(media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601);
    GroupInfo const planar(media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601);
    GroupInfo const bi10(media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709);
    std::vector<GroupProbe> probes;
    // Both bi-planar formats share the same pixel, group and component counts; only byte values
    // depend on the component size. Iterating over pointers lets the body tell the two apart by
    // address.
    for (GroupInfo const* info : {&bi8, &bi10}) {
        GroupInfo const& bi = *info;
        bool const tenBit = info == &bi10;
        // A group is 2 x 2 pixels. In one line of it plane 0 holds 2 components, one for each
        // pixel, and plane 1 holds 2 for the whole group: at width 24 both rows have 12 x 2 = 24
        // components, though plane 1 is just 12 pixels wide. The expected pitches are multiples of
        // 128: 126 bytes take 128 and 130 take 256, while in 16 bits 130 pixels are 260 bytes and
        // take 384.
        probes.insert(
            probes.end(),
            {
                KR_GROUP_PROBE(bi, Planes(), 2),
                KR_GROUP_PROBE(bi, PixelsPerGroupX(), 2),
                KR_GROUP_PROBE(bi, PixelsPerGroupY(), 2),
                KR_GROUP_PROBE(bi, PixelsPerHeight(24, 0), 24),
                KR_GROUP_PROBE(bi, PixelsPerHeight(24, 1), 12),
                KR_GROUP_PROBE(bi, PixelsPerHeight(24, 2), 0),
                KR_GROUP_PROBE(bi, PixelsPerWidth(24, 0), 24),
                KR_GROUP_PROBE(bi, PixelsPerWidth(24, 1), 12),
                KR_GROUP_PROBE(bi, PixelsPerWidth(24, 2), 0),
                KR_GROUP_PROBE(bi, GroupsPerWidth(24), 12),
                KR_GROUP_PROBE(bi, GroupsPerHeight(24), 12),
                KR_GROUP_PROBE(bi, ComponentsPerGroupX(0), 2),
                KR_GROUP_PROBE(bi, ComponentsPerGroupX(1), 2),
                KR_GROUP_PROBE(bi, ComponentsPerGroupX(2), 0),
                KR_GROUP_PROBE(bi, ComponentsPerWidth(24, 0), 24),
                KR_GROUP_PROBE(bi, ComponentsPerWidth(24, 1), 24),
                KR_GROUP_PROBE(bi, ComponentsPerWidth(24, 2), 0),
                KR_GROUP_PROBE(bi, BytesPerComponent(), tenBit ? 2 : 1),
                KR_GROUP_PROBE(bi, BytesPerGroupX(0), tenBit ? 4 : 2),
                KR_GROUP_PROBE(bi, BytesPerGroupX(1), tenBit ? 4 : 2),
                KR_GROUP_PROBE(bi, BytesPerGroupX(2), 0),
                KR_GROUP_PROBE(bi, BytesPerWidth(24, 0), tenBit ? 48 : 24),
                KR_GROUP_PROBE(bi, BytesPerWidth(24, 1), tenBit ? 48 : 24),
                KR_GROUP_PROBE(bi, BytesPerWidth(24, 2), 0),
                KR_GROUP_PROBE(bi, BytesPerRow(126, 0), tenBit ? 256 : 128),
                KR_GROUP_PROBE(bi, BytesPerRow(128, 0), tenBit ? 256 : 128),
                KR_GROUP_PROBE(bi, BytesPerRow(130, 0), tenBit ? 384 : 256),
                KR_GROUP_PROBE(bi, BytesPerRow(126, 1), tenBit ? 256 : 128),
                KR_GROUP_PROBE(bi, BytesPerRow(128, 1), tenBit ? 256 : 128),
                KR_GROUP_PROBE(bi, BytesPerRow(130, 1), tenBit ? 384 : 256),
                KR_GROUP_PROBE(bi, BytesPerImage(24, 6), media::PixelFormatSize(bi.PixelFormat(), 24, 6)),
                GroupProbe{bi.PixelFormat(), "sum of BytesPerPlane(24, 6, p)", PlaneSum(bi), bi.BytesPerImage(24, 6)},
            });
    }
    // With three planes, planes 1 and 2 have one component per group each, so a row of 24 pixels
    // holds 12 there. The odd width 23 is expected to round up to 12. A pitch is rounded after the
    // halving: at width 256 plane 1 has 128 bytes and fits 128, at 258 it has 129 and takes 256.
    probes.insert(probes.end(),
                  {
                      KR_GROUP_PROBE(planar, Planes(), 3),
                      KR_GROUP_PROBE(planar, PixelsPerGroupX(), 2),
                      KR_GROUP_PROBE(planar, PixelsPerGroupY(), 2),
                      KR_GROUP_PROBE(planar, PixelsPerHeight(24, 0), 24),
                      KR_GROUP_PROBE(planar, PixelsPerHeight(24, 1), 12),
                      KR_GROUP_PROBE(planar, PixelsPerHeight(24, 2), 12),
                      KR_GROUP_PROBE(planar, PixelsPerWidth(24, 0), 24),
                      KR_GROUP_PROBE(planar, PixelsPerWidth(24, 1), 12),
                      KR_GROUP_PROBE(planar, PixelsPerWidth(23, 2), 12),
                      KR_GROUP_PROBE(planar, GroupsPerWidth(24), 12),
                      KR_GROUP_PROBE(planar, GroupsPerHeight(24), 12),
                      KR_GROUP_PROBE(planar, ComponentsPerGroupX(0), 2),
                      KR_GROUP_PROBE(planar, ComponentsPerGroupX(1), 1),
                      KR_GROUP_PROBE(planar, ComponentsPerGroupX(2), 1),
                      KR_GROUP_PROBE(planar, ComponentsPerWidth(24, 0), 24),
                      KR_GROUP_PROBE(planar, ComponentsPerWidth(24, 1), 12),
                      KR_GROUP_PROBE(planar, ComponentsPerWidth(24, 2), 12),
                      KR_GROUP_PROBE(planar, BytesPerComponent(), 1),
                      KR_GROUP_PROBE(planar, BytesPerGroupX(0), 2),
                      KR_GROUP_PROBE(planar, BytesPerGroupX(1), 1),
                      KR_GROUP_PROBE(planar, BytesPerGroupX(2), 1),
                      KR_GROUP_PROBE(planar, BytesPerWidth(24, 0), 24),
                      KR_GROUP_PROBE(planar, BytesPerWidth(24, 1), 12),
                      KR_GROUP_PROBE(planar, BytesPerWidth(24, 2), 12),
                      KR_GROUP_PROBE(planar, BytesPerRow(126, 0), 128),
                      KR_GROUP_PROBE(planar, BytesPerRow(128, 0), 128),
                      KR_GROUP_PROBE(planar, BytesPerRow(130, 0), 256),
                      KR_GROUP_PROBE(planar, BytesPerRow(254, 1), 128),
                      KR_GROUP_PROBE(planar, BytesPerRow(256, 1), 128),
                      KR_GROUP_PROBE(planar, BytesPerRow(258, 1), 256),
                      KR_GROUP_PROBE(planar, BytesPerRow(254, 2), 128),
                      KR_GROUP_PROBE(planar, BytesPerRow(256, 2), 128),
                      KR_GROUP_PROBE(planar, BytesPerRow(258, 2), 256),
                      KR_GROUP_PROBE(planar, BytesPerImage(24, 6), media::PixelFormatSize(planar.PixelFormat(), 24, 6)),
                      GroupProbe{planar.PixelFormat(), "sum of BytesPerPlane(24, 6, p)", PlaneSum(planar),
                                 planar.BytesPerImage(24, 6)},
                  });
    return probes;
}

#undef KR_GROUP_PROBE

} // namespace

PROVIX_TEST_F("Korrin_TestUtils", Iterator2d, ::testing::Test)
{
    // 3 rows of 8 pixels, walked 6 wide: the last two pixels of each row are pitch.
    std::vector<u32> image(8 * 3, 42);
    // The arguments after the data are the pixel size in bytes, the row pitch in bytes and the
    // width in pixels.
    Iterator2D const start(image.data(), 4, 32, 6);
    Iterator2D walker = start;
    ++walker;
    EXPECT_TRUE(*walker == &image[1]);
    // Seven more steps make eight: six finish row 0 and two go into row 1, so the walker must
    // stand at column 2 of row 1, having jumped the two pitch pixels.
    for (int i = 1; i < 8; ++i)
        ++walker;
    EXPECT_TRUE(*walker == &image[8 + 2]);
    Iterator2D copy = start;
    EXPECT_TRUE(copy == start);
    ++copy;
    EXPECT_TRUE(!(copy == start));
    // The walker stands one pixel before the address given as the image's start, so there is no
    // position to report. x and y start at 7 to show that the failing call sets them to 0.
    Iterator2D const before(image.data(), 4, 32, 6);
    u32 x = 7;
    u32 y = 7;
    EXPECT_TRUE(!before.GetPosition(&image[1], 6, 3, x, y));
    EXPECT_TRUE(x == 0 && y == 0);
}

PROVIX_TEST_F("Korrin_TestUtils", PairIterator2d, ::testing::Test)
{
    std::vector<u32> first(8 * 3, 42);
    std::vector<u8> second(10 * 3, 128);
    // Starts in the third row of both images, at 2 x 8 and 2 x 10 elements. The two sides differ
    // in pixel size and pitch, and one step has to move each by its own pixel: 4 bytes and 1 byte.
    PairIterator2D rowTwo(Iterator2D(&first[16], 4, 32, 6), Iterator2D(&second[20], 1, 10, 6));
    ++rowTwo;
    EXPECT_TRUE((*rowTwo).first == &first[17] && (*rowTwo).second == &second[21]);
    PairIterator2D const start(Iterator2D(first.data(), 4, 32, 6), Iterator2D(second.data(), 1, 10, 6));
    PairIterator2D walker = start;
    ++walker;
    EXPECT_TRUE((*walker).first == &first[1] && (*walker).second == &second[1]);
    // Both marks are at column 2 of row 1, at different indices because the rows are 8 and 10
    // elements long.
    first[8 + 2] = 5;
    second[10 + 2] = 25;
    walker = start;
    for (int i = 0; i < 8; ++i)
        ++walker;
    EXPECT_TRUE(Read((*walker).first) == 5 && *static_cast<u8 const*>((*walker).second) == 25);
    u32 x = 0;
    u32 y = 0;
    // The position is measured from the start of the first image: element 10 with 8 to a row is x
    // 2, y 1.
    EXPECT_TRUE(walker.GetPosition(first.data(), 6, 3, x, y));
    EXPECT_TRUE(x == 2 && y == 1);
}

PROVIX_TEST_F("Korrin_TestUtils", FindFirstError, ::testing::Test)
{
    std::vector<u32> image(6 * 2, 42);
    auto const differs = [](void const* inPixel) { return Read(inPixel) != 42; };
    EXPECT_TRUE(!KR::Test::FindFirstError(image.data(), 4, 24, 6, 2, differs));
    // Rows have no padding here, so element 8 is 1 x 6 + 2: column 2 of row 1.
    image[8] = 18;
    auto const found = KR::Test::FindFirstError(image.data(), 4, 24, 6, 2, differs);
    EXPECT_TRUE(found && found->mX == 2 && found->mY == 1);
}

PROVIX_TEST_F("Korrin_TestUtils", FindFirstErrorPair, ::testing::Test)
{
    std::vector<u32> first(6 * 2, 42);
    std::vector<u32> const second(6 * 2, 42);
    // The vector first is captured by reference and the iterators are built anew in each call, so
    // the second search sees the changed pixel and starts again at the beginning.
    auto const search = [&] {
        PairIterator2D const start(Iterator2D(first.data(), 4, 24, 6), Iterator2D(second.data(), 4, 24, 6));
        return KR::Test::FindFirstErrorPair(start, 6, 2, [](PairIterator2D::PairPtr const& inPair) {
            return Read(inPair.first) != Read(inPair.second);
        });
    };
    EXPECT_TRUE(!search());
    first[8] = 18;
    auto const found = search();
    EXPECT_TRUE(found && found->mX == 2 && found->mY == 1);
}

PROVIX_TEST_F("Korrin_TestUtils", GroupInfo, ::testing::Test)
{
    // The braced list keeps both vectors alive for the whole loop. The first mismatch ends the
    // test, with the call's text and the format in the message.
    for (std::vector<GroupProbe> const& probes : {PackedGroupProbes(), PlanarGroupProbes()})
        for (GroupProbe const& probe : probes)
            ASSERT_EQ(probe.mActual, probe.mExpected) << probe.mCall << " of " << probe.mFormat;
}

} // namespace KR::Test
