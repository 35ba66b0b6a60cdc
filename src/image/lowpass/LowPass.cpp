/*
 * Runs a separable low-pass filter over an image, with one set of taps for each axis. LowPass
 * checks its arguments, obtains device memory for the taps, uploads them and hands over to
 * RunPasses. That either filters horizontally straight into the destination, or writes planes
 * first and lets the vertical pass turn them into the result. The taps must be uploaded before a
 * pass is launched, and the temporary device blocks are recorded with an event of the default
 * queue after the launches that use them.
 */
#include <Korrin/CommandQueue.h>
#include <Korrin/LowPass.h>
#include <Korrin/SharedMemory.h>

#include "core/memory/RecordedDeviceMemory.h"
#include "cuda/CUDAModuleGlobal.h"
#include "image/frame/LaunchPerPixel.h"
#include "image/lowpass/LowPassKernels.h"

#include <array>
#include <cstring>
#include <optional>

namespace KR {
namespace {

// Room for the taps of both axes; the whole of it is uploaded whatever the radii are.
constexpr u32 kCoefficientBytes = kLowPassCoefficientCount * sizeof(float);
constexpr u32 kRowGroup = 192;   // the horizontal kernels' group: one row segment
constexpr u32 kColumnGroup = 16; // the vertical kernel's group: 16 columns of 64 rows
// Vertical launches 16 x 16 items to a group that covers 16 x 64 pixels, so there are four pixels
// to an item.
constexpr u32 kRowsPerColumnGroup = 64;

// A radius r stands for 2r + 1 taps. Each multiplier is 1 over the sum of its axis's taps, which
// brings their total weight to 1.
struct Taps {
    int mRadiusX;
    int mRadiusY;
    float mMultiplierX;
    float mMultiplierY;
};

// Source and destination share one pitch, format and size.
struct Image {
    void const* mSource;
    void* mDestination;
    int mPitch; // pixels
    qelmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
};

// On CUDA each precision has its own module, with its own tap global and its own
// InterleavedToPlanar kernel.
constexpr char kHalfFloatModule[] = "AutomatedConvolutionsUnrolled16f";
constexpr char kFloatModule[] = "AutomatedConvolutionsUnrolled32f";

bool IsHalfFloatFormat(qelmediatypes::PixelFormat inFormat)
{
    return ToDevicePixelFormat(inFormat) == kDevicePixelFormat_BGRA_4444_16f;
}

// The CUDA kernels read their taps from the global "LPFCoefficients" of their module; its address per
// device slot and context generation, 0 while the module or the global is missing.
class CoefficientGlobal {
public:
    explicit constexpr CoefficientGlobal(char const* inModule) : mModule(inModule) {}

    // The device is dereferenced at once, so it must have passed CheckDevice.
    unsigned long long Find(DevicePtr const& inDevice)
    {
        u32 const slot = DeviceSlotIndex(*inDevice);
        if (slot >= kDeviceSlotCount)
            return 0;
        Entry& entry = mEntries[slot];
        // An address of 0 is looked up again on the next call, unlike a null kernel in
        // KernelCache, which is remembered for the whole generation.
        if (entry.mGeneration != inDevice->mContextGeneration || entry.mAddress == 0) {
            entry.mGeneration = inDevice->mContextGeneration;
            entry.mAddress = FindCUDAModuleGlobal(inDevice, mModule, "LPFCoefficients");
        }
        return entry.mAddress;
    }

private:
    struct Entry {
        u64 mGeneration = 0;
        unsigned long long mAddress = 0;
    };
    char const* mModule;
    std::array<Entry, kDeviceSlotCount> mEntries{};
};

// The global of the module that serves inFormat, or null when either module lacks its global.
void* CUDACoefficients(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat)
{
    static CoefficientGlobal sHalfFloat{kHalfFloatModule};
    static CoefficientGlobal sFloat{kFloatModule};
    unsigned long long const halfFloat = sHalfFloat.Find(inDevice);
    unsigned long long const single = sFloat.Find(inDevice);
    if (halfFloat == 0 || single == 0)
        return nullptr;
    return reinterpret_cast<void*>(IsHalfFloatFormat(inFormat) ? halfFloat : single);
}

// The horizontal taps from float 0, the vertical ones from float 128.
Taps FillCoefficients(float* outCoefficients, float inScaleX, float inScaleY)
{
    Taps taps;
    taps.mRadiusX = LowPassRadius(inScaleX);
    taps.mRadiusY = LowPassRadius(inScaleY);
    // The horizontal sum is the one WriteLowPassTaps returns; the vertical sum is added up below
    // from the stored floats.
    double const sumX = WriteLowPassTaps(outCoefficients, taps.mRadiusX, inScaleX);
    float* const vertical = outCoefficients + kLowPassVerticalTaps;
    WriteLowPassTaps(vertical, taps.mRadiusY, inScaleY);
    double sumY = 0.0;
    // Both ends are included: a radius of 3 adds vertical[0] to vertical[6].
    for (int i = 0; i <= 2 * taps.mRadiusY; ++i)
        sumY += vertical[i];
    taps.mMultiplierX = static_cast<float>(1.0 / sumX);
    taps.mMultiplierY = static_cast<float>(1.0 / sumY);
    return taps;
}

// The taps through a staging block into device memory, on the default queue.
i32 UploadCoefficients(DevicePtr const& inDevice, void* outCoefficients, float inScaleX, float inScaleY, Taps& outTaps)
{
    ScopedRecordedHostMemory staging(inDevice, kCoefficientBytes, 0);
    staging.Map();
    void* const cpu = staging.GetCPUAddress();
    if (!cpu)
        return kResult_OutOfMemory;
    // Zeroed first, so that entries neither axis writes reach the device as 0.
    std::array<float, kLowPassCoefficientCount> coefficients{};
    outTaps = FillCoefficients(coefficients.data(), inScaleX, inScaleY);
    std::memcpy(cpu, coefficients.data(), kCoefficientBytes);
    // The block is unmapped before the copy reads it; if that fails, nothing is copied.
    if (staging.Unmap() < 0)
        return kResult_Failure;
    EventPtr copied;
    i32 const result = inDevice->mDefaultCommandQueue->CopyHostToDevice(staging.mHostMemory, outCoefficients,
                                                                        kCoefficientBytes, &copied, true);
    // The staging block gets the copy's event before its scope ends on return.
    staging.Record(copied);
    return result;
}

i32 Horizontal(DevicePtr const& inDevice, LowPassKernelKind inKind, void* outDestination, Image const& inImage,
               void* inCoefficients, Taps const& inTaps)
{
    // The radius takes part in the choice of kernel. The CUDA kernels are built for one radius and
    // read their taps from the module, which is why taps, radius and format are marked OpenCLOnly
    // in the launch.
    void* const kernel = GetLowPassKernel(inDevice, inKind, inImage.mFormat, inTaps.mRadiusX);
    if (!kernel)
        return kResult_Failure;
    // (r + 96) * 32 equals (192 + 2r) * 16, which is a row segment widened by the radius at both
    // ends. A radius of 10 gives 3392.
    LocalMemory const staged{static_cast<u32>(inTaps.mRadiusX + 96) * 32};
    // Each row has its own groups: 1920 x 1080 pixels take 10 by 1080 groups, and a width of 1921
    // takes 11.
    return LaunchKernel2D(
        inDevice, kernel, {GroupsCovering(inImage.mWidth, kRowGroup), static_cast<u32>(inImage.mHeight)},
        {kRowGroup, 1}, outDestination, inImage.mSource, staged, OpenCLOnly{inCoefficients}, inImage.mPitch,
        inImage.mWidth, inImage.mHeight, inTaps.mMultiplierX, OpenCLOnly{inTaps.mRadiusX}, OpenCLOnly{inImage.mFormat});
}

i32 Vertical(DevicePtr const& inDevice, void const* inPlanes, Image const& inImage, void* inCoefficients,
             Taps const& inTaps)
{
    void* const kernel =
        GetLowPassKernel(inDevice, kLowPassKernel_VerticalFromPlanes, inImage.mFormat, inTaps.mRadiusY);
    if (!kernel)
        return kResult_Failure;
    // The same idea for columns: (r + 32) * 128 equals (64 + 2r) * 64, so the 64 rows are widened
    // by the radius above and below. A radius of 10 gives 5376.
    LocalMemory const staged{static_cast<u32>(inTaps.mRadiusY + 32) * 128};
    // 1920 x 1080 pixels take 120 by 17 groups. The last row of groups reaches to row 1088, past
    // the image, and the kernel is given the width and height.
    return LaunchKernel2D(
        inDevice, kernel,
        {GroupsCovering(inImage.mWidth, kColumnGroup), GroupsCovering(inImage.mHeight, kRowsPerColumnGroup)},
        {kColumnGroup, kColumnGroup}, inImage.mDestination, inPlanes, staged, OpenCLOnly{inCoefficients},
        inImage.mPitch, inImage.mWidth, inImage.mHeight, inTaps.mMultiplierY, OpenCLOnly{inTaps.mRadiusY},
        OpenCLOnly{inImage.mFormat});
}

// Takes the place of the horizontal pass when only the height shrinks, because the vertical kernel
// reads planes and not interleaved pixels.
i32 ToPlanes(DevicePtr const& inDevice, void* outPlanes, Image const& inImage)
{
    static KernelCache sKernel{"LowPass", "InterleavedToPlanar"};
    static KernelCache sHalfFloatKernel{kHalfFloatModule, "InterleavedToPlanar"};
    static KernelCache sFloatKernel{kFloatModule, "InterleavedToPlanar"};
    KernelCache& cache = inDevice->mFramework != kDeviceFramework_CUDA ? sKernel
                         : IsHalfFloatFormat(inImage.mFormat)          ? sHalfFloatKernel
                                                                       : sFloatKernel;
    void* const kernel = cache.Find(inDevice);
    if (!kernel)
        return kResult_Failure;
    return LaunchKernel2D(inDevice, kernel, {GroupsCovering(inImage.mWidth, 32), GroupsCovering(inImage.mHeight, 8)},
                          {32, 8}, outPlanes, inImage.mSource, inImage.mPitch, inImage.mWidth, inImage.mHeight,
                          inImage.mFormat);
}

// One pass along the axis whose scale is below 1 only; otherwise the horizontal pass (or the conversion,
// when only the vertical axis shrinks) into planes, and the vertical pass from them.
i32 RunPasses(DevicePtr const& inDevice, Image const& inImage, int inRowBytes, void* inCoefficients, Taps const& inTaps,
              float inScaleX, float inScaleY)
{
    // The negated comparison counts a NaN scale as one that does not shrink.
    if (inScaleX < 1.0f && !(inScaleY < 1.0f))
        return Horizontal(inDevice, kLowPassKernel_Horizontal, inImage.mDestination, inImage, inCoefficients, inTaps);
    // The planes go back to the pool once the queue is done with them.
    ScopedRecordedDeviceMemory planes(inDevice, static_cast<u64>(inRowBytes) * static_cast<u64>(inImage.mHeight), 0);
    // The planes take as many bytes as the image with its pitch; both factors are widened before
    // the product, which may exceed 32 bits.
    if (!planes.Data())
        return kResult_OutOfMemory;
    // Scales of 1 and 0.5 convert and then filter vertically. Scales of 0.5 and 0.5 run both
    // filters, and so do 1 and 1, since neither shortcut applies.
    bool const verticalOnly = inScaleY < 1.0f && !(inScaleX < 1.0f);
    i32 const first = verticalOnly ? ToPlanes(inDevice, planes.Data(), inImage)
                                   : Horizontal(inDevice, kLowPassKernel_HorizontalToPlanes, planes.Data(), inImage,
                                                inCoefficients, inTaps);
    // A failed first pass skips the vertical one, but the planes are still recorded below.
    i32 const result = first < 0 ? first : Vertical(inDevice, planes.Data(), inImage, inCoefficients, inTaps);
    planes.Record(inDevice->mDefaultCommandQueue->RecordEvent());
    return result;
}

} // namespace

int LowPass(DevicePtr const& inDevice, void const* inSource, void* outDestination, int inRowBytes,
            qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inScaleX, float inScaleY)
{
    if (inWidth < 1 || inHeight < 1)
        return kResult_Success;
    if (i32 const refused = CheckDevice(inDevice, "LowPass"))
        return refused;
    // Leaves only four-channel half and float formats, on which the two-way choice of
    // IsHalfFloatFormat depends.
    if (!Accepts(inDevice, FloatPixels{inFormat}))
        return kResult_Failure;
    // The passes call LaunchKernel2D directly, which bypasses the image checks of LaunchPerPixel,
    // so they are made here.
    if (i32 const refused = CheckImages(
            {inDevice, "LowPass", inFormat, {inWidth, inHeight}},
            {ImageArgument{"source", inSource, inRowBytes}, ImageArgument{"destination", outDestination, inRowBytes}}))
        return refused;
    // The CUDA kernels come in modules beside the host, one per radius and precision, and read their taps
    // from their module's global; elsewhere the taps are a block of their own.
    bool const cuda = inDevice->mFramework == kDeviceFramework_CUDA;
    // Stays empty on CUDA, where nothing is allocated. Declared at this level so that the block
    // outlives the passes.
    std::optional<ScopedRecordedDeviceMemory> coefficients;
    if (!cuda)
        coefficients.emplace(inDevice, kCoefficientBytes, 0);
    void* const taps = cuda ? CUDACoefficients(inDevice, inFormat) : coefficients->Data();
    if (!taps)
        return kResult_OutOfMemory;
    // Not filled in when the upload fails early, so it is read only after the result has been
    // tested.
    Taps plan;
    // On CUDA this overwrites the module's one global on the device, so the taps last only until
    // the next call of the same precision.
    i32 result = UploadCoefficients(inDevice, taps, inScaleX, inScaleY, plan);
    if (result >= 0) {
        // The pitch is converted to pixels by hand, as no RowBytes argument does it here: 30720
        // bytes at 16 to a pixel make 1920.
        Image const image{inSource, outDestination, inRowBytes / BytesPerPixel(inFormat), inFormat, inWidth, inHeight};
        result = RunPasses(inDevice, image, inRowBytes, taps, plan, inScaleX, inScaleY);
    }
    // The coefficients go back to the pool once the passes have read them.
    if (coefficients)
        coefficients->Record(inDevice->mDefaultCommandQueue->RecordEvent());
    // A failed upload or pass also arrives here, after the coefficient block has been recorded.
    return result;
}

} // namespace KR
