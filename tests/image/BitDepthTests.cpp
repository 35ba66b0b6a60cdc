/*
 * Checks that ReduceBitDepthInPlace optionally clamps each channel and then rounds it to the
 * levels of a bit depth. The broad test downloads the uploaded frame first, since the call
 * overwrites it, and then asks OnLevels whether each output channel lies on a level that Levels
 * allows for its input. A second test compares chosen inputs with levels worked out by hand, which
 * does not rely on those helpers. The last one checks that empty sizes succeed and unsupported
 * formats fail without touching the frame.
 */
#include "ImageTestSupport.h"

#include <Korrin/BitDepth.h>
#include <Korrin/PixelFormats.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace KR::Testing {
namespace {

class BitDepthTest : public DeviceTest {};

using Depth = boost::optional<qelmediatypes::ChannelBitDepth>;

struct Case {
    Depth mDepth;
    double mRange; // steps between 0 and 1; 0 for none
};

// The range for 15 bits is a power of two, where the depths of 8, 10 and 16 bits use one less than
// a power of two. No depth and 24 bits both have a range of 0: their values are expected back
// unrounded, though still clamped when the clamp is on.
Case const kCases[] = {{qelmediatypes::kChannelBitDepth_8, 255},
                       {qelmediatypes::kChannelBitDepth_10, 1023},
                       {qelmediatypes::kChannelBitDepth_15, 32768},
                       {qelmediatypes::kChannelBitDepth_16, 65535},
                       {boost::none, 0},
                       {qelmediatypes::kChannelBitDepth_24, 0}};

// Every channel, alpha included, over [-0.3, 1.3].
Pixel WidePixel(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY, true);
    // This maps an alpha of 0 to -0.3 and an alpha of 1 to 1.3, so alpha goes through the clamp
    // and the rounding below 0 as the colours do.
    pixel[3] = 1.6 * pixel[3] - 0.3;
    return pixel;
}

// The level nearest to v, and the next one where v * R + 0.5 lies within 1e-3 of a step: single precision
// may land on either side of it.
std::array<double, 2> Levels(double inValue, bool inClamp, double inRange)
{
    // The clamp precedes the rounding and also applies when there is no range to round to.
    double const value = inClamp ? std::clamp(inValue, 0.0, 1.0) : inValue;
    if (inRange == 0)
        return {value, value};
    double const scaled = value * inRange + 0.5;
    // Adding 0.5 and taking the floor rounds halves upwards for negative values too: -0.5 * 255 +
    // 0.5 = -127 stays -127, where rounding away from zero would give -128.
    double const step = std::floor(scaled);
    // With 0.5 at 8 bits, scaled is exactly 128, so 127 is accepted as well; a scaled value of
    // 127.9995 accepts 127 and 128. Away from a step, both entries are the same level.
    double const other = scaled - step < 1e-3 ? step - 1 : (step + 1 - scaled < 1e-3 ? step + 1 : step);
    return {step / inRange, other / inRange};
}

::testing::AssertionResult OnLevels(std::vector<Pixel> const& inActual, std::vector<Pixel> const& inInput, bool inClamp,
                                    double inRange, Tolerance const& inTolerance)
{
    std::ostringstream failures;
    int count = 0;
    for (size_t i = 0; i < inActual.size(); ++i)
        for (size_t c = 0; c < 4; ++c) {
            bool matched = false;
            // One matching level is enough. A NaN in the output fails both comparisons and is
            // therefore counted as a failure.
            for (double level : Levels(inInput[i][c], inClamp, inRange))
                matched = matched || std::abs(inActual[i][c] - level) <=
                                         inTolerance.mAbsolute + inTolerance.mRelative * std::abs(level);
            // The count rises for each unmatched channel, but only the first eight are written
            // out, which keeps the message short while the total stays exact.
            if (!matched && count++ < 8)
                failures << "\n  pixel " << i << " channel " << c << ": " << inActual[i][c] << " from "
                         << inInput[i][c];
        }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " channels off their levels:" << failures.str();
}

TEST_P(BitDepthTest, ClampsAndRoundsEveryChannelToTheDepthsLevels)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (Case const& c : kCases)
            for (bool clamp : {false, true}) {
                DeviceImage frame(mDevice, format, 17, 6, 3);
                frame.Upload(WidePixel);
                // The levels are derived from what the frame really holds, which in a 16-bit float
                // format is already rounded, and not from the doubles WidePixel returned.
                std::vector<Pixel> const input = frame.Download();
                {
                    DeviceAccess const access(mDevice);
                    ASSERT_EQ(ReduceBitDepthInPlace(mDevice, frame.Buffer(), frame.RowBytes(), format, 17, 6, clamp,
                                                    c.mDepth),
                              0);
                }
                EXPECT_TRUE(OnLevels(frame.Download(), input, clamp, c.mRange, ToleranceOf(format)))
                    << "range " << c.mRange << " clamp " << clamp;
                EXPECT_TRUE(frame.PaddingIntact());
            }
}

// 15 bits run from 0 to 32768, so 0.5 stays 0.5; 1.2 stays above 1 without the clamp; negative values
// round too.
TEST_P(BitDepthTest, KnownValues)
{
    struct Known {
        Depth mDepth;
        bool mClamp;
        Pixel mExpected;
    };
    // Each number is floor(v * R + 0.5). At 8 bits, 1.2 gives floor(306.5) = 306; at 10 bits, 0.25
    // gives floor(256.25) = 256 and -0.5 gives -511; at 15 bits, -0.5 gives floor(-16383.5) =
    // -16384, which is -0.5 again.
    for (Known const& k :
         {Known{qelmediatypes::kChannelBitDepth_8, false, {128 / 255.0, 64 / 255.0, 306 / 255.0, -127 / 255.0}},
          Known{qelmediatypes::kChannelBitDepth_15, false, {0.5, 0.25, 39322 / 32768.0, -0.5}},
          Known{qelmediatypes::kChannelBitDepth_10, true, {512 / 1023.0, 256 / 1023.0, 1.0, 0.0}},
          Known{
              qelmediatypes::kChannelBitDepth_10, false, {512 / 1023.0, 256 / 1023.0, 1228 / 1023.0, -511 / 1023.0}}}) {
        DeviceImage frame(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 3, 2);
        frame.Upload([](int, int) { return Pixel{0.5, 0.25, 1.2, -0.5}; });
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(ReduceBitDepthInPlace(mDevice, frame.Buffer(), frame.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f,
                                            3, 2, k.mClamp, k.mDepth),
                      0);
        }
        // The six copies are the 3 x 2 frame. The message dereferences the depth, so each row of
        // the table needs one; boost::none cannot be added here.
        EXPECT_TRUE(PixelsNear(frame.Download(), std::vector<Pixel>(6, k.mExpected), 1e-6)) << *k.mDepth;
    }
}

TEST_P(BitDepthTest, EmptySizesAndOtherFormatsLaunchNothing)
{
    DeviceImage frame(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    {
        DeviceAccess const access(mDevice);
        // The width of 0 has to be noticed before the null buffer, the zero row bytes or the
        // unsupported format matter.
        EXPECT_EQ(ReduceBitDepthInPlace(mDevice, nullptr, 0, kPixelFormat_GPU_UV_32f, 0, 3, true, boost::none), 0);
        for (qelmediatypes::PixelFormat format :
             {kPixelFormat_GPU_YUV_422_16u, kPixelFormat_GPU_UV_32f, kPixelFormat_RGB_444_12u_HLG})
            EXPECT_EQ(ReduceBitDepthInPlace(mDevice, frame.Buffer(), frame.RowBytes(), format, 5, 3, true,
                                            qelmediatypes::kChannelBitDepth_8),
                      kResult_Failure);
    }
    // The frame was passed to the refused calls with its real size, so a write by one of them
    // would show as a lost marker.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(frame.IsMarker(x, y));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, BitDepthTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
