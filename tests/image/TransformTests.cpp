/*
 * Renders small images through TransformWithMotionBlur and compares the result with references
 * worked out in double precision on the processor. A device test uploads a source, lets
 * OperationOf describe the placement, runs it with Render and, in most cases, gives ExpectPixels a
 * function returning the expected pixel for each destination position. The references start from
 * the downloaded source rather than from the generator function, so rounding done by the pixel
 * format on storage is not counted against the kernels. Matrices act on row vectors: the
 * translation sits in row 2 and a product applies its left factor first. The TransformGeometry
 * tests need no device and check the matrices, bounds and radii alone.
 */
#include "ImageTestSupport.h"
#include "support/KeysCubic.h"

#include <Korrin/PixelFormats.h>
#include <Korrin/Transform.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace KR::Testing {
namespace {

// Parameterised by framework through the INSTANTIATE_TEST_SUITE_P below, so each TEST_P body runs
// once per tested framework, with mDevice as the device to render on.
class TransformTest : public DeviceTest {};

// Relies on a default Matrix being the identity, so only the offsets need setting. A point (x, y)
// maps to (x + inX, y + inY).
Matrix Translate(double inX, double inY)
{
    Matrix matrix;
    matrix(2, 0) = inX;
    matrix(2, 1) = inY;
    return matrix;
}

// Scales about the origin of the frame, not its centre. A factor of 0 is allowed and gives a
// singular matrix, which several tests below use on purpose.
Matrix ScaleBy(double inX, double inY)
{
    Matrix matrix;
    matrix(0, 0) = inX;
    matrix(1, 1) = inY;
    return matrix;
}

// Rotation by inDegrees (clockwise on a frame whose y axis points down) and scaling by inScale about the
// point (inX, inY).
Matrix TurnAbout(double inDegrees, double inScale, double inX, double inY)
{
    // At 90 degrees the cosine is only close to 0 in double precision, so a quarter turn places
    // pixel centres to within rounding, not exactly.
    double const theta = inDegrees * 3.141592653589793 / 180.0;
    Matrix turn;
    turn(0, 0) = inScale * std::cos(theta);
    turn(0, 1) = inScale * std::sin(theta);
    turn(1, 0) = -inScale * std::sin(theta);
    turn(1, 1) = inScale * std::cos(theta);
    // Read from left to right: the pivot goes to the origin, the turn and scaling happen there,
    // then the pivot goes back. Swapping the two translations would turn about (-inX, -inY)
    // instead.
    return Translate(-inX, -inY) * turn * Translate(inX, inY);
}

// Both frames start at (0, 0) and cover their whole images, there is no mask, and the whole
// destination is the area to draw. The images are read for their sizes only, so the operation has
// to be rendered with images of the same sizes.
TransformOperation OperationOf(SampleQuality inQuality, std::vector<Matrix> const& inMatrices,
                               DeviceImage const& inSource, DeviceImage const& inDest, double inOpacity = 1.0)
{
    // The true after the matrices says that they map source to destination;
    // OperationRadiiAndTranslations passes false there for the opposite direction.
    return TransformOperation(inQuality, inMatrices, true, FrameGeometry({0, 0}, {inSource.Width(), inSource.Height()}),
                              FrameGeometry({0, 0}, {inDest.Width(), inDest.Height()}),
                              Rect{0, 0, inDest.Width(), inDest.Height()}, boost::none, inOpacity, false);
}

// Returns the library's result code, 0 on success. Only the destination's format is handed over,
// so the source must have been made with the same one.
int Render(DevicePtr const& inDevice, DeviceImage const& inSource, DeviceImage& ioDest,
           TransformOperation const& inOperation)
{
    return TransformWithMotionBlur(inDevice, inSource.Buffer(), inSource.RowBytes(), inSource.Width(),
                                   inSource.Height(), ioDest.Buffer(), ioDest.RowBytes(), ioDest.Width(),
                                   ioDest.Height(), ioDest.Format(), inOperation);
}

// Alpha of at least 0.5 (linear light divides by it), colours beyond [0, 1].
Pixel Layer(int inX, int inY)
{
    Pixel pixel = TestPixel(inX, inY, true);
    // Maps an alpha of 0 to 0.5 and leaves 1 at 1, so a later division by alpha at most doubles an
    // error.
    pixel[3] = 0.5 + 0.5 * pixel[3];
    return pixel;
}

// Row-major lookup in a downloaded image, which has no row padding: at width 7, pixel (2, 1) is
// element 9. There is no bounds check, and an x beyond the row would silently read a neighbouring
// row, so callers test the range first.
Pixel At(std::vector<Pixel> const& inPixels, int inWidth, int inX, int inY)
{
    return inPixels[static_cast<size_t>(inY * inWidth + inX)];
}

// Alpha is used as it is, without a clamp. Averages have to be taken in this form, because
// otherwise the colour of a transparent pixel would count as much as that of an opaque one.
Pixel Premultiplied(Pixel const& inPixel)
{
    return {inPixel[0] * inPixel[3], inPixel[1] * inPixel[3], inPixel[2] * inPixel[3], inPixel[3]};
}

// The kernels' unpremultiply: alpha clamped to [0, 1], transparent black at 8e-6 or below.
Pixel Unpremultiplied(Pixel const& inPixel)
{
    // The colours are divided by the clamped alpha, not the raw one: with a summed alpha of 1.2
    // they are divided by 1 and stay as they are.
    double const alpha = std::clamp(inPixel[3], 0.0, 1.0);
    // The cut-off also keeps an alpha of 0 from reaching the division.
    if (alpha <= 0.000008)
        return {0, 0, 0, 0};
    return {inPixel[0] / alpha, inPixel[1] / alpha, inPixel[2] / alpha, alpha};
}

// Calls inExpected once for each destination pixel, with destination coordinates. The checks do
// not stop at the first difference, so a failure shows the whole pattern of wrong pixels, which
// helps to tell a shifted image from a bad edge.
void ExpectPixels(DeviceImage const& inDest, std::function<Pixel(int, int)> const& inExpected, Tolerance inTolerance)
{
    std::vector<Pixel> const actual = inDest.Download();
    for (int y = 0; y < inDest.Height(); ++y)
        for (int x = 0; x < inDest.Width(); ++x)
            EXPECT_TRUE(PixelsNear({At(actual, inDest.Width(), x, y)}, {inExpected(x, y)}, inTolerance.mAbsolute,
                                   inTolerance.mRelative))
                << "at " << x << ", " << y;
    // A kernel that writes past the width of a row would leave the visible pixels right, so the
    // bytes between rows are checked separately.
    EXPECT_TRUE(inDest.PaddingIntact());
}

// The six kernels that do not sample areas: identity, whole-pixel shifts and quarter turns put source
// pixel centres on destination pixel centres, so every pixel is a source pixel or, outside the source,
// transparent black. The bicubic prefiltered kernels pass through linear light. A quarter turn at full size
// keeps the prefilter at scale 1 along both source axes, which leaves the pixels as they are.
TEST_P(TransformTest, WholePixelPlacementsGiveTheSourcePixels)
{
    // mSourceOf is the inverse of mMatrix, written by hand in whole pixel indices so that the
    // expectation does not depend on the library's own inversion.
    struct Placement {
        Matrix mMatrix;
        std::function<std::array<int, 2>(int, int)> mSourceOf;
    };
    // For the quarter turn a source point (x, y) lands on (7 - y, x). The destination centre (x +
    // 0.5, y + 0.5) therefore comes from (y + 0.5, 6.5 - x), which is source pixel (y, 6 - x). For
    // the shift, destination pixel (0, 0) would come from (-3, 2), outside the source, and is
    // expected to be transparent black.
    std::vector<Placement> const placements = {
        {Matrix{},
         [](int x, int y) {
             return std::array<int, 2>{x, y};
         }},
        {Translate(3, -2),
         [](int x, int y) {
             return std::array<int, 2>{x - 3, y + 2};
         }},
        {TurnAbout(90, 1, 3.5, 3.5),
         [](int x, int y) {
             return std::array<int, 2>{y, 6 - x};
         }},
    };
    std::vector<SampleQuality> const qualities = {
        {kSamplingMethod_NearestNeighbor, kSamplingSharpness_NA},
        {kSamplingMethod_Bilinear, kSamplingSharpness_NA},
        {kSamplingMethod_BicubicAreaSample, kSamplingSharpness_Smooth},
        {kSamplingMethod_BicubicAreaSample, kSamplingSharpness_Sharp},
        {kSamplingMethod_BicubicLanczos, kSamplingSharpness_Smooth},
        {kSamplingMethod_BicubicLanczos, kSamplingSharpness_Sharp},
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (SampleQuality const& quality : qualities)
            for (Placement const& placement : placements) {
                // Both images are made anew for each combination, so a render that wrote nothing
                // could not pass on the pixels of the one before.
                DeviceImage source(mDevice, format, 7, 7);
                source.Upload(&Layer);
                DeviceImage dest(mDevice, format, 7, 7);
                ASSERT_EQ(Render(mDevice, source, dest, OperationOf(quality, {placement.mMatrix}, source, dest)), 0);
                std::vector<Pixel> const pixels = source.Download();
                // Going into linear light and back costs precision, so these kernels get at least
                // 3e-4 absolute and three times the relative tolerance of the format.
                bool const linear = quality.mMethod == kSamplingMethod_BicubicLanczos;
                Tolerance const tolerance = ToleranceOf(format);
                ExpectPixels(
                    dest,
                    [&](int x, int y) {
                        std::array<int, 2> const from = placement.mSourceOf(x, y);
                        // Has to come before At, which would take x = -1 in row 1 for the last
                        // pixel of row 0.
                        if (from[0] < 0 || from[1] < 0 || from[0] >= 7 || from[1] >= 7)
                            return Pixel{0, 0, 0, 0};
                        return At(pixels, 7, from[0], from[1]);
                    },
                    linear ? Tolerance{std::max(tolerance.mAbsolute, 3e-4), 3.0 * tolerance.mRelative} : tolerance);
            }
}

// A 2:1 reduction: each destination pixel covers a 2 x 2 block, which the area kernels average with
// premultiplied alpha. A 1 x 1 destination too.
TEST_P(TransformTest, AreaKernelsAverageTheBlocksOfAReduction)
{
    std::vector<SampleQuality> const qualities = {
        {kSamplingMethod_Bilinear, kSamplingSharpness_NA},
        {kSamplingMethod_BicubicAreaSample, kSamplingSharpness_Smooth},
        {kSamplingMethod_BicubicAreaSample, kSamplingSharpness_Sharp},
    };
    for (qelmediatypes::PixelFormat format : kFloatFormats)
        for (SampleQuality const& quality : qualities)
            for (std::array<int, 2> const size : {std::array{5, 3}, std::array{1, 1}}) {
                // The source is exactly twice the destination in both directions, so each 2 x 2
                // block lies fully inside it and no average includes transparent samples from
                // beyond an edge.
                DeviceImage source(mDevice, format, 2 * size[0], 2 * size[1]);
                source.Upload([](int x, int y) { return TestPixel(x, y, true); });
                DeviceImage dest(mDevice, format, size[0], size[1]);
                ASSERT_EQ(Render(mDevice, source, dest, OperationOf(quality, {ScaleBy(0.5, 0.5)}, source, dest)), 0);
                std::vector<Pixel> const pixels = source.Download();
                ExpectPixels(dest,
                             [&](int x, int y) {
                                 // Four equal weights of 1/4 on premultiplied values. One opaque
                                 // pixel of colour 1 among three fully transparent ones sums to
                                 // colour 0.25 and alpha 0.25, and unpremultiplying gives colour 1
                                 // at alpha 0.25.
                                 Pixel sum{0, 0, 0, 0};
                                 for (int j = 0; j < 2; ++j)
                                     for (int i = 0; i < 2; ++i) {
                                         Pixel const p =
                                             Premultiplied(At(pixels, source.Width(), 2 * x + i, 2 * y + j));
                                         for (size_t c = 0; c < 4; ++c)
                                             sum[c] += p[c] / 4.0;
                                     }
                                 return Unpremultiplied(sum);
                             },
                             {2e-5 + ToleranceOf(format).mAbsolute, 4.0 * ToleranceOf(format).mRelative});
            }
}

// The straight bilinear sample of one sub-frame, as the kernel blends it: colour weighted by alpha.
Pixel StraightBilinear(std::vector<Pixel> const& inPixels, int inWidth, int inHeight, double inX, double inY)
{
    // Beyond these limits none of the four neighbours lies in the source. The test is negated as a
    // whole so that a NaN coordinate, for which each comparison is false, also returns here and
    // never reaches the casts to int below.
    if (!(inX > -1 && inY > -1 && inX < inWidth && inY < inHeight))
        return {0, 0, 0, 0};
    // The floor is needed because a plain cast rounds towards zero. For inX = -0.3 it gives ix =
    // -1 and fx = 0.7, so column 0 gets weight 0.7; a cast would give column 0 and a negative
    // fraction.
    int const ix = static_cast<int>(std::floor(inX));
    int const iy = static_cast<int>(std::floor(inY));
    double const fx = inX - ix;
    double const fy = inY - iy;
    Pixel sum{0, 0, 0, 0};
    double alpha = 0.0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            int const x = ix + i;
            int const y = iy + j;
            // A neighbour outside the source is skipped without rescaling the remaining weights,
            // so it counts as transparent. At inX = -0.5 over an opaque source the alpha comes out
            // as 0.5, which fades the edge.
            if (x < 0 || y < 0 || x >= inWidth || y >= inHeight)
                continue;
            double const weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            Pixel const p = At(inPixels, inWidth, x, y);
            // The weight includes the neighbour's own alpha, so that the division at the end
            // returns the colour to straight form.
            for (size_t c = 0; c < 3; ++c)
                sum[c] += weight * p[c] * p[3];
            alpha += weight * p[3];
        }
    // Guards the division below when the neighbours found are all transparent.
    if (alpha <= 0.0)
        return {0, 0, 0, 0};
    // Test pixels may go out of range, so alpha is limited to 1 before it divides the colours, as
    // in Unpremultiplied.
    double const limited = std::min(alpha, 1.0);
    return {sum[0] / limited, sum[1] / limited, sum[2] / limited, limited};
}

// Turned by 30 degrees and enlarged by 1.25 about an off-centre point: each pixel against the bilinear
// sample at its pixel centre mapped back through the inverse.
TEST_P(TransformTest, TurnedAndScaledBilinearMatchesAReferenceSampler)
{
    for (qelmediatypes::PixelFormat format : kFloatFormats) {
        DeviceImage source(mDevice, format, 9, 7);
        source.Upload([](int x, int y) { return TestPixel(x, y, true); });
        DeviceImage dest(mDevice, format, 11, 9);
        // At a scale of 1.25, neighbouring destination pixels are 0.8 source pixels apart, so the
        // four-neighbour sample is the right reference. In a reduction the bilinear kernel
        // averages areas, which AreaKernelsAverageTheBlocksOfAReduction covers.
        Matrix const matrix = TurnAbout(30, 1.25, 4.2, 3.1);
        TransformOperation const operation =
            OperationOf({kSamplingMethod_Bilinear, kSamplingSharpness_NA}, {matrix}, source, dest, 0.75);
        ASSERT_EQ(Render(mDevice, source, dest, operation), 0);
        // Invert works in place, so a copy is inverted. The assertion stops the test if that
        // fails, since the reference below would be meaningless.
        Matrix inverse = matrix;
        ASSERT_TRUE(inverse.Invert(false));
        std::vector<Pixel> const pixels = source.Download();
        ExpectPixels(dest,
                     [&](int x, int y) {
                         // Matrices work on pixel centres, while StraightBilinear counts from the
                         // centre of pixel 0. That is why 0.5 is added before the mapping and
                         // taken off after it: under an identity, x = 2 becomes 2.5 and then 2
                         // again, a sample exactly on pixel 2.
                         double const cx = x + 0.5;
                         double const cy = y + 0.5;
                         Pixel p = StraightBilinear(pixels, 9, 7,
                                                    cx * inverse(0, 0) + cy * inverse(1, 0) + inverse(2, 0) - 0.5,
                                                    cx * inverse(0, 1) + cy * inverse(1, 1) + inverse(2, 1) - 0.5);
                         // The operation's opacity of 0.75 scales alpha alone. The pixel is
                         // straight, so its colours must not change.
                         p[3] = std::clamp(p[3] * 0.75, 0.0, 1.0);
                         return p;
                     },
                     {1e-4 + ToleranceOf(format).mAbsolute, 2.0 * ToleranceOf(format).mRelative});
    }
}

// Three sub-frames moving one pixel to the right each: two samples, the source pixel and its left
// neighbour, averaged with premultiplied alpha (the first column sees half of a transparent sample).
TEST_P(TransformTest, MotionBlurAveragesTheSubFrames)
{
    for (SampleQuality const quality : {SampleQuality{kSamplingMethod_NearestNeighbor, kSamplingSharpness_NA},
                                        SampleQuality{kSamplingMethod_Bilinear, kSamplingSharpness_NA}}) {
        DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5);
        source.Upload([](int x, int y) { return TestPixel(x, y, true); });
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 7, 5);
        // Three matrices bound two intervals, and the expected result has one sample for each
        // interval: shifts of 0 and 1, with the last matrix only closing the second interval.
        TransformOperation const operation =
            OperationOf(quality, {Translate(0, 0), Translate(1, 0), Translate(2, 0)}, source, dest);
        ASSERT_TRUE(operation.IsMotionBlur());
        ASSERT_EQ(Render(mDevice, source, dest, operation), 0);
        std::vector<Pixel> const pixels = source.Download();
        ExpectPixels(dest,
                     [&](int x, int y) {
                         // At x = 0 the neighbour to the left is missing but the divisor stays 2,
                         // so the column has half its alpha while unpremultiplying restores its
                         // full colour.
                         Pixel sum{0, 0, 0, 0};
                         for (int from : {x, x - 1}) {
                             if (from < 0)
                                 continue;
                             Pixel const p = Premultiplied(At(pixels, 7, from, y));
                             for (size_t c = 0; c < 4; ++c)
                                 sum[c] += p[c] / 2.0;
                         }
                         return Unpremultiplied(sum);
                     },
                     {2e-5, 2e-5});
    }
}

// A shift by a fraction of a pixel puts every sample between pixels, where the bicubic weights depend on
// the sharpness (a = -0.6 smooth, -0.75 sharp): each pixel whose 4 x 4 window lies inside the opaque
// source against the bicubic sum in double precision. The single matrix takes the straight sampler,
// three equal matrices the premultiplied one.
TEST_P(TransformTest, BicubicSamplesBetweenPixelsByTheirSharpness)
{
    int const width = 11, height = 9;
    double const shiftX = 0.3, shiftY = 0.6;
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
    // With alpha at 1 throughout, straight and premultiplied sampling give the same sum, so a
    // single reference can serve both samplers.
    source.Upload([](int x, int y) {
        Pixel pixel = TestPixel(x, y, true);
        pixel[3] = 1.0;
        return pixel;
    });
    std::vector<Pixel> const pixels = source.Download();
    struct Case {
        SamplingSharpness mSharpness;
        double mA;
        int mMatrices;
    };
    std::vector<std::vector<Pixel>> results;
    for (Case const& c : {Case{kSamplingSharpness_Smooth, -0.6, 1}, Case{kSamplingSharpness_Sharp, -0.75, 1},
                          Case{kSamplingSharpness_Smooth, -0.6, 3}, Case{kSamplingSharpness_Sharp, -0.75, 3}}) {
        SCOPED_TRACE("a " + std::to_string(c.mA) + ", matrices " + std::to_string(c.mMatrices));
        DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, width, height);
        // The parentheses select the constructor taking a count and a value, which gives
        // c.mMatrices equal copies. The average of equal sub-frames is the single sample itself,
        // so the reference needs no averaging.
        std::vector<Matrix> const matrices(static_cast<size_t>(c.mMatrices), Translate(shiftX, shiftY));
        ASSERT_EQ(Render(mDevice, source, dest,
                         OperationOf({kSamplingMethod_BicubicAreaSample, c.mSharpness}, matrices, source, dest)),
                  0);
        std::vector<Pixel> const actual = dest.Download();
        int compared = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The sample position in pixel indices. The half pixels of the two centre
                // conventions cancel for a pure shift.
                double const sx = x - shiftX, sy = y - shiftY;
                int const ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
                // Windows that cross an edge are left out because they would include transparent
                // samples. With these shifts ix = x - 1 and iy = y - 1, so x runs from 2 to 9 and
                // y from 2 to 7.
                if (ix - 1 < 0 || iy - 1 < 0 || ix + 2 >= width || iy + 2 >= height)
                    continue;
                Pixel expected{0, 0, 0, 0};
                for (int j = iy - 1; j <= iy + 2; ++j)
                    for (int i = ix - 1; i <= ix + 2; ++i) {
                        // The kernel is separable, so the two one-dimensional weights multiply.
                        // Along x the four distances are -1.7, -0.7, 0.3 and 1.3, along y -1.4,
                        // -0.4, 0.6 and 1.6.
                        double const weight = Keys(i - sx, c.mA) * Keys(j - sy, c.mA);
                        for (size_t k = 0; k < 4; ++k)
                            expected[k] += weight * At(pixels, width, i, j)[k];
                    }
                EXPECT_TRUE(PixelsNear({At(actual, width, x, y)}, {expected}, 2e-5, 2e-5)) << "at " << x << ", " << y;
                ++compared;
            }
        // Keeps the test from passing on nothing: a wrong range check above would skip pixels
        // without failing a comparison.
        EXPECT_EQ(compared, 8 * 6);
        EXPECT_TRUE(dest.PaddingIntact());
        results.push_back(actual);
    }
    ASSERT_EQ(results.size(), 4u);
    // The first two results differ in sharpness alone. If the kernel ignored it, the two images
    // would agree and this would fail.
    EXPECT_FALSE(PixelsNear(results[0], results[1], 1e-3));
}

// An operation with a singular matrix draws nothing; one without matrices is refused.
TEST_P(TransformTest, SingularAndEmptyOperationsDrawNothing)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    source.Upload([](int x, int y) { return TestPixel(x, y); });
    DeviceImage dest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    SampleQuality const quality{kSamplingMethod_Bilinear, kSamplingSharpness_NA};
    // Returns success although nothing is drawn; only the empty list in the next call is an error.
    // Both share one destination that was never uploaded, so any pixel without the marker was
    // written by one of them.
    EXPECT_EQ(Render(mDevice, source, dest, OperationOf(quality, {ScaleBy(0, 1)}, source, dest)), 0);
    EXPECT_EQ(Render(mDevice, source, dest, OperationOf(quality, {}, source, dest)), kResult_Failure);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_TRUE(dest.IsMarker(x, y)) << "written at " << x << ", " << y;
}

// The kernels store four-channel float pixels. Matrices that the kernels' single precision cannot hold are
// refused; one that cannot be inverted draws nothing.
TEST_P(TransformTest, RefusesFormatsItsKernelsDoNotStoreAndMatricesTheyCannotHold)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_ARGB_4444_8u, 4, 3);
    DeviceImage dest(mDevice, kPixelFormat_GPU_ARGB_4444_8u, 4, 3);
    SampleQuality const quality{kSamplingMethod_Bilinear, kSamplingSharpness_NA};
    // Half a pixel under bilinear needs interpolation, so this placement is not a translate-only
    // one.
    EXPECT_EQ(Render(mDevice, source, dest, OperationOf(quality, {Translate(0.5, 0)}, source, dest)), kResult_Failure);
    std::vector<std::uint8_t> const bytes = dest.Bytes();
    EXPECT_TRUE(
        std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t inByte) { return inByte == DeviceImage::kMarker; }));

    DeviceImage floats(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 3);
    DeviceImage floatDest(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 4, 3);
    struct Case {
        Matrix mMatrix;
        int mExpected;
    };
    // 1e300 is finite as a double but far beyond the largest float, about 3.4e38, and a scale of
    // 1e-300 has an inverse of 1e300; both are refused. Infinity and NaN do not fit either, yet
    // they count as matrices that cannot be inverted and so return 0.
    for (Case const& c : {Case{Translate(1e300, 0), kResult_Failure}, Case{ScaleBy(1e-300, 1), kResult_Failure},
                          Case{Translate(std::numeric_limits<double>::infinity(), 0), 0},
                          Case{ScaleBy(2, std::numeric_limits<double>::quiet_NaN()), 0}})
        EXPECT_EQ(Render(mDevice, floats, floatDest, OperationOf(quality, {c.mMatrix}, floats, floatDest)), c.mExpected)
            << c.mMatrix(2, 0) << ", " << c.mMatrix(0, 0) << ", " << c.mMatrix(1, 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(floatDest.IsMarker(x, y)) << "written at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Frameworks, TransformTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

// ---- the geometry, on the processor ----

TEST(TransformGeometry, MatricesOfEditingParameters)
{
    // The comparisons of m are exact, without a tolerance. The sine of a rounded multiple of pi is
    // not exactly 0, so two whole turns have to come out as the identity itself and not merely
    // near it.
    Transformation identity;
    EXPECT_EQ(TransformToMatrix(identity, {1, 1}).m, Matrix{}.m);
    Transformation full = identity;
    full.mRotation = -720.0;
    full.mSkewAxis = 30.0; // without a skew the axis is not used
    EXPECT_EQ(TransformToMatrix(full, {1, 1}).m, Matrix{}.m);

    // Anchor (2, 1) onto position (10, 20), twice as wide, on pixels twice as wide as high: the anchor
    // lands on the position and a source step of one pixel along x moves two destination pixels.
    Transformation placed = identity;
    placed.mAnchor = {2, 1};
    placed.mPosition = {10, 20};
    placed.mScaleX = 2.0;
    // The checks multiply the row vector (2, 1, 1) by the matrix. As matrix(0, 0) is 2 and nothing
    // is turned or skewed, the x offset has to be 10 - 2 * 2 = 6.
    Matrix const matrix = TransformToMatrix(placed, {2, 1});
    EXPECT_DOUBLE_EQ(2 * matrix(0, 0) + 1 * matrix(1, 0) + matrix(2, 0), 10.0);
    EXPECT_DOUBLE_EQ(2 * matrix(0, 1) + 1 * matrix(1, 1) + matrix(2, 1), 20.0);
    EXPECT_DOUBLE_EQ(matrix(0, 0), 2.0);
}

// In the last case the true asks for inverted matrices: Translate(2, 0) takes the columns 0 to 10
// back to -2 to 8, and the margin of 1 widens that to -3 to 9, which is 12 wide. In the overflow
// cases a left edge of -2^30 with a width of INT_MAX ends at 2^30 - 1; one more would make the
// width 2^31, too large for an int.
TEST(TransformGeometry, BoundsRoundHalvesUpward)
{
    Rect const square{0, 0, 10, 10};
    auto same = [](Rect inA, Rect inB) {
        return inA.x == inB.x && inA.y == inB.y && inA.width == inB.width && inA.height == inB.height;
    };
    EXPECT_TRUE(same(TransformedBounds(square, Matrix{}), {0, 0, 10, 10}));
    // The edges 0.5 and 10.5 go to 1 and 11, so the width stays 10. Below, -0.5 goes to 0 and 9.5
    // to 10; rounding halves away from zero would give -1 there and a width of 11.
    EXPECT_TRUE(same(TransformedBounds(square, Translate(0.5, 0.5)), {1, 1, 10, 10}));
    EXPECT_TRUE(same(TransformedBounds(square, Translate(-0.5, -0.5)), {0, 0, 10, 10}));
    EXPECT_TRUE(same(TransformedBoundsUnion(Rect{}, {Matrix{}}, 0, false), {0, 0, 0, 0}));
    // Bounds beyond the integers are held within 2^30 of 0, so that their widths are ints too.
    for (double const scale : {1e300, std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(same(TransformedBounds(Rect{-10, -10, 20, 20}, ScaleBy(scale, 1)), {-(1 << 30), -10, INT_MAX, 20}))
            << scale;
    // A singular matrix cannot be inverted and adds nothing.
    EXPECT_TRUE(same(TransformedBoundsUnion(square, {ScaleBy(0, 1), Translate(2, 0)}, 1, true), {-3, -1, 12, 12}));
}

TEST(TransformGeometry, NonLinearSubframeMotion)
{
    // Fewer than two matrices describe no motion. Otherwise equal translation steps count as
    // linear: 2 and 2 pass, 2 and 3 do not, and a scale change of 1 percent between two matrices
    // is already non-linear.
    EXPECT_FALSE(IsNonLinearSubframeMotion({}));
    EXPECT_FALSE(IsNonLinearSubframeMotion({Translate(5, 5)}));
    EXPECT_FALSE(IsNonLinearSubframeMotion({Translate(0, 0), Translate(2, 0), Translate(4, 0)}));
    EXPECT_TRUE(IsNonLinearSubframeMotion({Translate(0, 0), Translate(2, 0), Translate(5, 0)}));
    EXPECT_TRUE(IsNonLinearSubframeMotion({Matrix{}, ScaleBy(1.01, 1)}));
}

TEST(TransformGeometry, OperationRadiiAndTranslations)
{
    FrameGeometry const frame({0, 0}, {20, 10});
    auto operation = [&](SamplingMethod inMethod, std::vector<Matrix> const& inMatrices) {
        return TransformOperation({inMethod, kSamplingSharpness_NA}, inMatrices, true, frame, frame, {0, 0, 20, 10},
                                  boost::none, 1.0, false);
    };
    EXPECT_TRUE(operation(kSamplingMethod_Bilinear, {Translate(3, 4)}).IsTranslateOnly());
    EXPECT_FALSE(operation(kSamplingMethod_Bilinear, {Translate(3.5, 4)}).IsTranslateOnly());
    // The nearest-neighbour method takes a single source pixel even at a fractional shift, so the
    // operation remains a plain copy with an offset.
    EXPECT_TRUE(operation(kSamplingMethod_NearestNeighbor, {Translate(3.5, 4)}).IsTranslateOnly());
    // The inverse scales are 2 and 4 source pixels per destination pixel. The radii are half of
    // those, 1 and 2, and the area is their product, 8.
    TransformOperation const halved = operation(kSamplingMethod_Bilinear, {ScaleBy(0.5, 0.25)});
    EXPECT_FALSE(halved.IsTranslateOnly());
    EXPECT_DOUBLE_EQ(halved.MatrixRadii()[0].mXRadius, 1.0);
    EXPECT_DOUBLE_EQ(halved.MatrixRadii()[0].mYRadius, 2.0);
    EXPECT_DOUBLE_EQ(halved.MatrixRadii()[0].mArea, 8.0);

    // Two equal matrices are both kept, but without movement between them they are not motion
    // blur.
    TransformOperation const same = operation(kSamplingMethod_Bilinear, {ScaleBy(2, 2), ScaleBy(2, 2)});
    EXPECT_FALSE(same.IsMotionBlur());
    EXPECT_TRUE(same.ShouldInterpolateEndMatrices());
    EXPECT_EQ(same.NumMatrices(), 2);
    EXPECT_DOUBLE_EQ(same.InvertedMatrices()[0](0, 0), 0.5);

    TransformOperation const flat = operation(kSamplingMethod_Bilinear, {ScaleBy(0, 1)});
    // A singular matrix has no inverse to measure, and its radius is NaN. NaN is unequal to
    // itself, so it takes std::isnan to check for it.
    EXPECT_TRUE(std::isnan(flat.MatrixRadii()[0].mXRadius));
    EXPECT_FALSE(flat.IsDrawable());
    EXPECT_FALSE(operation(kSamplingMethod_Bilinear, {}).IsDrawable());

    // Handed in destination to source: the operation keeps them as its inverses.
    TransformOperation const reversed({kSamplingMethod_Bilinear, kSamplingSharpness_NA}, {ScaleBy(2, 2)}, false, frame,
                                      frame, {0, 0, 20, 10}, boost::none, 1.0, false);
    EXPECT_DOUBLE_EQ(reversed.Matrices()[0](0, 0), 0.5);
    EXPECT_DOUBLE_EQ(reversed.InvertedMatrices()[0](0, 0), 2.0);
}

// The destination reachable through one matrix is limited to the mask's rectangle unless the mask's flag
// says otherwise.
class ClippedOperation : public TransformOperation {
public:
    using TransformOperation::CalculateClippedDestRect;
    using TransformOperation::TransformOperation;
};

// ClippedOperation re-exports CalculateClippedDestRect and inherits the base constructors, so the
// test can build an operation directly and call that step without rendering.
TEST(TransformGeometry, MaskLimitsTheReachableDestination)
{
    FrameGeometry const frame({0, 0}, {20, 10});
    for (MaskFlags const flags : {MaskFlags{0}, kMaskFlag_DoNotClip}) {
        ClippedOperation const operation({kSamplingMethod_Bilinear, kSamplingSharpness_NA}, {Matrix{}}, true, frame,
                                         frame, {0, 0, 20, 10}, MaskGeometry({2, 3}, {5, 4}, {0, 0}, flags), 1.0,
                                         false);
        Rect const clipped = operation.CalculateClippedDestRect();
        // The mask has its origin at (2, 3) and a size of 5 x 4, which lies wholly inside the 20 x
        // 10 destination, so the clipped result is the mask's rectangle itself. With the flag set,
        // the full destination remains.
        std::array<int, 4> const expected = flags == 0 ? std::array{2, 3, 5, 4} : std::array{0, 0, 20, 10};
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        EXPECT_EQ((std::array{clipped.x, clipped.y, clipped.width, clipped.height}), expected);
    }
}

} // namespace
} // namespace KR::Testing
