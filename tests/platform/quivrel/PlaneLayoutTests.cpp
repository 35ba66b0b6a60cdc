#include <Quivrel/PlaneLayout.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using qelmediatypes::PixelFormat;

struct Layout {
    PixelFormat mFormat;
    std::int32_t mWidth, mHeight;
    std::array<std::uint64_t, 3> mOffsets;
    std::array<std::int32_t, 3> mRowBytes;
};

// Worked by hand from the layout rules: rows rounded up to 128 bytes, three-plane pictures 32 rows
// aligned, one more chroma row for 8-bit field pictures; the planes follow one another.
Layout const kLayouts[] = {
    // 8-bit bi-planar frame, 24 x 6: luma 128 x 6, chroma 128 x 3.
    {qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601, 24, 6, {0, 768, 0}, {128, 128, 0}},
    // 8-bit bi-planar field, 130 x 5: rows of 256 bytes, luma 5 rows.
    {qelmediatypes::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709, 130, 5, {0, 1280, 0}, {256, 256, 0}},
    // 10-bit bi-planar, 65 x 3: 130 bytes a row rounded to 256.
    {qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_2020,
     65,
     3,
     {0, 768, 0},
     {256, 256, 0}},
    // Three planes, 24 x 6: luma 128 x 32, chroma 128 x 16 each.
    {qelmediatypes::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 24, 6, {0, 4096, 6144}, {128, 128, 128}},
    // Three planes, 257 x 33: luma 384 x 64; chroma rows count 128 samples (257 / 2) in 128 bytes.
    {qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_709_FullRange,
     257,
     33,
     {0, 24576, 28672},
     {384, 128, 128}},
};

TEST(QuivrelPlaneLayout, GivesThePlanesOfEachLayoutAtTheirOffsets)
{
    for (Layout const& layout : kLayouts) {
        QV_PixelFormat const format = QV_QELPixelFormatToQVPixelFormat(layout.mFormat);
        ASSERT_NE(format, QV_PixelFormat_Unknown) << qelmediatypes::CodeText(layout.mFormat);
        std::array<std::uint64_t, 3> offsets{};
        std::array<std::int32_t, 3> rowBytes{};
        if (qelmediatypes::IsBiPlanar(layout.mFormat)) {
            QV_GetBiPlanarBuffers(nullptr, format, layout.mWidth, layout.mHeight, offsets.data(), rowBytes.data());
        } else {
            QV_GetPlanarBuffers(nullptr, format, layout.mWidth, layout.mHeight, offsets.data(), rowBytes.data());
        }
        EXPECT_EQ(offsets, layout.mOffsets) << qelmediatypes::CodeText(layout.mFormat);
        EXPECT_EQ(rowBytes, layout.mRowBytes) << qelmediatypes::CodeText(layout.mFormat);
    }
}

// For every 4:2:0 format and a few sizes, the planes follow one another in order, each row holds its
// samples, and the chroma rows of the last plane end inside the host's size of the picture.
TEST(QuivrelPlaneLayout, PlanesLieInOrderInsideThePictureSize)
{
    for (PixelFormat const format : qelmediatypes::GetNamedPixelFormats()) {
        if (!qelmediatypes::IsYUV_420_MPEG(format))
            continue;
        QV_PixelFormat const rendererFormat = QV_QELPixelFormatToQVPixelFormat(format);
        ASSERT_NE(rendererFormat, QV_PixelFormat_Unknown) << qelmediatypes::CodeText(format);
        bool const biPlanar = qelmediatypes::IsBiPlanar(format);
        std::int64_t const sampleBytes = qelmediatypes::DepthCode(format) == 0 ? 1 : 2;
        for (auto const [width, height] : {std::array{1, 1}, std::array{37, 5}, std::array{1920, 1081}}) {
            SCOPED_TRACE(qelmediatypes::CodeText(format) + " " + std::to_string(width) + "x" + std::to_string(height));
            std::uintptr_t const base = 0x10000;
            std::array<std::uint64_t, 3> planes{};
            std::array<std::int32_t, 3> rowBytes{};
            auto const* const start = reinterpret_cast<void const*>(base);
            if (biPlanar) {
                QV_GetBiPlanarBuffers(start, rendererFormat, width, height, planes.data(), rowBytes.data());
            } else {
                QV_GetPlanarBuffers(start, rendererFormat, width, height, planes.data(), rowBytes.data());
            }
            int const chromaPlanes = biPlanar ? 1 : 2;
            // Interleaved chroma takes a luma row's samples; separate planes half of them.
            std::int64_t const chromaSamples = biPlanar ? width : width / 2;
            EXPECT_EQ(planes[0], base);
            EXPECT_GE(rowBytes[0], width * sampleBytes);
            EXPECT_GE(planes[1] - planes[0], std::uint64_t(rowBytes[0]) * std::uint64_t(height));
            for (int plane = 1; plane <= chromaPlanes; ++plane) {
                EXPECT_GE(rowBytes[plane], chromaSamples * sampleBytes);
            }
            if (!biPlanar) {
                EXPECT_GE(planes[2] - planes[1], std::uint64_t(rowBytes[1]) * std::uint64_t(height / 2));
            }
            std::uint64_t const last = planes[chromaPlanes];
            std::uint64_t const end = last + std::uint64_t(rowBytes[chromaPlanes]) * std::uint64_t((height + 1) / 2);
            EXPECT_LE(end - base, std::uint64_t(qelmediatypes::PixelFormatSize(format, width, height)));
        }
    }
}

TEST(QuivrelPlaneLayout, OtherFormatsAndEmptySizesGiveZeros)
{
    std::array<std::uint64_t, 3> planes{1, 1, 1};
    std::array<std::int32_t, 3> rowBytes{1, 1, 1};
    EXPECT_EQ(QV_QELPixelFormatToQVPixelFormat(qelmediatypes::kPixelFormat_BGRA_4444_8u), QV_PixelFormat_Unknown);
    QV_GetPlanarBuffers(nullptr, QV_PixelFormat_Unknown, 16, 16, planes.data(), rowBytes.data());
    EXPECT_EQ(planes, (std::array<std::uint64_t, 3>{}));
    EXPECT_EQ(rowBytes, (std::array<std::int32_t, 3>{}));
    // A bi-planar format asked for three planes, and a planar one at width 0.
    QV_GetPlanarBuffers(
        nullptr,
        QV_QELPixelFormatToQVPixelFormat(qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601), 16,
        16, planes.data(), rowBytes.data());
    EXPECT_EQ(rowBytes, (std::array<std::int32_t, 3>{}));
    QV_GetPlanarBuffers(
        nullptr,
        QV_QELPixelFormatToQVPixelFormat(qelmediatypes::kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601), 0, 16,
        planes.data(), rowBytes.data());
    EXPECT_EQ(rowBytes, (std::array<std::int32_t, 3>{}));
}

} // namespace
