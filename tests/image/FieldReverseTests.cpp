/*
 * Checks FieldReverse, which copies an image into another buffer one row further down. The first
 * test predicts the output from the downloaded source and asks for an exact match. The second
 * makes calls that are refused or have nothing to do, then compares the bytes of both buffers with
 * their state before.
 */
#include "ImageTestSupport.h"

#include <Korrin/Deinterlace.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <string>

namespace KR::Testing {
namespace {

class FieldReverseTest : public DeviceTest {};

// Row y of the output is row y - 1 of the input, and row 0 is repeated.
TEST_P(FieldReverseTest, MovesTheImageDownOneRow)
{
    struct Size {
        int mWidth, mHeight;
    };
    // The heights include a single row, which is expected to come out as a plain copy, and the
    // widths a single column.
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Size const size : {Size{7, 6}, Size{5, 1}, Size{1, 3}, Size{67, 5}}) {
            SCOPED_TRACE(std::to_string(size.mWidth) + " x " + std::to_string(size.mHeight));
            DeviceImage source(mDevice, format, size.mWidth, size.mHeight, 1);
            DeviceImage destination(mDevice, format, size.mWidth, size.mHeight, 4);
            source.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
            std::vector<Pixel> const input = source.Download();
            std::vector<Pixel> expected;
            // Rows 0 and 1 both come from input row 0. For a height of 6, output row 5 takes input
            // row 4, and input row 5 appears nowhere.
            for (int y = 0; y < size.mHeight; ++y)
                for (int x = 0; x < size.mWidth; ++x)
                    expected.push_back(input[static_cast<size_t>(std::max(y - 1, 0) * size.mWidth + x)]);
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(FieldReverse(mDevice, source.Buffer(), source.RowBytes(), destination.Buffer(),
                                       destination.RowBytes(), format, size.mWidth, size.mHeight),
                          0);
            }
            // Pixels are only moved, never calculated, so even the 16-bit format must match
            // without tolerance.
            EXPECT_TRUE(PixelsNear(destination.Download(), expected, 0.0));
            EXPECT_TRUE(destination.PaddingIntact());
        }
}

// In place each line would be read while the line above is written into it; empty sizes do nothing.
TEST_P(FieldReverseTest, RefusesToWorkInPlaceAndOtherFormats)
{
    DeviceImage image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 4);
    DeviceImage other(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 4);
    image.Upload([](int inX, int inY) { return TestPixel(inX, inY); });
    // Taken after the upload and before the calls, so the comparison below catches even a partial
    // write by the refused in-place call.
    std::vector<std::uint8_t> const before = image.Bytes();
    {
        DeviceAccess const access(mDevice);
        EXPECT_EQ(FieldReverse(mDevice, image.Buffer(), image.RowBytes(), image.Buffer(), image.RowBytes(),
                               kPixelFormat_GPU_BGRA_4444_32f, 5, 4),
                  kResult_Failure);
        EXPECT_EQ(FieldReverse(mDevice, image.Buffer(), image.RowBytes(), other.Buffer(), other.RowBytes(),
                               kPixelFormat_GPU_UV_32f, 5, 4),
                  kResult_Failure);
        // Null buffers and zero pitches are accepted here because there are no pixels to move.
        EXPECT_EQ(FieldReverse(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 0, 4), 0);
        EXPECT_EQ(FieldReverse(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 5, -1), 0);
    }
    EXPECT_EQ(image.Bytes(), before);
    // This buffer was never filled, so marker bytes throughout prove that the call with the
    // refused format did not write to its destination.
    std::vector<std::uint8_t> const untouched = other.Bytes();
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(),
                            [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; }));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, FieldReverseTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
