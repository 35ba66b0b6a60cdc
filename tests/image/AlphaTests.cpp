/*
 * Checks AlphaGain, AlphaMultiplyWithMask and Unpremultiply on device images against the same
 * arithmetic done in doubles on the CPU. The tests that compare pixels upload a pattern, download
 * it again to get the values the format really stored, and compute the expected pixels from those.
 * The expected values have to be taken before the operation runs, because some calls overwrite
 * their own input. The operation runs inside a scope that holds a DeviceAccess, and the results
 * are downloaded after that scope has closed. Refused and empty calls are judged by their result
 * code and by marker pixels that must still be in place.
 */
#include "ImageTestSupport.h"

#include <Korrin/Alpha.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KR::Testing {
namespace {

// The empty subclass gives these tests a suite name of their own, to which the instantiation below
// binds the frameworks; mDevice comes from the base.
class AlphaTest : public DeviceTest {};

double Saturate(double inValue) { return std::clamp(inValue, 0.0, 1.0); }

// Colours outside [0, 1] and alphas of 0, below and above the 8e-6 threshold, and above 1.
Pixel EdgePixel(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY, true);
    double const alphas[] = {0.0, 4e-6, 1.0, 1.3, -0.2};
    // Only even columns can meet the condition, and the index then walks the table: (0, 0) gets 0,
    // (4, 2) gets 4e-6, (0, 2) gets 1, (2, 1) gets 1.3 and (4, 0) gets -0.2. An image has to reach
    // column 4 and row 2 to hold all five.
    if ((inX + 2 * inY) % 4 == 0)
        pixel[3] = alphas[(inX + inY) % 5];
    return pixel;
}

::testing::AssertionResult Near(qelmediatypes::PixelFormat inFormat, std::vector<Pixel> const& inActual,
                                std::vector<Pixel> const& inExpected)
{
    // The tolerance follows the pixel format, so one comparison serves both the 16-bit and the
    // 32-bit float images.
    Tolerance const tolerance = ToleranceOf(inFormat);
    return PixelsNear(inActual, inExpected, tolerance.mAbsolute, tolerance.mRelative);
}

TEST_P(AlphaTest, GainScalesAlphaUnclampedAndKeepsTheColour)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (bool inPlace : {false, true}) {
            DeviceImage source(mDevice, format, 13, 7, 2);
            DeviceImage destination(mDevice, format, 13, 7, 5);
            source.Upload(EdgePixel);
            std::vector<Pixel> expected = source.Download();
            // The gain is widened from the float 0.37f, not written as the double 0.37, since the
            // call receives the float and the two differ. Alpha is not clamped here: 1.3 becomes
            // about 0.481 and -0.2 becomes about -0.074.
            for (Pixel& pixel : expected)
                pixel[3] *= static_cast<double>(0.37f);
            // In place, source and target are one buffer, so the expected pixels above had to be
            // downloaded before the call.
            DeviceImage& target = inPlace ? source : destination;
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(AlphaGain(mDevice, source.Buffer(), source.RowBytes(), target.Buffer(), target.RowBytes(),
                                    format, 13, 7, 0.37f),
                          0);
            }
            EXPECT_TRUE(Near(format, target.Download(), expected)) << "in place " << inPlace;
            EXPECT_TRUE(target.PaddingIntact());
        }
}

// Near 0 the destination becomes transparent black and the source is not read (here there is none); near
// 1 and above, the source is copied. An alpha of 1e6 tells a copy from a gain just below 1.
TEST_P(AlphaTest, GainShortcutsAtTheThresholds)
{
    // Fill expects zeros, Copy the source unchanged, Kernel the source with its alpha scaled, and
    // Refused a failure with nothing written.
    enum class Outcome { Fill, Copy, Kernel, Refused };
    struct Case {
        float mGain;
        Outcome mOutcome;
    };
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // The gains sit on both sides of each threshold. The float after 7.99999998e-06f is the first
    // to reach the kernel, and 0.999991953f and 0.999992013f are neighbouring floats around 1 -
    // 8e-6. A negative gain fills and a gain of 2 copies, so gains above 1 do not brighten alpha.
    for (Case const& c : {Case{0.0f, Outcome::Fill}, Case{7.99999998e-06f, Outcome::Fill}, Case{-1.0f, Outcome::Fill},
                          Case{std::nextafter(7.99999998e-06f, 1.0f), Outcome::Kernel},
                          Case{0.999991953f, Outcome::Kernel}, Case{0.999992013f, Outcome::Copy},
                          Case{1.0f, Outcome::Copy}, Case{2.0f, Outcome::Copy}, Case{nan, Outcome::Refused}}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
        DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
        source.Upload([](int inX, int inY) { return Pixel{0.25 * inX, 0.5, 0.125 * inY, 1e6}; });
        std::vector<Pixel> expected = source.Download();
        for (Pixel& pixel : expected) {
            if (c.mOutcome == Outcome::Fill)
                pixel = {0, 0, 0, 0};
            else if (c.mOutcome == Outcome::Kernel)
                pixel[3] = static_cast<float>(1e6f * c.mGain);
        }
        void const* const read = c.mOutcome == Outcome::Fill ? nullptr : source.Buffer();
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(AlphaGain(mDevice, read, source.RowBytes(), destination.Buffer(), destination.RowBytes(),
                                kPixelFormat_GPU_BGRA_4444_32f, 5, 3, c.mGain),
                      c.mOutcome == Outcome::Refused ? kResult_Failure : kResult_Success)
                << c.mGain;
        }
        // A NaN gain must leave the destination alone; the first and last pixels of the 5 x 3
        // image stand for the rest. There are no expected pixels to compare, so the loop moves on.
        if (c.mOutcome == Outcome::Refused) {
            EXPECT_TRUE(destination.IsMarker(0, 0) && destination.IsMarker(4, 2) && destination.PaddingIntact());
            continue;
        }
        std::vector<Pixel> const actual = destination.Download();
        EXPECT_TRUE(PixelsNear(actual, expected, 0.0)) << "gain " << c.mGain;
        EXPECT_TRUE(destination.PaddingIntact());
    }
}

TEST_P(AlphaTest, MaskChannelMultipliesAlphaClamped)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (int channel : {0, 1, 2, 3, 7}) {
            // The mask's channels reach outside [0, 1], so the product does too before the clamp.
            DeviceImage source(mDevice, format, 11, 6, 1);
            DeviceImage destination(mDevice, format, 11, 6, 6);
            source.Upload(EdgePixel);
            // The coordinates are swapped and shifted, so the mask does not simply repeat the
            // source's values at the same position.
            destination.Upload([](int inX, int inY) { return TestPixel(inY, inX + 3, true); });
            std::vector<Pixel> const sources = source.Download();
            std::vector<Pixel> expected = destination.Download();
            // Colour channels are numbered in the reverse of their order in memory: 0 reads index
            // 2, 1 reads index 1 and 2 reads index 0. Alpha is 3 in both, and the out-of-range 7
            // is expected to act like 0.
            size_t const memoryChannel = channel == 3 ? 3 : (channel == 2 ? 0 : (channel == 1 ? 1 : 2));
            for (size_t i = 0; i < expected.size(); ++i) {
                // The destination is the mask on entry and the result on exit, so the mask value
                // is read before the source pixel replaces it. The clamp comes after the product:
                // a source alpha of 1.3 under a mask of 0.5 gives 0.65, where clamping first would
                // give 0.5.
                double const mask = expected[i][memoryChannel];
                expected[i] = sources[i];
                expected[i][3] = Saturate(sources[i][3] * mask);
            }
            {
                DeviceAccess const access(mDevice);
                ASSERT_EQ(AlphaMultiplyWithMask(mDevice, source.Buffer(), source.RowBytes(), destination.Buffer(),
                                                destination.RowBytes(), format, 11, 6, channel),
                          0);
            }
            EXPECT_TRUE(Near(format, destination.Download(), expected)) << "channel " << channel;
            EXPECT_TRUE(destination.PaddingIntact());
        }
}

Pixel Unpremultiplied(Pixel const& inPixel, Pixel const& inMatte)
{
    // Alpha is clamped before it is used, so 1.3 counts as 1 and takes no matte away, while -0.2
    // and 4e-6 fall under the threshold and give transparent black instead of a division by almost
    // nothing.
    double const alpha = Saturate(inPixel[3]);
    if (alpha <= 8e-6)
        return {0, 0, 0, 0};
    Pixel result;
    // The clamp applies to the numerator and not to the quotient, so a result may exceed 1: with a
    // matte of 0, a colour of 0.9 at alpha 0.5 gives 1.8.
    for (size_t c = 0; c < 3; ++c)
        result[c] = Saturate(inPixel[c] - inMatte[c] * (1.0 - alpha)) / alpha;
    result[3] = alpha;
    return result;
}

TEST_P(AlphaTest, UnpremultiplyRemovesTheMatteAndDividesByAlpha)
{
    // The fourth component is deliberately far from a usual value; the expected pixels leave it
    // out, so a result that depended on it would not match.
    float4 const matte{0.2f, 0.5f, 0.9f, 7.0f};
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        DeviceImage source(mDevice, format, 9, 7, 2);
        DeviceImage destination(mDevice, format, 9, 7, 3);
        source.Upload([](int inX, int inY) {
            // White at alpha 0.5 over the matte comes back white.
            return inX == 0 && inY == 0 ? Pixel{0.6, 0.75, 0.95, 0.5} : EdgePixel(inX, inY);
        });
        std::vector<Pixel> expected = source.Download();
        for (Pixel& pixel : expected)
            pixel = Unpremultiplied(pixel, {matte.x, matte.y, matte.z});
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(Unpremultiply(mDevice, source.Buffer(), source.RowBytes(), destination.Buffer(),
                                    destination.RowBytes(), format, 9, 7, matte),
                      0);
        }
        std::vector<Pixel> const actual = destination.Download();
        EXPECT_TRUE(Near(format, actual, expected));
        // This pixel is compared with literal numbers, independently of the helper: (0.6 - 0.2 *
        // 0.5) / 0.5 = 1, and likewise for the other two colours.
        EXPECT_TRUE(Near(format, {actual[0]}, {{1.0, 1.0, 1.0, 0.5}}));
        EXPECT_TRUE(destination.PaddingIntact());
    }
}

// Anything but four float channels would be moved as 8- or 16-byte pixels past rows of another size, or
// divide by its size of 0; empty sizes return before the format is looked at.
TEST_P(AlphaTest, EmptySizesAndOtherFormatsLaunchNothing)
{
    DeviceImage image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    void* const buffer = image.Buffer();
    int const rowBytes = image.RowBytes();
    {
        DeviceAccess const access(mDevice);
        // Null buffers, zero row bytes and an unsupported format together must still give 0, for a
        // zero width, a negative height and both sizes zero.
        EXPECT_EQ(AlphaGain(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_UV_32f, 0, 3, 0.5f), 0);
        EXPECT_EQ(AlphaMultiplyWithMask(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_UV_32f, 5, -1, 3), 0);
        EXPECT_EQ(Unpremultiply(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_UV_32f, 0, 0, {}), 0);
        for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_YUV_422_16u, kPixelFormat_GPU_UV_32f,
                                                  kPixelFormat_RGB_444_12u_HLG, kPixelFormat_GPU_ARGB_4444_8u}) {
            EXPECT_EQ(AlphaGain(mDevice, buffer, rowBytes, buffer, rowBytes, format, 5, 3, 0.5f), kResult_Failure);
            EXPECT_EQ(AlphaMultiplyWithMask(mDevice, buffer, rowBytes, buffer, rowBytes, format, 5, 3, 3),
                      kResult_Failure);
            EXPECT_EQ(Unpremultiply(mDevice, buffer, rowBytes, buffer, rowBytes, format, 5, 3, {}), kResult_Failure);
        }
    }
    // The image was never uploaded to, so each pixel still holds the marker unless one of the
    // refused calls wrote to it.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(image.IsMarker(x, y));
}

// The TEST_P bodies above run only through this instantiation, once for each framework that
// TestedFrameworks returns.
INSTANTIATE_TEST_SUITE_P(Frameworks, AlphaTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
