#pragma once
// Transforms of a source frame into a destination frame, with motion blur.
//
// A transform is a list of matrices, one per sub-frame of the shutter interval. Points are row vectors:
// (x, y, 1) times M gives x' = x m00 + y m10 + m20, y' = x m01 + y m11 + m21; the translation is the third
// row, and "A then B" is the product A B. TransformOperation precomputes from the matrices, the frame
// geometries and the sampling quality what the GPU pass TransformWithMotionBlur needs: the inverted
// (destination-to-source) matrices, the sampling radii of each sub-frame, whether the frame is
// motion-blurred or a pure translation, and the destination rectangle that can be reached. Everything here
// but TransformWithMotionBlur runs on the CPU in double precision.
//
// TransformWithMotionBlur checks its images as Transfers.h describes, and refuses formats other than the
// four-channel floats, matrices whose single-precision inverse is not finite, and a sampling method or
// sharpness that is none of its enumeration's values (traced).

#include <Korrin/Device.h>
#include <Korrin/KernelSupport/TransformOperationTypes.h>
#include <Korrin/Types.h>

#include <qelmediatypes/PixelAspectRatio.h>
#include <qelmediatypes/PixelFormat.h>

#include <boost/optional.hpp>

#include <array>
#include <cmath>
#include <vector>

namespace KR {

template <class T>
struct PointT {
    T x{};
    T y{};
};

template <class T>
struct ExtentT {
    T width{};
    T height{};
};

// Empty when the width or the height is below 1.
template <class T>
struct RectT {
    T x{};
    T y{};
    T width{};
    T height{};

    bool IsEmpty() const { return width < 1 || height < 1; }
    T Right() const { return x + width; }
    T Bottom() const { return y + height; }
};

// Nine elements, row first: m[row * 3 + column]. The identity unless set.
template <class T>
struct MatrixT {
    std::array<T, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    T& operator()(int inRow, int inColumn) { return m[static_cast<size_t>(inRow * 3 + inColumn)]; }
    T operator()(int inRow, int inColumn) const { return m[static_cast<size_t>(inRow * 3 + inColumn)]; }

    friend MatrixT operator*(MatrixT const& inA, MatrixT const& inB)
    {
        MatrixT product;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                product(r, c) = inA(r, 0) * inB(0, c) + inA(r, 1) * inB(1, c) + inA(r, 2) * inB(2, c);
        return product;
    }

    // Inverts in place and says whether it could; a singular matrix (or one with a NaN) is left as it was.
    bool Invert(bool /*inUnused*/)
    {
        MatrixT<T> const& a = *this;
        T const c00 = a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1);
        T const c01 = a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2);
        T const c02 = a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0);
        T const determinant = a(0, 0) * c00 + a(0, 1) * c01 + a(0, 2) * c02;
        if (!(determinant != 0) || !std::isfinite(determinant))
            return false;
        MatrixT<T> inverse;
        inverse(0, 0) = c00;
        inverse(0, 1) = a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2);
        inverse(0, 2) = a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1);
        inverse(1, 0) = c01;
        inverse(1, 1) = a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0);
        inverse(1, 2) = a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2);
        inverse(2, 0) = c02;
        inverse(2, 1) = a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1);
        inverse(2, 2) = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
        for (T& element : inverse.m)
            element /= determinant;
        *this = inverse;
        return true;
    }

    // 0 for the identity, 1 for a pure translation, 2 for anything else.
    int Type() const
    {
        MatrixT<T> const& a = *this;
        bool const linearIdentity = a(0, 0) == 1 && a(0, 1) == 0 && a(0, 2) == 0 && a(1, 0) == 0 && a(1, 1) == 1 &&
                                    a(1, 2) == 0 && a(2, 2) == 1;
        if (!linearIdentity)
            return 2;
        return a(2, 0) == 0 && a(2, 1) == 0 ? 0 : 1;
    }
};

using Matrix = MatrixT<double>;
using Rect = RectT<int>;

// Editing parameters of one sub-frame: the anchor point of the source lands on the position, and scaling,
// rotation and the skew (all in degrees, the skew along the skew axis) happen about it.
struct Transformation {
    PointT<double> mAnchor;
    PointT<double> mPosition;
    double mScaleX = 1.0;
    double mScaleY = 1.0;
    double mRotation = 0.0;
    double mSkew = 0.0;
    double mSkewAxis = 0.0;
};

// Where a buffer's pixel (0, 0) lies in the coordinate space of the matrices, and the buffer's size.
class KR_EXPORT FrameGeometry {
public:
    FrameGeometry(PointT<int> inOrigin, ExtentT<int> inExtent) : mOrigin(inOrigin), mExtent(inExtent) {}
    PointT<int> Origin() const { return mOrigin; }
    ExtentT<int> Extent() const { return mExtent; }

    PointT<int> mOrigin;
    ExtentT<int> mExtent;
};

// Bit 0 clear: the reachable destination is limited to the mask's rectangle.
using MaskFlags = u32;
constexpr MaskFlags kMaskFlag_DoNotClip = 1;

class KR_EXPORT MaskGeometry {
public:
    MaskGeometry(PointT<int> inOrigin, ExtentT<int> inExtent, PointT<int> inOffset, MaskFlags inFlags)
        : mOrigin(inOrigin), mExtent(inExtent), mOffset(inOffset), mFlags(inFlags)
    {
    }
    PointT<int> Offset() const { return mOffset; }
    MaskFlags Flags() const { return mFlags; }

    PointT<int> mOrigin;
    ExtentT<int> mExtent;
    PointT<int> mOffset;
    MaskFlags mFlags;
};

// Per matrix: half the source extent one destination pixel covers along x and y (at most 127), the box's
// area, the translation, and whether the matrix only moves by whole pixels (by any amount for the
// nearest pixel). NaN radii for a matrix that squeezes an axis to nothing.
template <class T>
struct MatrixRadiiT {
    T mXRadius;
    T mYRadius;
    T mArea;
    T mTranslateX;
    T mTranslateY;
    bool mIsTranslateOnly = false;
};

// The source position of the centre of the first destination pixel, and its change per pixel along x and y
// (homogeneous).
struct SourceStepping {
    double mStartX;
    double mStartY;
    std::array<double, 3> mStepX;
    std::array<double, 3> mStepY;
};

class KR_EXPORT TransformOperation {
public:
    // inMatrices map source to destination, or destination to source when inMatricesMapSourceToDest is
    // false. With inApplyFrameOrigins the frames' origins and the destination rectangle's are applied to
    // them. A list with a matrix that cannot be inverted makes an operation that draws nothing; an empty
    // list one that TransformWithMotionBlur refuses. Neither is IsDrawable.
    TransformOperation(SampleQuality inQuality, std::vector<Matrix> inMatrices, bool inMatricesMapSourceToDest,
                       FrameGeometry inSourceGeometry, FrameGeometry inDestGeometry, Rect inDestRect,
                       boost::optional<MaskGeometry> inMask, double inOpacityMultiplier, bool inApplyFrameOrigins);

    SampleQuality Quality() const { return mQuality; }
    std::vector<Matrix> const& Matrices() const { return mMatrices; }
    std::vector<Matrix> const& InvertedMatrices() const { return mInvertedMatrices; }
    std::vector<MatrixRadiiT<double>> const& MatrixRadii() const { return mMatrixRadii; }
    int NumMatrices() const { return static_cast<int>(mMatrices.size()); }
    bool IsMotionBlur() const { return mIsMotionBlur; }
    bool IsTranslateOnly() const { return mIsTranslateOnly; }
    bool ShouldInterpolateEndMatrices() const { return !mDoNotInterpolateEndMatrices; }
    double GetOpacityMultiplier() const { return mOpacityMultiplier; }
    bool IsDrawable() const { return mIsDrawable; }

protected:
    void Calculate();
    Rect CalculateClippedDestRect() const;

private:
    Rect MatrixDestRect(size_t inIndex) const;

    SampleQuality mQuality;
    std::vector<Matrix> mMatrices;
    bool mMatricesMapSourceToDest;
    FrameGeometry mSourceGeometry;
    FrameGeometry mDestGeometry;
    Rect mDestRect;
    boost::optional<MaskGeometry> mMask;
    double mOpacityMultiplier;
    bool mIsMotionBlur = false;
    bool mDoNotInterpolateEndMatrices = false;
    bool mIsTranslateOnly = false;
    bool mApplyFrameOrigins;
    Rect mClippedDestRect;
    std::vector<Matrix> mInvertedMatrices;
    std::vector<MatrixRadiiT<double>> mMatrixRadii;
    SourceStepping mFirstStepping{};
    SourceStepping mLastStepping{};
    bool mIsDrawable = false;
};

// Anchor to the origin, pixel aspect to square units, scale, rotation, skew, back to the pixel aspect,
// then the position.
KR_EXPORT Matrix TransformToMatrix(Transformation const& inTransformation,
                                   qelmediatypes::PixelAspectRatio inPixelAspectRatio);
KR_EXPORT std::vector<Matrix> TransformsToMatrices(std::vector<Transformation> const& inTransformations,
                                                   qelmediatypes::PixelAspectRatio inPixelAspectRatio);

// The bounding rectangle of the rectangle's corners under the matrix (affine), each bound rounded to the
// nearest whole number, halves upward.
KR_EXPORT Rect TransformedBounds(Rect inRect, Matrix const& inMatrix);
// The union of the bounds under every matrix (inverted first with inInvert; a singular matrix is skipped),
// grown by inMargin pixels on every side.
KR_EXPORT Rect TransformedBoundsUnion(Rect inRect, std::vector<Matrix> const& inMatrices, int inMargin, bool inInvert);
// Whether the sub-frames move unevenly or change shape, so that the first and last matrix do not describe
// the motion between them.
KR_EXPORT bool IsNonLinearSubframeMotion(std::vector<Matrix> const& inMatrices);

// Renders the source through the operation into the destination: each pixel averages the samples that the
// sub-frame matrices give it, in the operation's quality, at its opacity multiplier. Source and
// destination share the format (four-channel floats). A null device, or an operation without matrices,
// gives kResult_Failure; an empty size 0 with nothing done; an operation with a singular matrix 0 with
// nothing written. Otherwise kResult_Failure
// for a format without a size or a missing kernel, kResult_OutOfMemory for scratch memory not obtained,
// or the code of the copy, filter or launch that failed. The call takes the device's exclusive access.
KR_EXPORT int TransformWithMotionBlur(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes,
                                      int inSourceWidth, int inSourceHeight, void* outDestination,
                                      int inDestinationRowBytes, int inDestinationWidth, int inDestinationHeight,
                                      qelmediatypes::PixelFormat inFormat, TransformOperation const& inOperation);

} // namespace KR
