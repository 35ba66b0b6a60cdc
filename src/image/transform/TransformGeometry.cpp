/*
 * Builds matrices from transformations and works out which integer rectangles they cover and
 * whether a series of them moves evenly. Points are row vectors multiplied from the left, so
 * translation sits in row 2 and a product applies its left factor first. The helpers set only some
 * elements and rely on a default Matrix being the identity. Rectangle results pass through
 * FromEdges, which holds edges within kEdgeLimit so that widths still fit an int.
 */
#include "image/transform/TransformInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KR {
namespace {

// Turns degrees into radians by multiplication.
constexpr double kDegrees = 0.017453292519943295;

Matrix Scaling(double inX, double inY)
{
    Matrix matrix;
    matrix(0, 0) = inX;
    matrix(1, 1) = inY;
    return matrix;
}

// Appends a rotation, applied after what ioMatrix already does. Whole turns are removed first: 450
// becomes 90, and 720 becomes 0 and leaves the matrix exactly as it was.
void Rotate(Matrix& ioMatrix, double inDegrees)
{
    double const angle = std::fmod(inDegrees, 360.0);
    if (angle == 0.0)
        return;
    double const theta = angle * kDegrees;
    Matrix rotation;
    rotation(0, 0) = std::cos(theta);
    // At 90 degrees the point (1, 0) goes to (0, 1).
    rotation(0, 1) = std::sin(theta);
    rotation(1, 0) = -std::sin(theta);
    rotation(1, 1) = std::cos(theta);
    ioMatrix = ioMatrix * rotation;
}

} // namespace

Matrix Translation(double inX, double inY)
{
    Matrix matrix;
    matrix(2, 0) = inX;
    matrix(2, 1) = inY;
    return matrix;
}

Rect FromEdges(i64 inLeft, i64 inTop, i64 inRight, i64 inBottom)
{
    // Edges are clamped before the subtraction, so an oversized rectangle loses its far part
    // instead of overflowing.
    auto const held = [](i64 inEdge) { return static_cast<int>(std::clamp(inEdge, -kEdgeLimit, kEdgeLimit - 1)); };
    int const left = held(inLeft);
    int const top = held(inTop);
    return {left, top, held(inRight) - left, held(inBottom) - top};
}

// The sums are made in 64 bits. A margin of 2 turns {10, 10, 20, 20} into {8, 8, 24, 24}.
Rect Grown(Rect inRect, int inMargin)
{
    return FromEdges(i64{inRect.x} - inMargin, i64{inRect.y} - inMargin, i64{inRect.x} + inRect.width + inMargin,
                     i64{inRect.y} + inRect.height + inMargin);
}

void Unite(Rect& ioUnion, Rect inRect)
{
    // An empty rectangle adds nothing, wherever it lies, so a union can start from an empty one.
    // Uniting {0, 0, 10, 10} with {20, 5, 10, 10} gives {0, 0, 30, 15}.
    if (ioUnion.IsEmpty()) {
        ioUnion = inRect;
        return;
    }
    if (inRect.IsEmpty())
        return;
    ioUnion = FromEdges(std::min(ioUnion.x, inRect.x), std::min(ioUnion.y, inRect.y),
                        std::max(i64{ioUnion.x} + ioUnion.width, i64{inRect.x} + inRect.width),
                        std::max(i64{ioUnion.y} + ioUnion.height, i64{inRect.y} + inRect.height));
}

namespace {

int RoundHalfUp(double inValue)
{
    // Halves go towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
    double const rounded = std::floor(inValue + 0.5);
    // Bounds of a degenerate matrix stay inside the integers, and so do their widths.
    constexpr double kLimit = static_cast<double>(kEdgeLimit);
    // NaN and values beyond int have no defined conversion, so both are dealt with before the
    // cast.
    return static_cast<int>(std::isnan(rounded) ? 0.0 : std::clamp(rounded, -kLimit, kLimit));
}

// Where the matrix sends the point (0, 0), after division by the homogeneous element.
std::array<double, 2> Origin(Matrix const& inMatrix)
{
    return {inMatrix(2, 0) / inMatrix(2, 2), inMatrix(2, 1) / inMatrix(2, 2)};
}

} // namespace

bool IsNearlyEqual(double inA, double inB)
{
    double hi = std::max(inA, inB);
    double lo = std::min(inA, inB);
    // Two negative values are mirrored to positive ones, so that hi is the larger magnitude: -5
    // and -3 become lo 3 and hi 5.
    if (hi < 0.0) {
        double const negatedLo = -lo;
        lo = -hi;
        hi = negatedLo;
    }
    // The tolerance grows with hi, being 1e-6 at a million, and has a fixed floor for values near
    // zero.
    return hi - lo < std::max(1.000088900582341e-12, hi * 1e-12);
}

// The order of the products is the order of the steps: anchor to the origin, scale, rotate, skew,
// then move to the position. Changing it changes the result.
Matrix TransformToMatrix(Transformation const& inTransformation, qelmediatypes::PixelAspectRatio inPixelAspectRatio)
{
    // A ratio without a denominator counts as square pixels.
    double const aspect = inPixelAspectRatio.mDenominator != 0 && inPixelAspectRatio.mNumerator != 0
                              ? static_cast<double>(inPixelAspectRatio.mNumerator) / inPixelAspectRatio.mDenominator
                              : 1.0;
    Matrix matrix = Translation(-inTransformation.mAnchor.x, -inTransformation.mAnchor.y);
    // Stretched to square pixels before rotation and skew, which would otherwise distort the
    // angles; the inverse scaling near the end undoes it.
    if (aspect != 1.0)
        matrix = matrix * Scaling(aspect, 1.0);
    if (inTransformation.mScaleX != 1.0 || inTransformation.mScaleY != 1.0)
        matrix = matrix * Scaling(inTransformation.mScaleX, inTransformation.mScaleY);
    Rotate(matrix, inTransformation.mRotation);
    if (inTransformation.mSkew != 0.0) {
        // The skew axis is turned into line with the shear and turned back afterwards.
        Rotate(matrix, inTransformation.mSkewAxis);
        Matrix shear;
        // Shifts x by -y * tan(skew): at 45 degrees (0, 10) goes to (-10, 10).
        shear(1, 0) = -std::tan(inTransformation.mSkew * kDegrees);
        matrix = matrix * shear;
        Rotate(matrix, -inTransformation.mSkewAxis);
    }
    if (1.0 / aspect != 1.0)
        matrix = matrix * Scaling(1.0 / aspect, 1.0);
    return matrix * Translation(inTransformation.mPosition.x, inTransformation.mPosition.y);
}

std::vector<Matrix> TransformsToMatrices(std::vector<Transformation> const& inTransformations,
                                         qelmediatypes::PixelAspectRatio inPixelAspectRatio)
{
    std::vector<Matrix> matrices;
    matrices.reserve(inTransformations.size());
    for (Transformation const& transformation : inTransformations)
        matrices.push_back(TransformToMatrix(transformation, inPixelAspectRatio));
    return matrices;
}

Rect TransformedBounds(Rect inRect, Matrix const& inMatrix)
{
    double const left = inRect.x;
    double const top = inRect.y;
    double const right = static_cast<double>(inRect.x) + inRect.width;
    double const bottom = static_cast<double>(inRect.y) + inRect.height;
    // Starting from the infinities lets the first corner set all four bounds.
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (std::array<double, 2> const corner :
         {std::array{left, top}, std::array{right, top}, std::array{right, bottom}, std::array{left, bottom}}) {
        // All four corners are needed, as rotation can make a different one the extreme. There is
        // no division by the homogeneous element, so the matrix is taken as affine.
        double const x = corner[0] * inMatrix(0, 0) + corner[1] * inMatrix(1, 0) + inMatrix(2, 0);
        double const y = corner[0] * inMatrix(0, 1) + corner[1] * inMatrix(1, 1) + inMatrix(2, 1);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // Edges go to the nearest integer, not outwards: 0.6 to 9.4 becomes 1 to 9.
    return FromEdges(RoundHalfUp(minX), RoundHalfUp(minY), RoundHalfUp(maxX), RoundHalfUp(maxY));
}

Rect TransformedBoundsUnion(Rect inRect, std::vector<Matrix> const& inMatrices, int inMargin, bool inInvert)
{
    Rect result;
    if (inRect.IsEmpty())
        return result;
    for (Matrix const& matrix : inMatrices) {
        Rect bounds;
        if (inInvert) {
            Matrix inverse = matrix;
            // A matrix without an inverse is left out of the union; if none has one, the result is
            // the default Rect.
            if (!inverse.Invert(false))
                continue;
            // Here the margin is added after mapping and keeps its size; in the other branch it is
            // mapped too, so a margin of 2 under a scale of 3 becomes 6.
            bounds = Grown(TransformedBounds(inRect, inverse), inMargin);
        } else {
            bounds = TransformedBounds(Grown(inRect, inMargin), matrix);
        }
        Unite(result, bounds);
    }
    return result;
}

// Tests three things in turn: even steps, equal halves of the path, and an unchanged linear part.
// Fewer than two matrices count as linear.
bool IsNonLinearSubframeMotion(std::vector<Matrix> const& inMatrices)
{
    size_t const count = inMatrices.size();
    if (count < 2)
        return false;
    std::array<double, 2> const first = Origin(inMatrices[0]);
    std::array<double, 2> const second = Origin(inMatrices[1]);
    double const stepX = second[0] - first[0];
    double const stepY = second[1] - first[1];
    for (size_t i = 2; i < count; ++i) {
        std::array<double, 2> const from = Origin(inMatrices[i - 1]);
        std::array<double, 2> const to = Origin(inMatrices[i]);
        // Every step is compared with the first one. The negated comparison also makes a NaN count
        // as non-linear.
        if (!(std::fabs(to[0] - from[0] - stepX) < 0.9) || !(std::fabs(to[1] - from[1] - stepY) < 0.9))
            return true;
    }
    // An odd count has a true middle: 6 matrices are cut to 5, with the middle at index 2 and the
    // last at 4.
    size_t const odd = count % 2 == 1 ? count : count - 1;
    if (odd >= 3) {
        std::array<double, 2> const middle = Origin(inMatrices[odd / 2]);
        std::array<double, 2> const last = Origin(inMatrices[odd - 1]);
        double const firstHalf = std::hypot(middle[0] - first[0], middle[1] - first[1]);
        double const secondHalf = std::hypot(last[0] - middle[0], last[1] - middle[1]);
        // Catches drift that single steps hide: steps of 10, 10, 10.8 and 10.8 each pass the 0.9
        // test, but the halves are 20 and 21.6.
        if (!(std::fabs(firstHalf - secondHalf) <= 1.5))
            return true;
    }
    // Elements 0, 1, 3 and 4 hold scale, rotation and skew, so a change in any of these is
    // non-linear even when the origin moves evenly.
    for (Matrix const& matrix : inMatrices)
        for (int element : {0, 1, 3, 4})
            if (!IsNearlyEqual(matrix.m[static_cast<size_t>(element)], inMatrices[0].m[static_cast<size_t>(element)]))
                return true;
    return false;
}

} // namespace KR
