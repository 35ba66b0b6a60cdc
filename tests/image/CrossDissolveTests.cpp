/*
 * Checks CrossDissolve on each tested framework against a reference computed here in double
 * precision. FirstPixel and SecondPixel fill two images whose alphas steer the choice of formula,
 * and Dissolved turns the stored pixels of both into the expected result with the help of
 * WithColor and Mix. A second test covers the amounts at which one image comes out unchanged, and
 * a third the calls that must write nothing. The CrossDissolve calls run inside a DeviceAccess
 * scope that ends before the results are read back.
 */
#include "ImageTestSupport.h"

#include <Korrin/CrossDissolve.h>
#include <Korrin/PixelFormats.h>

#include <cmath>

namespace KR::Testing {
namespace {

class CrossDissolveTest : public DeviceTest {};

Pixel WithColor(Pixel const& inPixel, double inExponent)
{
    return {SignedPower(inPixel[0], inExponent), SignedPower(inPixel[1], inExponent),
            SignedPower(inPixel[2], inExponent), inPixel[3]};
}

// The caller supplies scale and alpha, so the same loop serves weights that already add up to 1
// and alpha-scaled weights that must be divided by their sum.
Pixel Mix(Pixel const& inA, double inWeightA, Pixel const& inB, double inWeightB, double inScale, double inAlpha)
{
    Pixel mixed;
    for (size_t c = 0; c < 3; ++c)
        mixed[c] = (inA[c] * inWeightA + inB[c] * inWeightB) * inScale;
    mixed[3] = inAlpha;
    return mixed;
}

Pixel Dissolved(Pixel inFirst, Pixel inSecond, double inAmount, bool inLinear)
{
    // Only the colours are raised to the power, so the alpha tests below pick the same branch in
    // both modes. The inverse power in the return statement undoes this step.
    if (inLinear) {
        inFirst = WithColor(inFirst, 2.4);
        inSecond = WithColor(inSecond, 2.4);
    }
    Pixel result;
    // A transparent pixel's colour must not leak into the mix, so the other colour is taken whole
    // and only its alpha fades: amount 0.75 and a second alpha of 0.8 give alpha 0.2. Two
    // transparent pixels end here as well, which keeps a zero sum of weights out of the division
    // below.
    if (inFirst[3] <= 8e-6)
        result = {inSecond[0], inSecond[1], inSecond[2], inSecond[3] * (1 - inAmount)};
    else if (inSecond[3] <= 8e-6)
        result = {inFirst[0], inFirst[1], inFirst[2], inFirst[3] * inAmount};
    else if (std::abs(inFirst[3] - inSecond[3]) < 8e-6)
        result = Mix(inFirst, inAmount, inSecond, 1 - inAmount, 1.0, inFirst[3]);
    else {
        // With alphas 0.8 and 0.4 and amount 0.75 the weights are 0.6 and 0.1, so the result has
        // alpha 0.7 and the first colour counts for 6/7 of it.
        double const w0 = inFirst[3] * inAmount;
        double const w1 = inSecond[3] * (1 - inAmount);
        result = Mix(inFirst, w0, inSecond, w1, 1 / (w0 + w1), w0 + w1);
    }
    return inLinear ? WithColor(result, 1 / 2.4) : result;
}

// Pixels for every branch: either image transparent (alpha 0, or below the 8e-6 threshold), equal
// alphas, different ones; colours outside [0, 1].
Pixel FirstPixel(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY, true);
    if (inX % 5 == 1)
        pixel[3] = inY % 2 == 0 ? 0.0 : 3e-6;
    // Both images get 0.625 in these columns. It is 5/8, exact in half and single precision, so
    // the alphas are still equal once stored.
    if (inX % 5 == 3)
        pixel[3] = 0.625;
    return pixel;
}

Pixel SecondPixel(int inX, int inY)
{
    Pixel pixel = TestPixel(inX + 7, inY + 2, true);
    if (inX % 5 == 2)
        pixel[3] = 0.0;
    if (inX % 5 == 3)
        pixel[3] = 0.625;
    return pixel;
}

// 0.999991953 is the largest amount below the copy of the first image: where the first is transparent
// the kernel writes the second, faded to almost nothing, which a copy would not.
TEST_P(CrossDissolveTest, MixesByAmountAndAlphaShares)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (float amount : {0.3f, 0.75f, 0.999991953f})
            for (bool linear : {false, true}) {
                DeviceImage first(mDevice, format, 15, 6, 1);
                DeviceImage second(mDevice, format, 15, 6, 4);
                DeviceImage destination(mDevice, format, 15, 6, 2);
                first.Upload(FirstPixel);
                second.Upload(SecondPixel);
                // The reference starts from the pixels as stored, so rounding on upload to a
                // 16-bit format is not counted as an error of the dissolve.
                std::vector<Pixel> const firsts = first.Download();
                std::vector<Pixel> const seconds = second.Download();
                std::vector<Pixel> expected;
                for (size_t i = 0; i < firsts.size(); ++i)
                    expected.push_back(Dissolved(firsts[i], seconds[i], amount, linear));
                {
                    DeviceAccess const access(mDevice);
                    ASSERT_EQ(CrossDissolve(mDevice, first.Buffer(), second.Buffer(), destination.Buffer(),
                                            first.RowBytes(), second.RowBytes(), destination.RowBytes(), format, 15, 6,
                                            amount, linear),
                              0);
                }
                Tolerance const tolerance = ToleranceOf(format);
                EXPECT_TRUE(PixelsNear(destination.Download(), expected, tolerance.mAbsolute, tolerance.mRelative))
                    << "amount " << amount << " linear " << linear;
                EXPECT_TRUE(destination.PaddingIntact());
            }
}

// Near either end, or with one buffer for both images, an image is copied as it is: the second one at 0
// and below, or for a shared buffer (read with the second's pitch), the first one near 1 and above.
TEST_P(CrossDissolveTest, CopiesAnImageNearTheEnds)
{
    enum class Copied { First, Second, Shared };
    struct Case {
        float mAmount;
        Copied mCopied;
    };
    // 0.999992013 is the next float above 0.999991953, which the test above still expects to be
    // mixed. Together the two tests pin the switch to copying from both sides.
    for (Case const& c : {Case{0.0f, Copied::Second}, Case{7.99999998e-06f, Copied::Second},
                          Case{-0.5f, Copied::Second}, Case{0.999992013f, Copied::First}, Case{1.0f, Copied::First},
                          Case{3.0f, Copied::First}, Case{0.5f, Copied::Shared}}) {
        DeviceImage first(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5, 1);
        DeviceImage second(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5, 3);
        DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5, 2);
        first.Upload(FirstPixel);
        second.Upload(SecondPixel);
        // In the shared case the first image is never passed to the call, so the second is the one
        // to compare with.
        DeviceImage const& copied = c.mCopied == Copied::First ? first : second;
        void const* const firstBuffer = c.mCopied == Copied::Shared ? second.Buffer() : first.Buffer();
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(CrossDissolve(mDevice, firstBuffer, second.Buffer(), destination.Buffer(), first.RowBytes(),
                                    second.RowBytes(), destination.RowBytes(), kPixelFormat_GPU_BGRA_4444_32f, 7, 5,
                                    c.mAmount, true),
                      0);
        }
        // The call asks for linear mixing, yet no tolerance is allowed: a pixel sent through the
        // powers 2.4 and 1/2.4 could pick up rounding, a copied one cannot.
        EXPECT_TRUE(PixelsNear(destination.Download(), copied.Download(), 0.0)) << "amount " << c.mAmount;
        EXPECT_TRUE(destination.PaddingIntact());
    }
}

TEST_P(CrossDissolveTest, EmptySizesAndOtherFormatsLaunchNothing)
{
    DeviceImage image(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    DeviceImage first(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    DeviceImage second(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    {
        DeviceAccess const access(mDevice);
        // Null buffers and a format refused below still give 0 here, so an empty size has to be
        // recognised before either is looked at.
        EXPECT_EQ(
            CrossDissolve(mDevice, nullptr, nullptr, nullptr, 0, 0, 0, kPixelFormat_GPU_UV_32f, 0, 3, 0.5f, false), 0);
        EXPECT_EQ(
            CrossDissolve(mDevice, nullptr, nullptr, nullptr, 0, 0, 0, kPixelFormat_GPU_UV_32f, 5, -1, 0.0f, false), 0);
        for (qelmediatypes::PixelFormat format :
             {kPixelFormat_GPU_YUV_422_16u, kPixelFormat_GPU_UV_32f, kPixelFormat_RGB_444_12u_HLG})
            EXPECT_EQ(CrossDissolve(mDevice, first.Buffer(), second.Buffer(), image.Buffer(), image.RowBytes(),
                                    image.RowBytes(), image.RowBytes(), format, 5, 3, 0.5f, false),
                      kResult_Failure);
    }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(image.IsMarker(x, y));
}

INSTANTIATE_TEST_SUITE_P(Frameworks, CrossDissolveTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

} // namespace
} // namespace KR::Testing
