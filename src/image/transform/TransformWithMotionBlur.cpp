/*
 * Renders a source image through one matrix per sub-frame into a destination, in one kernel launch
 * or in several bands of rows. TransformWithMotionBlur checks its arguments, may replace the
 * quality, then uploads the matrices and, for area sampling, the radii. CostOf settles both the
 * choice of an area kernel and the height of a band, so it has to see the final quality. With
 * Lanczos the kernel reads a low-passed copy instead of the source itself. Errors return early,
 * and the scoped buffers give their memory back on the way out.
 */
#include <Korrin/CommandQueue.h>
#include <Korrin/LowPass.h>
#include <Korrin/MemoryManager.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transform.h>

#include "core/config/Config.h"
#include "core/config/Trace.h"
#include "image/frame/Enumerations.h"
#include "image/frame/LaunchPerPixel.h"

#include <boost/make_shared.hpp>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace KR {
namespace {

constexpr float kTapBudget = 4e8f; // sample taps of one launch
// Half a source pixel to each side, the footprint at a scale of 1. A larger radius calls for area
// sampling.
constexpr float kUnitRadius = 0.5f;
constexpr double kRadiusTolerance = 4.999999987376214e-7; // 5e-7 in single precision

// A host array copied to the device: staged in pooled host memory, which goes back once the copy has run,
// and held in pooled device memory until the call ends. The device memory goes back without an event: work
// queued later on the same queue runs after the kernels that read it.
class ScopedUploadBuffer {
public:
    // One Upload per object: a second would overwrite mDeviceMemory without releasing the first
    // block.
    explicit ScopedUploadBuffer(DevicePtr const& inDevice) : mDevice(inDevice) {}
    ~ScopedUploadBuffer()
    {
        if (mDeviceMemory)
            mDevice->mDeviceMemoryManager->Release(mDeviceMemory, EventPtr());
    }
    // A copy would release the same device block twice.
    ScopedUploadBuffer(ScopedUploadBuffer const&) = delete;
    ScopedUploadBuffer& operator=(ScopedUploadBuffer const&) = delete;

    // A negative return means the device data must not be used. A device block obtained before the
    // failure stays in mDeviceMemory, and the destructor releases it.
    int Upload(void const* inData, u64 inBytes)
    {
        mStaging = boost::make_shared<ScopedRecordedHostMemory>(mDevice, inBytes, 0);
        // Mapped only when the block has host memory but no pointer to it yet.
        if (mStaging->mHostMemory && !mStaging->mMappedPointer)
            mStaging->Map();
        void* const staging = mStaging->GetCPUAddress();
        if (!staging)
            return kResult_OutOfMemory;
        mDeviceMemory = mDevice->mDeviceMemoryManager->Allocate(inBytes, nullptr, 0);
        if (!mDeviceMemory)
            return kResult_OutOfMemory;
        std::memcpy(staging, inData, inBytes);
        // The host's writing has to end before the copy reads the block.
        if (int const unmapped = mStaging->Unmap(); unmapped < 0)
            return unmapped;
        int const copied = mDevice->mDefaultCommandQueue->CopyHostToDevice(mStaging->mHostMemory, mDeviceMemory,
                                                                           inBytes, nullptr, true);
        // The host block goes back once the copy has run.
        mStaging->Record(EventPtr());
        // Returned only after Record, so the staging block is recorded even when the copy failed.
        return copied;
    }

    // Null until Upload has allocated, which is how the kernel gets null radii when no sub-frame
    // needs area sampling.
    void* Get() const { return mDeviceMemory; }

private:
    DevicePtr mDevice;
    boost::shared_ptr<ScopedRecordedHostMemory> mStaging;
    void* mDeviceMemory = nullptr;
};

char const* const kNearestKernel =
    "XFormMotionBlur_kSamplingMethod_NearestNeighbor_kSamplingSharpness_NA_kAreaSampling_NoArea";

// The kernel of a quality, which the operation has checked: one cache per kernel name.
KernelCache& KernelOf(SampleQuality inQuality, bool inArea)
{
    // Function statics: the caches are built on the first call and shared by later ones, so a
    // kernel found once need not depend on the operation that asked for it.
    static KernelCache sNearest{"TransformWithMotionBlur", kNearestKernel};
    static KernelCache sBilinear{"TransformWithMotionBlur",
                                 "XFormMotionBlur_kSamplingMethod_Bilinear_kSamplingSharpness_NA_kAreaSampling_NoArea"};
    static KernelCache sBilinearArea{
        "TransformWithMotionBlur", "XFormMotionBlur_kSamplingMethod_Bilinear_kSamplingSharpness_NA_kAreaSampling_Area"};
    static KernelCache sLanczosSharp{
        "TransformWithMotionBlur",
        "XFormMotionBlur_kSamplingMethod_BicubicLanczos_kSamplingSharpness_Sharp_kAreaSampling_NoArea"};
    static KernelCache sLanczosSmooth{
        "TransformWithMotionBlur",
        "XFormMotionBlur_kSamplingMethod_BicubicLanczos_kSamplingSharpness_Smooth_kAreaSampling_NoArea"};
    static KernelCache sAreaSharp{
        "TransformWithMotionBlur",
        "XFormMotionBlur_kSamplingMethod_BicubicAreaSample_kSamplingSharpness_Sharp_kAreaSampling_NoArea"};
    static KernelCache sAreaSharpArea{
        "TransformWithMotionBlur",
        "XFormMotionBlur_kSamplingMethod_BicubicAreaSample_kSamplingSharpness_Sharp_kAreaSampling_Area"};
    static KernelCache sAreaSmooth{
        "TransformWithMotionBlur",
        "XFormMotionBlur_kSamplingMethod_BicubicAreaSample_kSamplingSharpness_Smooth_kAreaSampling_NoArea"};
    static KernelCache sAreaSmoothArea{
        "TransformWithMotionBlur",
        "XFormMotionBlur_kSamplingMethod_BicubicAreaSample_kSamplingSharpness_Smooth_kAreaSampling_Area"};
    bool const sharp = inQuality.mSharpness == kSamplingSharpness_Sharp;
    switch (inQuality.mMethod) {
    case kSamplingMethod_Bilinear:
        return inArea ? sBilinearArea : sBilinear;
    // Lanczos has no area variant, and CostOf leaves mArea false for it.
    case kSamplingMethod_BicubicLanczos:
        return sharp ? sLanczosSharp : sLanczosSmooth;
    case kSamplingMethod_BicubicAreaSample:
        if (sharp)
            return inArea ? sAreaSharpArea : sAreaSharp;
        return inArea ? sAreaSmoothArea : sAreaSmooth;
    // Nearest neighbour lands here, and so would an unknown value, which is why the caller checks
    // the enumerators first.
    default:
        return sNearest;
    }
}

// Snaps NaN and values within the tolerance to exactly 0.5. Without this a radius of 0.5000003,
// from rounding in a matrix of scale 1, would exceed kUnitRadius and select area sampling. A
// radius of 2 passes unchanged.
float RadiusOf(double inRadius)
{
    if (std::isnan(inRadius) || !(std::fabs(inRadius - 0.5) > kRadiusTolerance))
        return kUnitRadius;
    return static_cast<float>(inRadius);
}

// The sampling radii of each sub-frame, whether any needs area sampling, and the taps a sample costs.
struct SamplingCost {
    std::vector<float> mRadiiX;
    std::vector<float> mRadiiY;
    bool mArea = false;
    float mCost = 0.0f;
};

// Lanczos and nearest neighbour cost a fixed number of taps and leave their radii NaN, which are
// then not uploaded. For the other methods the cost is the mean over the sub-frames, and a single
// radius above kUnitRadius switches the whole launch to the area kernel. The operation must hold
// radii for at least inSubFrames matrices.
SamplingCost CostOf(TransformOperation const& inOperation, SamplingMethod inMethod, int inSubFrames)
{
    SamplingCost cost{std::vector<float>(static_cast<size_t>(inSubFrames), std::numeric_limits<float>::quiet_NaN()),
                      std::vector<float>(static_cast<size_t>(inSubFrames), std::numeric_limits<float>::quiet_NaN())};
    if (inMethod == kSamplingMethod_BicubicLanczos) {
        cost.mCost = 16.0f;
        return cost;
    }
    if (inMethod != kSamplingMethod_Bilinear && inMethod != kSamplingMethod_BicubicAreaSample) {
        cost.mCost = 1.0f;
        return cost;
    }
    float const subFrames = static_cast<float>(inSubFrames);
    for (size_t i = 0; i < static_cast<size_t>(inSubFrames); ++i) {
        MatrixRadiiT<double> const& radii = inOperation.MatrixRadii()[i];
        float const x = RadiusOf(radii.mXRadius);
        float const y = RadiusOf(radii.mYRadius);
        cost.mRadiiX[i] = x;
        cost.mRadiiY[i] = y;
        // At radius 0.5 the box is 2 x 2 = 4 taps, at radius 2 it is 5 x 5 = 25. Two bilinear
        // sub-frames with these radii cost 4 / 2 + 25 / 2 = 14.5.
        float const boxTaps = (2.0f * y + 1.0f) * (2.0f * x + 1.0f) / subFrames;
        if (x > kUnitRadius || y > kUnitRadius) {
            cost.mArea = true;
            cost.mCost += boxTaps;
        } else {
            cost.mCost += inMethod == kSamplingMethod_Bilinear ? boxTaps : 16.0f / subFrames;
        }
    }
    return cost;
}

// The scale along each source axis of a source-to-destination matrix: how far one source pixel step
// moves in the destination, whatever the rotation.
std::array<float, 2> AxisScales(Matrix const& inMatrix)
{
    // A scale of 0.5 turned by 30 degrees has a first row of about (0.433, 0.25), whose length is
    // 0.5 again, while the diagonal element alone would read 0.433.
    return {static_cast<float>(std::hypot(inMatrix(0, 0), inMatrix(0, 1))),
            static_cast<float>(std::hypot(inMatrix(1, 0), inMatrix(1, 1)))};
}

// Lays the destination-to-source matrices end to end, one sub-frame after another, in single
// precision.
std::vector<float> DeviceMatrices(TransformOperation const& inOperation, int inSubFrames)
{
    std::vector<float> matrices;
    for (size_t i = 0; i < static_cast<size_t>(inSubFrames); ++i)
        for (double const element : inOperation.InvertedMatrices()[i].m)
            matrices.push_back(static_cast<float>(element));
    return matrices;
}

} // namespace

int TransformWithMotionBlur(DevicePtr const& inDevice, void const* inSource, int inSourceRowBytes, int inSourceWidth,
                            int inSourceHeight, void* outDestination, int inDestinationRowBytes, int inDestinationWidth,
                            int inDestinationHeight, qelmediatypes::PixelFormat inFormat,
                            TransformOperation const& inOperation)
{
    char const* const operation = "TransformWithMotionBlur";
    if (i32 const refused = CheckDevice(inDevice, operation))
        return refused;
    // No matrices is an error, while an operation that cannot be drawn, below, is a success that
    // leaves the destination untouched.
    if (inOperation.NumMatrices() == 0)
        return kResult_Failure;
    if (inSourceWidth < 1 || inSourceHeight < 1 || inDestinationWidth < 1 || inDestinationHeight < 1 ||
        !inOperation.IsDrawable())
        return kResult_Success;
    // The kernels read and store four-channel float pixels.
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    int const bytesPerPixel = BytesPerPixel(inFormat);
    // Equal matrices make a still image, so the first one alone is enough.
    int const subFrames = inOperation.IsMotionBlur() ? inOperation.NumMatrices() : 1;
    // Tested after narrowing, since the kernel gets floats: 1e300 is finite as a double but not as
    // a float.
    for (size_t i = 0; i < static_cast<size_t>(subFrames); ++i)
        for (double const element : inOperation.InvertedMatrices()[i].m)
            if (!std::isfinite(static_cast<float>(element)))
                return CheckFinite(operation, "matrix element", static_cast<float>(element));
    if (i32 const refused = CheckFinite(operation, "opacity", static_cast<float>(inOperation.GetOpacityMultiplier())))
        return refused;
    // A copy, because the low-pass setting below may replace it.
    SampleQuality quality = inOperation.Quality();
    if (i32 const refused = CheckEnumerated(operation, "sampling method", quality.mMethod))
        return refused;
    if (i32 const refused = CheckEnumerated(operation, "sampling sharpness", quality.mSharpness))
        return refused;
    // The middle sub-frame, or the earlier of two: index 2 of 5, index 1 of 4. It stands for all
    // sub-frames in the low-pass decision and in the filter's scales.
    Matrix const& middle = inOperation.Matrices()[static_cast<size_t>((subFrames - 1) / 2)];
    if (ReadConfigBool("GPU.MotionBlur.UsingLanczosLowPass", false) &&
        quality.mMethod != kSamplingMethod_NearestNeighbor && (middle(0, 0) < 1.0 || middle(1, 1) < 1.0))
        quality = {kSamplingMethod_BicubicLanczos, kSamplingSharpness_Smooth};

    // Declared before the buffers, so it is destroyed after them and their memory goes back while
    // access is still held.
    ScopedExclusiveDeviceAccess const access(inDevice);
    ImageArgument const sourceImage{.mName = "source",
                                    .mData = inSource,
                                    .mRowBytes = inSourceRowBytes,
                                    .mSize = std::array{inSourceWidth, inSourceHeight}};
    if (i32 const refused =
            CheckImages({inDevice, operation, inFormat, {inDestinationWidth, inDestinationHeight}},
                        {sourceImage, ImageArgument{"destination", outDestination, inDestinationRowBytes}}))
        return refused;
    std::vector<float> const matrices = DeviceMatrices(inOperation, subFrames);
    ScopedUploadBuffer matrixBuffer(inDevice);
    if (int const uploaded = matrixBuffer.Upload(matrices.data(), matrices.size() * sizeof(float)); uploaded < 0)
        return uploaded;

    SamplingCost const cost = CostOf(inOperation, quality.mMethod, subFrames);
    // 64 Lanczos sub-frames at width 1920 cost 64 * 16 * 1920 = 1966080 taps a row, so a band gets
    // 203 rows. A height of 1080 then takes 5 full bands and a sixth for the last 65 rows.
    float rowsPerBand =
        std::floor(kTapBudget / (static_cast<float>(subFrames) * cost.mCost * static_cast<float>(inDestinationWidth)));
    // At least one row, or the division by rows below would fail. The negated test catches NaN
    // too.
    if (!(rowsPerBand > 1.0f))
        rowsPerBand = 1.0f;
    // The cap of 1e9 keeps the float within the range of int before the cast.
    int const rows = std::min(static_cast<int>(std::min(rowsPerBand, 1e9f)), inDestinationHeight);
    int const bands = inDestinationHeight / rows + (inDestinationHeight % rows != 0 ? 1 : 0);
    // The shape of a full band serves the last, shorter one as well.
    LaunchShape const shape = PerPixelShape(inDevice, {inDestinationWidth, rows});

    // Declared outside the branch so that the device memory outlives the launches that read it.
    ScopedUploadBuffer radiiX(inDevice);
    ScopedUploadBuffer radiiY(inDevice);
    if (cost.mArea) {
        u64 const bytes = static_cast<u64>(subFrames) * sizeof(float);
        if (int const uploaded = radiiX.Upload(cost.mRadiiX.data(), bytes); uploaded < 0)
            return uploaded;
        if (int const uploaded = radiiY.Upload(cost.mRadiiY.data(), bytes); uploaded < 0)
            return uploaded;
    }

    bool const lanczos = quality.mMethod == kSamplingMethod_BicubicLanczos;
    boost::shared_ptr<void> scratch;
    void const* source = inSource;
    if (lanczos) {
        // Sized from the source's own layout, so the kernel can read the filtered copy with the
        // same row bytes.
        scratch = AllocateSharedDeviceMemory(
            inDevice, static_cast<u64>(ImageEnd(sourceImage, bytesPerPixel, *sourceImage.mSize)), 0);
        if (!scratch)
            return kResult_OutOfMemory;
        std::array<float, 2> const scales = AxisScales(middle);
        if (int const filtered = LowPass(inDevice, inSource, scratch.get(), inSourceRowBytes, inFormat, inSourceWidth,
                                         inSourceHeight, scales[0], scales[1]);
            filtered < 0)
            return filtered;
        source = scratch.get();
    }

    KernelCache& kernelCache = KernelOf(quality, cost.mArea);
    int result = kResult_Success;
    // Stops at the first launch that fails; bands launched before it are not undone.
    for (int band = 0; band < bands && result >= 0; ++band) {
        void* const kernel = kernelCache.Find(inDevice);
        if (!kernel)
            return kResult_Failure;
        // The kernel counts a row's pitch in pixels, not bytes: 30720 bytes at 16 bytes a pixel
        // are 1920. The offset band * rows is the first destination row of the band.
        result = LaunchKernel2D(
            inDevice, kernel, shape.mGroups, shape.mLocal, source, outDestination, radiiX.Get(), radiiY.Get(),
            matrixBuffer.Get(), 0, band * rows, inSourceRowBytes / bytesPerPixel, inSourceWidth, inSourceHeight,
            inDestinationRowBytes / bytesPerPixel, inDestinationWidth, inDestinationHeight, inFormat, subFrames,
            static_cast<float>(inOperation.GetOpacityMultiplier()),
            static_cast<int>(inOperation.ShouldInterpolateEndMatrices()), static_cast<int>(lanczos));
        if (lanczos)
            KR_TRACE("Korrin", 5, "MotionBlur with kSamplingMethod_BicubicLanczos.\r\n");
    }
    return result;
}

} // namespace KR
