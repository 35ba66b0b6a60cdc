/*
 * Works out what a renderer needs from a list of matrices given in either direction: both
 * directions of each matrix, the destination rectangle that can receive pixels, the sampling radii
 * and the stepping through the source. The constructor runs Calculate, which fills the members in
 * a fixed order, because the rectangle needs both matrix lists and the steppings start at the
 * rectangle's corner. Points are row vectors, so the left matrix of a product acts first.
 */
#include "image/transform/TransformInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KR {
namespace {

// Reached once a source step covers less than 0.5 / 127, about 0.0039, of a destination pixel.
constexpr double kMaxRadius = 127.0;
constexpr double kMotionTolerance = 1e-12;

// The far edges are summed in 64 bits, so x + width cannot overflow. Rectangles that merely touch
// give an empty one: spans 0 to 10 and 10 to 20 have left = right = 10.
Rect Intersection(Rect inA, Rect inB)
{
    int const left = std::max(inA.x, inB.x);
    int const top = std::max(inA.y, inB.y);
    i64 const right = std::min(i64{inA.x} + inA.width, i64{inB.x} + inB.width);
    i64 const bottom = std::min(i64{inA.y} + inA.height, i64{inB.y} + inB.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

// The source with a pixel of border on every side.
Rect BorderedSource(ExtentT<int> inExtent)
{
    return FromEdges(-1, -1, i64{inExtent.width} + 1, i64{inExtent.height} + 1);
}

double Length(double inA, double inB, double inC) { return std::sqrt(inA * inA + inB * inB + inC * inC); }

// Half a destination pixel measured in source pixels, from the length of each matrix row: a scale
// of 0.25 on both axes gives radii of 2 and an area of 16. A row of length zero has no such
// measure, so the values stay NaN and the matrix does not count as translate-only.
MatrixRadiiT<double> RadiiOf(Matrix const& inMatrix, SamplingMethod inMethod)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    MatrixRadiiT<double> radii{nan, nan, nan, nan, nan, false};
    double const lengthX = Length(inMatrix(0, 0), inMatrix(0, 1), inMatrix(0, 2));
    double const lengthY = Length(inMatrix(1, 0), inMatrix(1, 1), inMatrix(1, 2));
    if (lengthX == 0.0 || lengthY == 0.0)
        return radii;
    radii.mTranslateX = inMatrix(2, 0);
    radii.mTranslateY = inMatrix(2, 1);
    int const type = inMatrix.Type();
    radii.mIsTranslateOnly = type == 0 || type == 1;
    // Above nearest neighbour a fractional shift needs interpolation: a shift of 10 stays
    // translate-only, one of 10.5 does not.
    if (radii.mIsTranslateOnly && inMethod > kSamplingMethod_NearestNeighbor)
        radii.mIsTranslateOnly =
            radii.mTranslateX == std::floor(radii.mTranslateX) && radii.mTranslateY == std::floor(radii.mTranslateY);
    radii.mXRadius = std::min(0.5 / lengthX, kMaxRadius);
    radii.mYRadius = std::min(0.5 / lengthY, kMaxRadius);
    radii.mArea = radii.mYRadius * radii.mXRadius * 4.0;
    return radii;
}

// Maps the centre of a destination pixel into the source, then goes back from centre to index.
// With an inverse scale of 0.5, destination pixel 0 gives 0.5 * 0.5 - 0.5 = -0.25. The two matrix
// rows are what one step right or one step down adds.
SourceStepping SteppingOf(Matrix const& inMatrix, int inX, int inY)
{
    double const cx = inX + 0.5;
    double const cy = inY + 0.5;
    return {cx * inMatrix(0, 0) + cy * inMatrix(1, 0) + inMatrix(2, 0) - 0.5,
            cx * inMatrix(0, 1) + cy * inMatrix(1, 1) + inMatrix(2, 1) - 0.5,
            {inMatrix(0, 0), inMatrix(0, 1), inMatrix(0, 2)},
            {inMatrix(1, 0), inMatrix(1, 1), inMatrix(1, 2)}};
}

std::array<double, 3> Normalised(std::array<double, 3> inVector)
{
    double const length = Length(inVector[0], inVector[1], inVector[2]);
    if (length == 0.0)
        return inVector;
    return {inVector[0] / length, inVector[1] / length, inVector[2] / length};
}

// Lengths are divided out first, so steps (2, 0, 0) and (3, 0, 0) count as the same direction and
// a pure zoom does not differ.
bool DirectionsDiffer(SourceStepping const& inA, SourceStepping const& inB)
{
    auto differ = [](std::array<double, 3> const& inU, std::array<double, 3> const& inV) {
        std::array<double, 3> const u = Normalised(inU);
        std::array<double, 3> const v = Normalised(inV);
        for (size_t i = 0; i < 3; ++i)
            if (!IsNearlyEqual(u[i], v[i]))
                return true;
        return false;
    };
    return differ(inA.mStepX, inB.mStepX) || differ(inA.mStepY, inB.mStepY);
}

} // namespace

TransformOperation::TransformOperation(SampleQuality inQuality, std::vector<Matrix> inMatrices,
                                       bool inMatricesMapSourceToDest, FrameGeometry inSourceGeometry,
                                       FrameGeometry inDestGeometry, Rect inDestRect,
                                       boost::optional<MaskGeometry> inMask, double inOpacityMultiplier,
                                       bool inApplyFrameOrigins)
    : mQuality(inQuality), mMatrices(std::move(inMatrices)), mMatricesMapSourceToDest(inMatricesMapSourceToDest),
      mSourceGeometry(inSourceGeometry), mDestGeometry(inDestGeometry), mDestRect(inDestRect), mMask(inMask),
      mOpacityMultiplier(inOpacityMultiplier), mApplyFrameOrigins(inApplyFrameOrigins)
{
    Calculate();
}

void TransformOperation::Calculate()
{
    // Every step reads the first matrix: without one there is nothing to compute, and nothing to draw.
    if (mMatrices.empty())
        return;
    // Done before the inversion so that both matrix lists carry the shifts.
    if (mApplyFrameOrigins) {
        PointT<int> const source = mSourceGeometry.Origin();
        PointT<int> const dest = mDestGeometry.Origin();
        Matrix const before = Translation(source.x, source.y);
        Matrix const after = Translation(-(mDestRect.x + dest.x), -(mDestRect.y + dest.y));
        for (Matrix& matrix : mMatrices)
            matrix = before * matrix * after;
    }
    // Several matrices that all match the first still count as a still image.
    for (Matrix const& matrix : mMatrices)
        for (size_t i = 0; i < matrix.m.size(); ++i)
            if (std::fabs(matrix.m[i] - mMatrices.front().m[i]) > kMotionTolerance)
                mIsMotionBlur = true;
    mInvertedMatrices = mMatrices;
    mIsDrawable = true;
    // One matrix that fails to invert makes the whole operation undrawable.
    for (Matrix& matrix : mInvertedMatrices)
        if (!matrix.Invert(false))
            mIsDrawable = false;
    // From here on mMatrices leads from source to destination and mInvertedMatrices back,
    // whichever way the caller gave them.
    if (!mMatricesMapSourceToDest)
        std::swap(mMatrices, mInvertedMatrices);
    mClippedDestRect = CalculateClippedDestRect();
    for (Matrix const& matrix : mMatrices)
        mMatrixRadii.push_back(RadiiOf(matrix, mQuality.mMethod));
    mDoNotInterpolateEndMatrices = false;
    mIsTranslateOnly = !mIsMotionBlur && mMatrixRadii.front().mIsTranslateOnly;
    if (mIsTranslateOnly)
        return;
    mFirstStepping = SteppingOf(mInvertedMatrices.front(), mClippedDestRect.x, mClippedDestRect.y);
    if (!mIsMotionBlur) {
        mLastStepping = mFirstStepping;
        return;
    }
    mLastStepping = SteppingOf(mInvertedMatrices.back(), mClippedDestRect.x, mClippedDestRect.y);
    // With fewer than three matrices the flag stays false.
    if (mQuality.mMethod != kSamplingMethod_NearestNeighbor && mMatrices.size() >= 3)
        mDoNotInterpolateEndMatrices =
            DirectionsDiffer(mFirstStepping, mLastStepping) || IsNonLinearSubframeMotion(mMatrices);
}

// Takes the visible destination back into the source, keeps what meets the bordered source and
// brings that forward again, which leaves the part of the destination where the source can land.
// Each mapping is followed by one pixel of growth, and the last intersection keeps the result
// inside the destination and mask.
Rect TransformOperation::MatrixDestRect(size_t inIndex) const
{
    ExtentT<int> const destExtent = mDestGeometry.Extent();
    ExtentT<int> const sourceExtent = mSourceGeometry.Extent();
    Rect out = Intersection({0, 0, destExtent.width, destExtent.height}, mDestRect);
    if (!out.IsEmpty() && mMask && (mMask->Flags() & kMaskFlag_DoNotClip) == 0) {
        out = Intersection(out, {mMask->mOrigin.x, mMask->mOrigin.y, mMask->mExtent.width, mMask->mExtent.height});
        if (out.IsEmpty())
            return {};
    }
    if (out.IsEmpty())
        return out;
    Rect const source = BorderedSource(sourceExtent);
    Rect const seen = Intersection(Grown(TransformedBounds(out, mInvertedMatrices[inIndex]), 1), source);
    return Intersection(Grown(TransformedBounds(seen, mMatrices[inIndex]), 1), out);
}

Rect TransformOperation::CalculateClippedDestRect() const
{
    Rect result;
    size_t const count = std::min(mMatrices.size(), mInvertedMatrices.size());
    for (size_t i = 0; i < count; ++i)
        Unite(result, MatrixDestRect(i));
    // The sweep below needs a first and a last position. It matters when a source jumps from left
    // of the destination to right of it: both matrices alone give empty rectangles, yet the path
    // between them crosses the picture.
    if (count < 2)
        return result;
    ExtentT<int> const destExtent = mDestGeometry.Extent();
    Rect const clip = Intersection(mDestRect, {0, 0, destExtent.width, destExtent.height});
    if (clip.IsEmpty())
        return result;
    ExtentT<int> const sourceExtent = mSourceGeometry.Extent();
    Rect const source = BorderedSource(sourceExtent);
    Rect const first = TransformedBounds(source, mMatrices.front());
    Rect const last = TransformedBounds(source, mMatrices.back());
    Rect swept = first;
    if (first.IsEmpty())
        swept = last;
    else
        Unite(swept, last);
    // Clipped before the second growth, so a sweep that stays outside the destination by more than
    // a pixel adds nothing.
    Rect const near = Intersection(Grown(swept, 1), clip);
    Unite(result, near.IsEmpty() ? Rect{} : Intersection(Grown(near, 1), clip));
    return result;
}

} // namespace KR
