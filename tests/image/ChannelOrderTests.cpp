#include "ImageTestSupport.h"

#include <Korrin/ChannelOrder.h>
#include <Korrin/PixelFormats.h>

namespace KR::Testing {
namespace {

class ChannelOrderTest : public DeviceTest {};

// Four distinct bytes a pixel, different in every pixel.
Pixel BytePixel(int inX, int inY)
{
    double const base = (inX * 7 + inY * 29) % 200;
    return {base + 10, base + 20, base + 30, base + 40};
}

// (c0, c1, c2, c3) becomes (c3, c0, c1, c2). A pitch that is not a multiple of 4 counts its whole pixels.
TEST_P(ChannelOrderTest, LastByteMovesToTheFront)
{
    for (bool inPlace : {false, true}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_ARGB_4444_8u, 9, 5, 2);
        DeviceImage destination(mDevice, kPixelFormat_GPU_ARGB_4444_8u, 9, 5, 5);
        source.Upload(BytePixel);
        std::vector<Pixel> expected = source.Download();
        for (Pixel& pixel : expected)
            pixel = {pixel[3], pixel[0], pixel[1], pixel[2]};
        DeviceImage& target = inPlace ? source : destination;
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(SwizzleRGBA8uToARGB8u(mDevice, source.Buffer(), source.RowBytes(), 9, 5, target.Buffer(),
                                            target.RowBytes() + 2),
                      0);
        }
        EXPECT_TRUE(PixelsNear(target.Download(), expected, 0.0)) << "in place " << inPlace;
        EXPECT_TRUE(target.PaddingIntact());
    }
}

TEST_P(ChannelOrderTest, EmptySizesLaunchNothing)
{
    DevicePtr const& device = mDevice;
    DeviceAccess const access(device);
    EXPECT_EQ(SwizzleRGBA8uToARGB8u(device, nullptr, 0, 0, 5, nullptr, 0), 0);
    EXPECT_EQ(SwizzleRGBA8uToARGB8u(device, nullptr, 0, 5, -1, nullptr, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Frameworks, ChannelOrderTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
