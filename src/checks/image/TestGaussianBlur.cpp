// The Gaussian blur against the host renderer's, computed in double precision on the CPU. The source is
// transparent black around an opaque rectangle of distinct blue, green and red, so that every channel,
// alpha and the edges of the rectangle are blurred; the results are compared premultiplied.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"
#include "checks/harness/PremultipliedError.h"

#include "diagnostics/benchmarks/BenchmarkNames.h"

#include <Korrin/Blur.h>
#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelaccelerate/Utility.h>
#include <qelcore/Utility.h>

#include <Quivrel/Render.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <tuple>

namespace KR::Test {
namespace {

using GaussianBlurParam = std::tuple<DeviceFramework, int, std::tuple<int, int>, float, QV_BlurDirection, bool, bool>;

// Channel depth in bits: 16 makes TEST_P pick the half-float BGRA format, and the other value the
// 32-bit float one.
constexpr int kDepths[] = {16, 32};
// The rectangle takes the middle third of each side in integer division: 16 x 24 gives 5 x 8
// pixels at (5, 8), and 33 x 33 gives 11 x 11 at (11, 11). The unequal sides of the first size let
// a mix-up of width and height show.
constexpr std::tuple<int, int> kSizes[] = {{16, 24}, {33, 33}};
// Each radius must be above zero, or CheckGaussianBlur has no axis to blur and fails its first
// assertion. Two radii must also differ by at least a hundredth, since the case name keeps only
// hundredths.
constexpr float kRadii[] = {3.0f, 7.0f, 11.0f};
constexpr QV_BlurDirection kDirections[] = {QV_BlurDirection_Horizontal, QV_BlurDirection_Vertical,
                                            QV_BlurDirection_Both};

// CheckGaussianBlur hands the tolerance and the floor of the case's format to
// PremultipliedErrorExceeds together, so a new format needs a pair of its own.
constexpr float kFloatTolerance = 1.0f / 2048.0f;
constexpr float kHalfTolerance = 1.0f / 32.0f;
// Premultiplied differences this small cover nothing: a few steps of the device's precision.
constexpr float kFloatFloor = kFloatTolerance / 32.0f;
// This comes to 1/1024, against 1/65536 for floats.
constexpr float kHalfFloor = kHalfTolerance / 32.0f;

// The colour of the rectangle; halves hold it exactly.
constexpr float kRectangle[4] = {0.25f, 0.5f, 0.875f, 1.0f};

// Four 32-bit floats. The comparison can use this stride for half-float cases too, because their
// results are widened to float4 first.
constexpr u32 kPixelBytes = 16;

// Builds names such as <framework>_16x24_300_16_<direction>_Repeat, where 300 is radius 3.0 in
// hundredths. The cast to int keeps a decimal point out of the name, which GoogleTest doesn't
// accept there. Every parameter has to leave its mark, because names within a suite must be
// unique.
std::string GaussianBlurParamName(::testing::TestParamInfo<GaussianBlurParam> const& inInfo)
{
    auto const& [framework, depth, size, radius, direction, repeatEdge, linearize] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << std::get<0>(size) << "x" << std::get<1>(size) << "_"
         << static_cast<int>(radius * 100.0f) << "_" << depth << "_" << BlurDirectionName(direction);
    if (repeatEdge)
        name << "_Repeat";
    if (linearize)
        name << "_Linearize";
    return name.str();
}

i32 RowBytes(qelmediatypes::PixelFormat const& inFormat, int inWidth)
{
    return qelmediatypes::UncompressedPixelFormatRowBytes(inFormat, inWidth);
}

// Returns null when the allocation fails, so callers assert on the pointer before they use it.
boost::shared_ptr<void> ZeroedCPUBuffer(size_t inSize)
{
    boost::shared_ptr<void> buffer = AllocateCPUBuffer(inSize);
    if (buffer)
        std::memset(buffer.get(), 0, inSize);
    return buffer;
}

// Paints the rectangle of inWidth x inHeight pixels at inFirst, rows inRowBytes apart, opaque kRectangle.
void PaintRectangle(void* inFirst, i32 inRowBytes, int inWidth, int inHeight)
{
    // Steps by the pitch of the whole image rather than by the rectangle's width, so the
    // transparent pixels on either side of the rectangle stay untouched.
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            std::memcpy(static_cast<u8*>(inFirst) + static_cast<size_t>(y) * static_cast<size_t>(inRowBytes) +
                            kPixelBytes * static_cast<size_t>(x),
                        kRectangle, sizeof kRectangle);
}

// Converts inHeight rows of inWidth float4 pixels between pitches, each way through half floats.
void FloatRowsToHalf(void const* inSource, i32 inSourceRowBytes, void* outDestination, i32 inDestinationRowBytes,
                     int inWidth, int inHeight)
{
    for (int y = 0; y < inHeight; ++y)
        qelaccelerate::utility::ConvertFloat2Half(
            reinterpret_cast<float const*>(static_cast<u8 const*>(inSource) + y * inSourceRowBytes),
            reinterpret_cast<u16*>(static_cast<u8*>(outDestination) + y * inDestinationRowBytes),
            static_cast<size_t>(inWidth) * 4);
}

// The inverse of FloatRowsToHalf. Pitches are in bytes, hence the step through u8 pointers before
// the cast, while the converter's count is in components, four to a pixel.
void HalfRowsToFloat(void const* inSource, i32 inSourceRowBytes, void* outDestination, i32 inDestinationRowBytes,
                     int inWidth, int inHeight)
{
    for (int y = 0; y < inHeight; ++y)
        qelaccelerate::utility::ConvertHalf2Float(
            reinterpret_cast<u16 const*>(static_cast<u8 const*>(inSource) + y * inSourceRowBytes),
            reinterpret_cast<float*>(static_cast<u8*>(outDestination) + y * inDestinationRowBytes),
            static_cast<size_t>(inWidth) * 4);
}

// Reads four floats, so a half-float pixel must be widened before it comes here.
void PrintPixel(std::ostream& ioStream, void const* inPixel)
{
    auto const value = static_cast<float const*>(inPixel);
    ioStream << value[0] << ", " << value[1] << ", " << value[2] << ", " << value[3];
}

} // namespace

// One case: the device's blur of the source against the renderer's.
void CheckGaussianBlur(DevicePtr inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                       float inRadius, QV_BlurDirection inDirection, bool inRepeatEdge, bool inLinearize)
{
    bool const doHorizontalBlur =
        (inDirection == QV_BlurDirection_Horizontal || inDirection == QV_BlurDirection_Both) && inRadius > 0.0f;
    bool const doVerticalBlur =
        (inDirection == QV_BlurDirection_Vertical || inDirection == QV_BlurDirection_Both) && inRadius > 0.0f;
    ASSERT_TRUE(doHorizontalBlur || doVerticalBlur);
    // The blur spreads colour beyond the source, and this is the room given to it on each side.
    // Radius 3 gives ceil(10.5) + 3 = 14 pixels, radius 7 gives 28 and radius 11 gives 42.
    int const margin = static_cast<int>(std::ceil(inRadius * 3.5f)) + 3;
    // The output grows only along a blurred axis, and only when edges aren't repeated. A 16 x 24
    // source blurred horizontally with radius 3 becomes 44 x 24; with repeated edges it stays 16 x
    // 24.
    int const dstWidth = doHorizontalBlur && !inRepeatEdge ? inWidth + 2 * margin : inWidth;
    int const dstHeight = doVerticalBlur && !inRepeatEdge ? inHeight + 2 * margin : inHeight;

    qelmediatypes::PixelFormat const float32 = kPixelFormat_GPU_BGRA_4444_32f;
    i32 const sourcePitch32 = RowBytes(float32, inWidth);
    boost::shared_ptr<void> const cpuBuffer = ZeroedCPUBuffer(static_cast<size_t>(inHeight) * sourcePitch32);
    ASSERT_TRUE(!!cpuBuffer) << "Can't allocate 32f cpu buffer";
    void* inner = nullptr;
    // Each preparation step runs only if the one before returned 0, so inner is not used unless
    // the clip has set it.
    int result =
        QV_FillWithTransparentBlack(cpuBuffer.get(), sourcePitch32, inWidth, inHeight, QV_PixelFormat_BGRA_4444_32f);
    if (result == 0)
        result = QV_ClipBufferToRect(cpuBuffer.get(), sourcePitch32, QV_PixelFormat_BGRA_4444_32f, inWidth / 3,
                                     inHeight / 3, &inner);
    if (result == 0)
        result =
            QV_FillWithTransparentWhite(inner, sourcePitch32, inWidth / 3, inHeight / 3, QV_PixelFormat_BGRA_4444_32f);
    // Folds the host renderer's codes into the two results that ResultSucceeded is asked about.
    result = result == 0 ? kResult_Success : kResult_Failure;
    ASSERT_TRUE(qelcore::ResultSucceeded(result)) << "Can't initialize source buffer";
    PaintRectangle(inner, sourcePitch32, inWidth / 3, inHeight / 3);

    bool const halves = inFormat == kPixelFormat_GPU_BGRA_4444_16f;
    // The device gets this buffer, while cpuBuffer stays in float as the input of the reference
    // blur whatever the case's format.
    boost::shared_ptr<void> deviceSource = cpuBuffer;
    i32 sourcePitch = sourcePitch32;
    float const tolerance = halves ? kHalfTolerance : kFloatTolerance;
    float const absoluteFloor = halves ? kHalfFloor : kFloatFloor;
    if (halves) {
        sourcePitch = RowBytes(inFormat, inWidth);
        boost::shared_ptr<void> const cpuBuffer16f = ZeroedCPUBuffer(static_cast<size_t>(inHeight) * sourcePitch);
        ASSERT_TRUE(!!cpuBuffer16f) << "Can't allocate 16f cpu buffer";
        FloatRowsToHalf(cpuBuffer.get(), sourcePitch32, cpuBuffer16f.get(), sourcePitch, inWidth, inHeight);
        // Shares ownership, since cpuBuffer16f goes out of scope at the end of this block and the
        // upload below still needs the memory.
        deviceSource = cpuBuffer16f;
    }

    boost::shared_ptr<void> srcDeviceBuffer;
    result =
        LoadDeviceMemory(inDevice, srcDeviceBuffer, deviceSource.get(), static_cast<size_t>(inHeight) * sourcePitch,
                         qelcore::utility::Guid{}, &DeviceBufferAllocator);
    ASSERT_TRUE(qelcore::ResultSucceeded(result)) << "Load device memory failed";
    WaitForQueue(inDevice);

    // The pitch follows the output's width, which may exceed the source's, so sourcePitch can't be
    // reused here.
    i32 const dstPitch = RowBytes(inFormat, dstWidth);
    size_t const dstSize = static_cast<size_t>(dstPitch) * static_cast<size_t>(dstHeight);
    boost::shared_ptr<void> const dstDeviceBuffer = AllocateSharedDeviceMemory(inDevice, dstSize, 0);
    ASSERT_TRUE(!!dstDeviceBuffer) << "Allocate device memory failed.";
    result =
        GaussianBlur(inDevice, srcDeviceBuffer.get(), sourcePitch, inWidth, inHeight, dstDeviceBuffer.get(), dstPitch,
                     dstWidth, dstHeight, inFormat, inRadius, inRadius, inRepeatEdge, inDirection, inLinearize);
    ASSERT_TRUE(qelcore::ResultSucceeded(result)) << "GaussianBlur failed";
    // The blur has to be finished before its output is read back.
    WaitForQueue(inDevice);

    boost::shared_ptr<void> cpuDstBuffer = ReadbackDeviceBuffer(inDevice, dstDeviceBuffer, dstSize);
    ASSERT_TRUE(!!cpuDstBuffer) << "Readback device buffer failed.";
    // For a float case this equals dstPitch, and the readback buffer is compared as it stands.
    i32 const resultPitch = RowBytes(float32, dstWidth);
    size_t const resultSize = static_cast<size_t>(resultPitch) * static_cast<size_t>(dstHeight);
    if (halves) {
        // Keeps the half-float readback alive while cpuDstBuffer is pointed at the new float
        // buffer.
        boost::shared_ptr<void> const halfResult = cpuDstBuffer;
        cpuDstBuffer = ZeroedCPUBuffer(resultSize);
        ASSERT_TRUE(!!cpuDstBuffer) << "Allocate 32f dst buffer failed.";
        HalfRowsToFloat(halfResult.get(), dstPitch, cpuDstBuffer.get(), resultPitch, dstWidth, dstHeight);
    }

    boost::shared_ptr<void> const expectedValuesBuffer = ZeroedCPUBuffer(resultSize);
    ASSERT_TRUE(!!expectedValuesBuffer) << "Can't allocate expected values buffer";
    // Takes the same radius, sizes and flags as the device call, but in another order: here
    // linearize comes before the direction, there after it.
    QV_Result const qvResult =
        QV_GaussianBlur(cpuBuffer.get(), sourcePitch32, inWidth, inHeight, QV_PixelFormat_BGRA_4444_32f,
                        expectedValuesBuffer.get(), resultPitch, dstWidth, dstHeight, QV_PixelFormat_BGRA_4444_32f,
                        inRadius, inRadius, inRepeatEdge, inLinearize, inDirection, 4);
    ASSERT_TRUE(qvResult == QV_Result_Success) << "Can't generate expected values";

    // The device's pixel is first in each pair and the expected one second; the message below
    // relies on that order.
    PairIterator2D const start(
        Iterator2D(cpuDstBuffer.get(), kPixelBytes, static_cast<u32>(resultPitch), static_cast<u32>(dstWidth)),
        Iterator2D(expectedValuesBuffer.get(), kPixelBytes, static_cast<u32>(resultPitch), static_cast<u32>(dstWidth)));
    // The predicate answers true for a wrong pixel, so the search returns the first failing pair,
    // or nothing when the images agree.
    PairPredicate const isWrong =
        std::bind(&PremultipliedErrorExceeds, std::placeholders::_1, tolerance, absoluteFloor);
    auto const error = FindFirstErrorPair(start, static_cast<u32>(dstWidth), static_cast<u32>(dstHeight), isWrong);
    bool const foundError = !!error;
    std::ostringstream message;
    if (error) {
        message << "ay x: " << error->mX << ", y: " << error->mY << ", expected (";
        PrintPixel(message, (*error->mWalker).second);
        message << ") got (";
        PrintPixel(message, (*error->mWalker).first);
        message << ")";
    }
    ASSERT_TRUE(!foundError) << message.str();
}

class TestGaussianBlur : public ParamTestBase<GaussianBlurParam> {};

TEST_P(TestGaussianBlur, GaussianBlur)
{
    auto const& [framework, depth, size, radius, direction, repeatEdge, linearize] = GetParam();
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    // Held until the test body ends, so it covers the upload, the blur and the readback.
    ScopedExclusiveDeviceAccess const access(device);
    qelmediatypes::PixelFormat const format =
        depth == 16 ? kPixelFormat_GPU_BGRA_4444_16f : kPixelFormat_GPU_BGRA_4444_32f;
    CheckGaussianBlur(device, format, std::get<0>(size), std::get<1>(size), radius, direction, repeatEdge, linearize);
}

// The order of the generators must match GaussianBlurParam and the bindings in TEST_P and
// GaussianBlurParamName. Each framework gets 2 x 2 x 3 x 3 x 2 x 2 = 144 cases, so one more radius
// adds 48.
INSTANTIATE_TEST_SUITE_P(Korrin, TestGaussianBlur,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kDepths),
                                            ::testing::ValuesIn(kSizes), ::testing::ValuesIn(kRadii),
                                            ::testing::ValuesIn(kDirections), ::testing::Bool(), ::testing::Bool()),
                         GaussianBlurParamName);

} // namespace KR::Test
