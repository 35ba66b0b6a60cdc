#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

namespace qelmediatypes {
namespace {

// The packed probes of the image geometry at 37 pixels: the bytes a row's groups take (4 components of 1 or
// 4 bytes a pixel or pixel pair; 6 pixels in 16 bytes for V210), and the rows they get.
TEST(PixelFormatSize, PackedRowsHoldTheirGroupsInWholeMultiplesOf128Bytes)
{
    struct Case {
        PixelFormat mFormat;
        std::int32_t mGroupBytes, mRowBytes;
    };
    Case const cases[] = {
        {kPixelFormat_BGRA_4444_8u, 148, 256},
        {kPixelFormat_BGRA_4444_32f, 592, 640},
        {kPixelFormat_UYVY_422_32f, 304, 384},
        {kPixelFormat_V210_422_10u, 112, 128},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(PixelFormatDescription(c.mFormat));
        std::int32_t const row = UncompressedPixelFormatRowBytes(c.mFormat, 37);
        EXPECT_EQ(row, c.mRowBytes);
        EXPECT_GE(row, c.mGroupBytes);
        EXPECT_EQ(PixelFormatSize(c.mFormat, 37, 5), 5 * row);
        EXPECT_EQ(PixelFormatSize(c.mFormat, 37, 6), 6 * row);
    }
}

// Sizes of 4:2:0 pictures as the plane layout gives them: rows of 8-bit samples (16-bit for the 10-bit
// formats) rounded up to 128 bytes; three-plane heights rounded up to 32 and chroma rows of width / 2
// samples; one more row at the end of an 8-bit field picture.
TEST(PixelFormatSize, PlanesOf420PicturesAddUp)
{
    struct Case {
        PixelFormat mFormat;
        std::int32_t mWidth, mHeight, mSize;
    };
    PixelFormat const biPlanar8 = kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601;
    PixelFormat const planar8 = kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601;
    PixelFormat const biPlanar10 = kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709;
    PixelFormat const biFrame8 = kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601;
    PixelFormat const biFrame10 = kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709;
    PixelFormat const planarFrame8 = kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601;
    Case const cases[] = {
        {biPlanar8, 24, 6, 768 + 512},
        {planar8, 24, 6, 4096 + 2048 + 2176},
        {biPlanar10, 24, 6, 768 + 384},
        // Row bytes at widths 126, 128, 130: 128, 128, 256 (8-bit) and 256, 256, 384 (10-bit), 3 rows.
        {biFrame8, 126, 2, 3 * 128},
        {biFrame8, 128, 2, 3 * 128},
        {biFrame8, 130, 2, 3 * 256},
        {biFrame10, 126, 2, 3 * 256},
        {biFrame10, 128, 2, 3 * 256},
        {biFrame10, 130, 2, 3 * 384},
        // Chroma rows at widths 254, 256, 258: 128, 128, 256; 32 luma rows and 2 x 16 chroma rows.
        {planarFrame8, 254, 2, 32 * 256 + 32 * 128},
        {planarFrame8, 256, 2, 32 * 256 + 32 * 128},
        {planarFrame8, 258, 2, 32 * 384 + 32 * 256},
        {planarFrame8, 257, 33, 64 * 384 + 64 * 128},
        // An odd height rounds the chroma rows up.
        {biFrame8, 24, 5, 128 * (5 + 3)},
        {biPlanar8, 24, 5, 128 * (5 + 3 + 1)},
        {kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709, 100, 10, 32 * 256 + 32 * 128},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(PixelFormatDescription(c.mFormat) + " " + std::to_string(c.mWidth) + "x" +
                     std::to_string(c.mHeight));
        EXPECT_EQ(PixelFormatSize(c.mFormat, c.mWidth, c.mHeight), c.mSize);
        EXPECT_EQ(UncompressedPixelFormatRowBytes(c.mFormat, c.mWidth), 0);
    }
}

TEST(PixelFormatSize, IsZeroWithoutASizeOfItsOwn)
{
    PixelFormat const dv = {MakeCode("dv25"), properties::kRegular | properties::kIsYUV | properties::Class(1)};
    PixelFormat const irregular = {kPixelFormat_BGRA_4444_8u.mCode, kPixelFormat_BGRA_4444_8u.mProperties ^ 0x180000};
    PixelFormat const badDepth = {kPixelFormat_BGRA_4444_8u.mCode, kPixelFormat_BGRA_4444_8u.mProperties | 0xC};
    for (PixelFormat const format :
         {dv, irregular, badDepth, kPixelFormat_Invalid, kPixelFormat_Bayer_RGGB_32f, kPixelFormat_RED_RAW_B}) {
        SCOPED_TRACE(PixelFormatDescription(format));
        EXPECT_EQ(PixelFormatSize(format, 16, 16), 0);
        EXPECT_EQ(UncompressedPixelFormatRowBytes(format, 16), 0);
    }
    EXPECT_EQ(PixelFormatSize(kPixelFormat_BGRA_4444_8u, 0, 16), 0);
    EXPECT_EQ(PixelFormatSize(kPixelFormat_BGRA_4444_8u, 16, -1), 0);
    EXPECT_EQ(UncompressedPixelFormatRowBytes(kPixelFormat_BGRA_4444_8u, -16), 0);
    EXPECT_EQ(PixelFormatSize(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 0, 0), 0);
}

// A size that an int cannot hold is refused rather than wrapped into a small allocation.
TEST(PixelFormatSize, RefusesImagesOf2GBOrMore)
{
    EXPECT_EQ(PixelFormatSize(kPixelFormat_BGRA_4444_32f, 8192, 16383), 8192 * 16 * 16383);
    EXPECT_EQ(PixelFormatSize(kPixelFormat_BGRA_4444_32f, 8192, 16384), 0);
    EXPECT_EQ(PixelFormatSize(kPixelFormat_BGRA_4444_32f, 1 << 30, 1 << 30), 0);
    EXPECT_EQ(UncompressedPixelFormatRowBytes(kPixelFormat_BGRA_4444_32f, 1 << 30), 0);
    EXPECT_EQ(PixelFormatSize(kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 1 << 30, 1 << 30), 0);
    EXPECT_EQ(PixelFormatSize(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, 65536, 32768), 0);
}

} // namespace
} // namespace qelmediatypes
