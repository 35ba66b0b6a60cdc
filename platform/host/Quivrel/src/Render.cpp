/*
 * Fills float pictures, finds the address of a pixel and blurs by recursive filtering. A blur
 * loads the source into doubles, places it in a picture of the destination's size, runs up to two
 * passes over that copy and stores the result at the end. Each pass takes one row or column at a
 * time through Premultiplied, FilterLine and Straight. No state is kept between calls, and the
 * caller's destination is written only by the final Store.
 */
#include <Quivrel/Render.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using Pixel = std::array<double, 4>; // B, G, R, A

constexpr std::int32_t kPixelBytes = 16;
constexpr double kMaxRadius = 1000.0;
constexpr double kTransparentAlpha = 8e-6;
constexpr double kGamma = 2.4;

// The second-order approximation of the Gaussian of unit deviation: h(n) = (a0 cos(w n) + a1 sin(w n))
// exp(b n) for n >= 0, mirrored for n < 0.
constexpr double kA0 = 0.9629;
constexpr double kA1 = 1.942;
constexpr double kB = -1.26;
constexpr double kW = 0.8448;

bool IsPicture(void const* inPicture, std::int32_t inRowBytes, std::int32_t inWidth, std::int32_t inHeight)
{
    // A width or height of 0 is accepted as an empty picture, on which the loops of Fill do
    // nothing.
    return inPicture && inWidth >= 0 && inHeight >= 0 && inRowBytes >= kPixelBytes * inWidth;
}

QV_Result Fill(void* ioPicture, std::int32_t inRowBytes, std::int32_t inWidth, std::int32_t inHeight,
               QV_PixelFormat inFormat, float inColor)
{
    if (inFormat != QV_PixelFormat_BGRA_4444_32f)
        return QV_Result_UnsupportedFormat;
    if (!IsPicture(ioPicture, inRowBytes, inWidth, inHeight))
        return QV_Result_BadParameter;
    float const pixel[4] = {inColor, inColor, inColor, 0.0f};
    for (std::int32_t y = 0; y < inHeight; ++y) {
        // The row number is widened before the multiplication, so offsets beyond 2 GB do not
        // overflow 32 bits.
        auto* const row = static_cast<unsigned char*>(ioPicture) + static_cast<std::ptrdiff_t>(y) * inRowBytes;
        for (std::int32_t x = 0; x < inWidth; ++x)
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * kPixelBytes, pixel, sizeof pixel);
    }
    return QV_Result_Success;
}

// A float picture read and written as pixels of doubles.
struct Picture {
    // Rows follow each other without padding, unlike the caller's pictures, so At needs only the
    // width. At does not check its coordinates.
    std::int32_t mWidth;
    std::int32_t mHeight;
    std::vector<Pixel> mPixels;

    Pixel& At(std::int32_t inX, std::int32_t inY)
    {
        return mPixels[static_cast<std::size_t>(inY) * static_cast<std::size_t>(mWidth) +
                       static_cast<std::size_t>(inX)];
    }
};

Picture Load(void const* inSource, std::int32_t inRowBytes, std::int32_t inWidth, std::int32_t inHeight)
{
    Picture picture{inWidth, inHeight, std::vector<Pixel>(static_cast<std::size_t>(inWidth) * inHeight)};
    for (std::int32_t y = 0; y < inHeight; ++y)
        for (std::int32_t x = 0; x < inWidth; ++x) {
            float values[4];
            std::memcpy(values,
                        static_cast<unsigned char const*>(inSource) + static_cast<std::ptrdiff_t>(y) * inRowBytes +
                            static_cast<std::ptrdiff_t>(x) * kPixelBytes,
                        sizeof values);
            picture.At(x, y) = {values[0], values[1], values[2], values[3]};
        }
    return picture;
}

void Store(Picture& inPicture, void* outDestination, std::int32_t inRowBytes)
{
    for (std::int32_t y = 0; y < inPicture.mHeight; ++y)
        for (std::int32_t x = 0; x < inPicture.mWidth; ++x) {
            Pixel const& pixel = inPicture.At(x, y);
            float const values[4] = {static_cast<float>(pixel[0]), static_cast<float>(pixel[1]),
                                     static_cast<float>(pixel[2]), static_cast<float>(pixel[3])};
            std::memcpy(static_cast<unsigned char*>(outDestination) + static_cast<std::ptrdiff_t>(y) * inRowBytes +
                            static_cast<std::ptrdiff_t>(x) * kPixelBytes,
                        values, sizeof values);
        }
}

// The picture centred in one of inWidth x inHeight, transparent black around it.
Picture Centred(Picture& inPicture, std::int32_t inWidth, std::int32_t inHeight)
{
    // The new vector's pixels start as zeros, which is the transparent black that stays wherever
    // the source does not reach.
    Picture placed{inWidth, inHeight, std::vector<Pixel>(static_cast<std::size_t>(inWidth) * inHeight)};
    // The shift rounds down for negative differences too, where a division by 2 would round
    // towards 0. A source 5 wide in a destination 2 wide gives -3 >> 1 = -2, so columns 2 and 3
    // are kept.
    std::int32_t const left = (inWidth - inPicture.mWidth) >> 1;
    std::int32_t const top = (inHeight - inPicture.mHeight) >> 1;
    for (std::int32_t y = 0; y < inHeight; ++y)
        for (std::int32_t x = 0; x < inWidth; ++x) {
            std::int32_t const sx = x - left;
            std::int32_t const sy = y - top;
            if (sx >= 0 && sy >= 0 && sx < inPicture.mWidth && sy < inPicture.mHeight)
                placed.At(x, y) = inPicture.At(sx, sy);
        }
    return placed;
}

double SignedPower(double inValue, double inExponent)
{
    // A power of a negative number with a fractional exponent is NaN, so the power is taken of the
    // magnitude and the sign put back.
    return std::copysign(std::pow(std::fabs(inValue), inExponent), inValue);
}

Pixel Premultiplied(Pixel inPixel, bool inLinearize)
{
    if (inLinearize)
        inPixel[3] = std::clamp(inPixel[3], 0.0, 1.0);
    // The power comes before the multiplication by alpha, and Straight undoes the two in reverse
    // order. With inLinearize, 0.5 at alpha 0.5 becomes about 0.189 * 0.5 = 0.095, and Straight
    // turns that back into 0.5.
    for (std::size_t c = 0; c < 3; ++c)
        inPixel[c] = (inLinearize ? SignedPower(inPixel[c], kGamma) : inPixel[c]) * inPixel[3];
    return inPixel;
}

Pixel Straight(Pixel inPixel, bool inLinearize)
{
    // The filter's weights are not all positive, so a filtered alpha can leave [0, 1] even when
    // its inputs lie inside.
    double const alpha = std::clamp(inPixel[3], 0.0, 1.0);
    // This also keeps the divisions below away from a zero alpha.
    if (alpha <= kTransparentAlpha)
        return {0.0, 0.0, 0.0, 0.0};
    for (std::size_t c = 0; c < 3; ++c)
        inPixel[c] = inLinearize ? SignedPower(inPixel[c] / alpha, 1.0 / kGamma) : inPixel[c] / alpha;
    inPixel[3] = alpha;
    return inPixel;
}

// The recursions of deviation inSigma: y[n] = b0 x[n] + b1 x[n-1] - d1 y[n-1] - d2 y[n-2] forwards and
// y[n] = c1 x[n+1] + c2 x[n+2] - d1 y[n+1] - d2 y[n+2] backwards, scaled so that their summed response to
// a constant line is that constant.
struct Recursion {
    // The b weights apply to the forward inputs and the c weights to the backward ones; both
    // directions share the feedback weights d.
    double mB0, mB1, mC1, mC2, mD1, mD2;
};

// Needs a deviation above 0, since it divides by it. Pass is called only with such radii.
Recursion RecursionOf(double inSigma)
{
    double const decay = std::exp(kB / inSigma);
    double const angle = kW / inSigma;
    Recursion r{
        kA0,          decay * (kA1 * std::sin(angle) - kA0 * std::cos(angle)), 0.0, 0.0, -2.0 * decay * std::cos(angle),
        decay * decay};
    // These make the backward response the mirror of the forward one without its centre. One step
    // after a single 1, the forward recursion gives b1 - d1 b0, which is just c1 one step before
    // it.
    r.mC1 = r.mB1 - r.mD1 * r.mB0;
    r.mC2 = -r.mD2 * r.mB0;
    // Each recursion's gain at frequency 0 is its inputs' weights over 1 + d1 + d2.
    double const gain = (r.mB0 + r.mB1 + r.mC1 + r.mC2) / (1.0 + r.mD1 + r.mD2);
    // The feedback weights stay unscaled, because they set the decay and not the height. At
    // deviation 1 the gain is about 2.43, and b0 goes from 0.9629 to about 0.40.
    for (double* weight : {&r.mB0, &r.mB1, &r.mC1, &r.mC2})
        *weight /= gain;
    return r;
}

// One line of premultiplied pixels filtered in place.
void FilterLine(std::vector<Pixel>& ioLine, Recursion const& inR, bool inRepeatEdge)
{
    // The line must hold at least one pixel, since its first and last are read for the edge.
    // QV_GaussianBlur returns early for empty sizes.
    std::size_t const n = ioLine.size();
    // The backward recursion needs the unfiltered inputs again, so results gather here until both
    // are done.
    std::vector<Pixel> forwards(n);
    for (std::size_t c = 0; c < 4; ++c) {
        // The input before the line counts as 0 in either edge mode; inRepeatEdge changes only the
        // earlier outputs.
        double x1 = 0.0;
        double y1 = inRepeatEdge ? 0.5 * ioLine[0][c] : 0.0;
        double y2 = y1;
        for (std::size_t i = 0; i < n; ++i) {
            double const y = inR.mB0 * ioLine[i][c] + inR.mB1 * x1 - inR.mD1 * y1 - inR.mD2 * y2;
            x1 = ioLine[i][c];
            y2 = y1;
            y1 = y;
            forwards[i][c] = y;
        }
        x1 = 0.0;
        double x2 = 0.0;
        y1 = inRepeatEdge ? 0.5 * ioLine[n - 1][c] : 0.0;
        y2 = y1;
        // The index is tested before it is decremented, so the unsigned loop ends after pixel 0
        // without wrapping.
        for (std::size_t i = n; i-- > 0;) {
            // Uses only inputs to the right of pixel i, which itself enters x1 afterwards. The
            // forward recursion has already counted it, and using it here would count it twice.
            double const y = inR.mC1 * x1 + inR.mC2 * x2 - inR.mD1 * y1 - inR.mD2 * y2;
            x2 = x1;
            x1 = ioLine[i][c];
            y2 = y1;
            y1 = y;
            forwards[i][c] += y;
        }
    }
    ioLine.swap(forwards);
}

// Filters every column (inVertical) or row of the straight picture and leaves it straight.
void Pass(Picture& ioPicture, double inSigma, bool inVertical, bool inRepeatEdge, bool inLinearize)
{
    Recursion const recursion = RecursionOf(std::min(inSigma, kMaxRadius));
    std::int32_t const lines = inVertical ? ioPicture.mWidth : ioPicture.mHeight;
    std::int32_t const length = inVertical ? ioPicture.mHeight : ioPicture.mWidth;
    std::vector<Pixel> line(static_cast<std::size_t>(length));
    for (std::int32_t l = 0; l < lines; ++l) {
        // Premultiplying keeps the colour of transparent pixels out of the blur. Transparent white
        // mixed evenly with opaque black gives colour 0 at alpha 0.5, thus half-transparent black
        // and not grey.
        for (std::int32_t i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] =
                Premultiplied(inVertical ? ioPicture.At(l, i) : ioPicture.At(i, l), inLinearize);
        FilterLine(line, recursion, inRepeatEdge);
        for (std::int32_t i = 0; i < length; ++i)
            (inVertical ? ioPicture.At(l, i) : ioPicture.At(i, l)) =
                Straight(line[static_cast<std::size_t>(i)], inLinearize);
    }
}

} // namespace

QV_Result QV_FillWithTransparentBlack(void* ioPicture, std::int32_t inRowBytes, std::int32_t inWidth,
                                      std::int32_t inHeight, QV_PixelFormat inFormat)
{
    return Fill(ioPicture, inRowBytes, inWidth, inHeight, inFormat, 0.0f);
}

QV_Result QV_FillWithTransparentWhite(void* ioPicture, std::int32_t inRowBytes, std::int32_t inWidth,
                                      std::int32_t inHeight, QV_PixelFormat inFormat)
{
    return Fill(ioPicture, inRowBytes, inWidth, inHeight, inFormat, 1.0f);
}

QV_Result QV_ClipBufferToRect(void* inPicture, std::int32_t inRowBytes, QV_PixelFormat inFormat, std::int32_t inLeft,
                              std::int32_t inTop, void** outRectangle)
{
    if (inFormat != QV_PixelFormat_BGRA_4444_32f)
        return QV_Result_UnsupportedFormat;
    // The row bytes are used as given. With 1600 row bytes, column 3 of row 2 lies 2 * 1600 + 3 *
    // 16 = 3248 bytes in. On an error outRectangle is left untouched.
    if (!inPicture || !outRectangle || inLeft < 0 || inTop < 0)
        return QV_Result_BadParameter;
    *outRectangle = static_cast<unsigned char*>(inPicture) + static_cast<std::ptrdiff_t>(inTop) * inRowBytes +
                    static_cast<std::ptrdiff_t>(inLeft) * kPixelBytes;
    return QV_Result_Success;
}

QV_Result QV_GaussianBlur(void const* inSource, std::int32_t inSourceRowBytes, std::int32_t inSourceWidth,
                          std::int32_t inSourceHeight, QV_PixelFormat inSourceFormat, void* outDestination,
                          std::int32_t inDestinationRowBytes, std::int32_t inDestinationWidth,
                          std::int32_t inDestinationHeight, QV_PixelFormat inDestinationFormat,
                          double inHorizontalRadius, double inVerticalRadius, bool inRepeatEdge, bool inLinearize,
                          QV_BlurDirection inDirection, std::int32_t inChannels)
{
    if (inSourceFormat != QV_PixelFormat_BGRA_4444_32f || inDestinationFormat != QV_PixelFormat_BGRA_4444_32f)
        return QV_Result_UnsupportedFormat;
    if (inChannels != 4)
        return QV_Result_UnsupportedChannels;
    if (!IsPicture(inSource, inSourceRowBytes, inSourceWidth, inSourceHeight) ||
        !IsPicture(outDestination, inDestinationRowBytes, inDestinationWidth, inDestinationHeight) ||
        inSource == outDestination)
        return QV_Result_BadParameter;
    // Comes after the parameter tests, so an empty picture with a null address is still an error.
    // The destination is left as it was.
    if (inSourceWidth < 1 || inSourceHeight < 1 || inDestinationWidth < 1 || inDestinationHeight < 1)
        return QV_Result_Success;
    // A NaN radius fails the comparison and selects no pass, like a radius of 0 or below.
    bool const horizontal =
        (inDirection == QV_BlurDirection_Horizontal || inDirection == QV_BlurDirection_Both) && inHorizontalRadius > 0;
    bool const vertical =
        (inDirection == QV_BlurDirection_Vertical || inDirection == QV_BlurDirection_Both) && inVerticalRadius > 0;
    Picture source = Load(inSource, inSourceRowBytes, inSourceWidth, inSourceHeight);
    Picture picture = Centred(source, inDestinationWidth, inDestinationHeight);
    // With both passes the picture is made straight and premultiplied again in between, so the
    // alpha clamp and the transparency limit also apply to the half-finished result.
    if (vertical)
        Pass(picture, inVerticalRadius, true, inRepeatEdge, inLinearize);
    if (horizontal)
        Pass(picture, inHorizontalRadius, false, inRepeatEdge, inLinearize);
    // Runs without a pass too, which makes the centred copy; inLinearize then has no effect.
    Store(picture, outDestination, inDestinationRowBytes);
    return QV_Result_Success;
}
