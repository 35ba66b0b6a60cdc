// The transform splits a costly destination into bands of rows, one launch each. A steep reduction is
// reckoned at 255 x 17 taps a sample; on a destination 5600 pixels wide that gives bands of 16 rows (4e8
// taps a launch), so 40 rows take three launches, the last one's grid reaching past the image.

#include "ImageTestSupport.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/Transform.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace KR::Testing {
namespace {

class TransformBandTest : public DeviceTest {};

// The premultiplied average of the source pixels in columns [inLeft, inRight) and rows [inTop, inBottom)
// clipped to the source, over the whole box; then straight, with alpha scaled by the opacity.
Pixel BoxAverage(std::vector<Pixel> const& inSource, int inWidth, int inHeight, int inLeft, int inTop, int inRight,
                 int inBottom, double inOpacity)
{
    Pixel sum{0, 0, 0, 0};
    for (int y = std::max(inTop, 0); y < std::min(inBottom, inHeight); ++y)
        for (int x = std::max(inLeft, 0); x < std::min(inRight, inWidth); ++x) {
            Pixel const& p = inSource[static_cast<size_t>(y * inWidth + x)];
            for (size_t c = 0; c < 3; ++c)
                sum[c] += p[c] * p[3];
            sum[3] += p[3];
        }
    double const area = static_cast<double>(inRight - inLeft) * (inBottom - inTop);
    double const alpha = std::clamp(sum[3] / area, 0.0, 1.0);
    if (alpha <= 0.000008)
        return {0, 0, 0, 0};
    return {sum[0] / area / alpha, sum[1] / area / alpha, sum[2] / area / alpha, std::min(alpha * inOpacity, 1.0)};
}

// Destination pixel (x, y) averages source columns [254 x, 254 x + 254) and rows [16 y, 16 y + 16): the
// first two columns see whole boxes, the third a box cut by the source's edge, the rest nothing. Every
// row differs, so a band drawn at the wrong rows shows; the rows below the destination's height stay as
// they were.
TEST_P(TransformBandTest, BandsOfRowsDrawTheWholeDestinationAndNothingBelowIt)
{
    int const sourceWidth = 600;
    int const sourceHeight = 640;
    int const width = 5600;
    int const height = 40;
    int const bufferHeight = 44;
    double const opacity = 0.8;
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, sourceWidth, sourceHeight);
    // Blue rises along x and green along y, so that each box has an average of its own.
    source.Upload([](int x, int y) {
        Pixel const pixel = TestPixel(x, y);
        return Pixel{x / 600.0, y / 640.0, pixel[2], 0.5 + 0.5 * pixel[3]};
    });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, bufferHeight);
    Matrix reduction;
    reduction(0, 0) = 1.0 / 254.0;
    reduction(1, 1) = 1.0 / 16.0;
    TransformOperation const operation({kSamplingMethod_Bilinear, kSamplingSharpness_NA}, {reduction}, true,
                                       FrameGeometry({0, 0}, {sourceWidth, sourceHeight}),
                                       FrameGeometry({0, 0}, {width, height}), Rect{0, 0, width, height}, boost::none,
                                       opacity, false);
    ASSERT_EQ(operation.MatrixRadii()[0].mXRadius, 127.0);
    ASSERT_EQ(operation.MatrixRadii()[0].mYRadius, 8.0);
    ASSERT_EQ(TransformWithMotionBlur(mDevice, source.Buffer(), source.RowBytes(), sourceWidth, sourceHeight,
                                      dest.Buffer(), dest.RowBytes(), width, height, dest.Format(), operation),
              0);

    std::vector<Pixel> const pixels = source.Download();
    std::vector<Pixel> expected(static_cast<size_t>(width) * height, Pixel{0, 0, 0, 0});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3; ++x)
            expected[static_cast<size_t>(y * width + x)] =
                BoxAverage(pixels, sourceWidth, sourceHeight, 254 * x, 16 * y, 254 * x + 254, 16 * y + 16, opacity);
    std::vector<Pixel> actual = dest.Download();
    actual.resize(expected.size());
    EXPECT_TRUE(PixelsNear(actual, expected, 2e-5, 2e-4));

    std::vector<std::uint8_t> const bytes = dest.Bytes();
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(height) * dest.RowBytes(), bytes.end(),
                            [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; }))
        << "written below the destination";
    EXPECT_TRUE(dest.PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Frameworks, TransformBandTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
