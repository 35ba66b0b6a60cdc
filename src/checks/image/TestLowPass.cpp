// The low-pass prefilter against expected images kept in a file beside the host. When that file is
// missing or refused the suite computes the images once on the first device it finds, writes them into
// the user's cache folder and loads them from there; the framework that computed them then has nothing
// independent to be compared with, so its cases fail rather than pass against their own output.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"
#include "checks/harness/ImagesCSV.h"

#include "core/config/Trace.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/LowPass.h>
#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Files.h>
#include <qelcore/Utility.h>
#include <qelmediatypes/NamedFormats.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <tuple>

namespace KR::Test {
namespace {

using LowPassParam =
    std::tuple<DeviceFramework, qelmediatypes::PixelFormat, std::tuple<int, int>, std::tuple<float, float>>;

qelmediatypes::PixelFormat const kFormats[] = {qelmediatypes::kPixelFormat_BGRA_4444_32f};
constexpr std::tuple<int, int> kSizes[] = {{4, 4}, {3, 5}, {9, 16}, {16, 9}, {32, 32}};
constexpr std::tuple<float, float> kScales[] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.5f},
                                                {0.5f, 0.5f}, {1.5f, 1.0f}, {1.0f, 1.5f}};

constexpr char kTrace[] = "TestLowPass";
constexpr char16_t kResultsName[] = u"TestLowPassScaleVectors";
constexpr float kTolerance = 1.0f / 2048.0f;
constexpr u32 kPixelBytes = 16;

// The expected images by LowPassResultKey, filled by the suite set-up.
ImageMap imageMap;
// The framework whose device computed imageMap in this run; none when it came from the file.
std::optional<DeviceFramework> sGeneratedOn;

std::string LowPassParamName(::testing::TestParamInfo<LowPassParam> const& inInfo)
{
    auto const& [framework, format, size, scales] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << std::get<0>(size) << "x" << std::get<1>(size) << "_"
         << std::get<0>(scales) * 100.0f << "x" << std::get<1>(scales) * 100.0f;
    return name.str();
}

std::string Decimals(float inValue)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(inValue));
    return text;
}

} // namespace

std::string LowPassResultKey(int inWidth, int inHeight, float inScaleX, float inScaleY)
{
    return std::to_string(inWidth) + "-" + std::to_string(inHeight) + "-" + Decimals(inScaleX) + "-" +
           Decimals(inScaleY);
}

// The device's low-pass result of the counting source of one case; the default image on failure.
Image GenerateLowPassImage(DevicePtr inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                           size_t inRowBytes, float inScaleX, float inScaleY)
{
    float4 counter{0.0f, 0.0f, 0.0f, 0.0f};
    auto const generator = [&counter] {
        float4 const value = counter;
        counter = {counter.x + 1.0f, counter.y + 1.0f, counter.z + 1.0f, counter.w + 1.0f};
        return value;
    };
    u64 size = 0;
    boost::shared_ptr<void> source;
    if (CreateSourceImage(static_cast<u32>(inWidth), static_cast<u32>(inHeight), inRowBytes, generator, size, source) <
        0) {
        KR_TRACE(kTrace, 6, "Allocation CPU failed. " << TraceEndl);
        return {};
    }
    boost::shared_ptr<void> deviceSource;
    if (LoadDeviceMemory(inDevice, deviceSource, source.get(), size, qelcore::utility::Guid{}, &DeviceBufferAllocator) <
        0) {
        KR_TRACE(kTrace, 6, "Load device memory failed." << TraceEndl);
        return {};
    }
    WaitForQueue(inDevice);
    boost::shared_ptr<void> const destination = AllocateSharedDeviceMemory(inDevice, size, 0);
    if (!destination) {
        KR_TRACE(kTrace, 6, "Allocate device memory failed." << TraceEndl);
        return {};
    }
    if (LowPass(inDevice, deviceSource.get(), destination.get(), static_cast<int>(inRowBytes), inFormat, inWidth,
                inHeight, inScaleX, inScaleY) < 0) {
        KR_TRACE(kTrace, 6, "LowPass failed." << TraceEndl);
        return {};
    }
    WaitForQueue(inDevice);
    Image image;
    image.mBuffer = ReadbackDeviceBuffer(inDevice, destination, size);
    if (!image.mBuffer) {
        KR_TRACE(kTrace, 6, "Readback device buffer failed." << TraceEndl);
        return {};
    }
    image.mFormat = inFormat;
    image.mFormatProvenance = inFormat;
    image.mWidth = inWidth;
    image.mHeight = inHeight;
    image.mKey = LowPassResultKey(inWidth, inHeight, inScaleX, inScaleY);
    return image;
}

// Writes the expected results of every case, in the order of the value lists, into the file at inPath,
// creating the user's cache folder when it is missing.
void WriteLowPassResults(DevicePtr inDevice, qelcore::UTF16String const& inPath)
{
    try {
        qelcore::filesupport::commondirs::UserCacheDir().Create();
        std::ofstream stream(qelcore::string::UTF16toStdString(inPath), std::ios::binary | std::ios::trunc);
        WriteImagesBanner(stream);
        for (auto const& [width, height] : kSizes)
            for (auto const& [scaleX, scaleY] : kScales)
                for (qelmediatypes::PixelFormat const& format : kFormats) {
                    size_t const rowBytes =
                        static_cast<size_t>(qelmediatypes::UncompressedPixelFormatRowBytes(format, width));
                    Image const image = GenerateLowPassImage(inDevice, format, width, height, rowBytes, scaleX, scaleY);
                    if (!image.mBuffer || !WriteImageCSV(stream, image))
                        KR_TRACE(kTrace, 5, "Result create failed." << TraceEndl);
                }
    } catch (std::exception const&) {
        KR_TRACE(kTrace, 5, "Result file create failed: " << qelcore::string::UTF16to8(inPath) << TraceEndl);
    }
}

// Adds the images of the file at inPath to imageMap when the file is read whole and holds one at least;
// a file that is missing, damaged or empty adds nothing.
bool LoadLowPassResults(qelcore::UTF16String const& inPath)
{
    ImageMap read;
    if (!LoadImagesCSV(read, inPath) || read.empty())
        return false;
    for (auto& [key, image] : read)
        imageMap.insert_or_assign(key, image);
    return true;
}

// One case against the expected image of its size and scales.
void CheckLowPass(DevicePtr inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight, float inScaleX,
                  float inScaleY)
{
    bool const comparedWithItsOwnResults = sGeneratedOn == inDevice->mFramework;
    ASSERT_FALSE(comparedWithItsOwnResults) << "The expected results were computed on this framework; check in "
                                               "the file written to the user cache folder";
    int const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(inFormat, inWidth);
    Image const result =
        GenerateLowPassImage(inDevice, inFormat, inWidth, inHeight, static_cast<size_t>(rowBytes), inScaleX, inScaleY);
    auto const expectedIt = imageMap.find(result.mKey);
    ASSERT_TRUE(expectedIt != imageMap.end());
    Image const& expected = expectedIt->second;
    ASSERT_TRUE(MatchesCase(expected, inFormat, inWidth, inHeight))
        << "The expected image " << expected.mKey << " is " << expected.mWidth << " x " << expected.mHeight << " of "
        << expected.mFormat;

    PairIterator2D const start(
        Iterator2D(result.mBuffer.get(), kPixelBytes, static_cast<u32>(rowBytes), static_cast<u32>(inWidth)),
        Iterator2D(expected.mBuffer.get(), kPixelBytes, static_cast<u32>(rowBytes), static_cast<u32>(inWidth)));
    PairPredicate const isWrong = std::bind(&Float4RelativeErrorExceeds, std::placeholders::_1, kTolerance);
    auto const error = FindFirstErrorPair(start, static_cast<u32>(inWidth), static_cast<u32>(inHeight), isWrong);
    bool const foundError = !!error;
    ASSERT_TRUE(!foundError) << ErrorPosition{error ? error->mX : 0, error ? error->mY : 0};
}

class TestLowPass : public ParamTestBase<LowPassParam> {
public:
    static void SetUpTestCase();
    static void TearDownTestCase();
};

void TestLowPass::SetUpTestCase()
{
    InitializeForCheck(kKernelLoadAction_Discover);
    sGeneratedOn.reset();
    qelcore::UTF16String const path = GetExpectedResultsPath(kResultsName);
    if (LoadLowPassResults(path))
        return;
    KR_TRACE(kTrace, 5, "Expected results file not found or valid: " << qelcore::string::UTF16to8(path) << TraceEndl);
    DevicePtr device;
    for (DeviceFramework const framework : {kDeviceFramework_CUDA, kDeviceFramework_OpenCL, kDeviceFramework_Metal,
                                            kDeviceFramework_Vulkan, kDeviceFramework_DirectX})
        if ((device = GetPrimaryDevice(framework)))
            break;
    if (!device)
        return;
    qelcore::UTF16String const temporaryPath = GetTemporaryResultsPath(kResultsName);
    KR_TRACE(kTrace, 5,
             "Creating temporary test results file: " << qelcore::string::UTF16to8(temporaryPath) << TraceEndl);
    ScopedExclusiveDeviceAccess const access(device);
    WriteLowPassResults(device, temporaryPath);
    LoadLowPassResults(temporaryPath);
    sGeneratedOn = device->mFramework;
    KR_TRACE(kTrace, 5, "... " << imageMap.size() << " results. Please check in results in test folder" << TraceEndl);
}

void TestLowPass::TearDownTestCase()
{
    imageMap.clear();
    sGeneratedOn.reset();
    TerminateForCheck();
}

TEST_P(TestLowPass, LowPass)
{
    auto const& [framework, format, size, scales] = GetParam();
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);
    CheckLowPass(device, format, std::get<0>(size), std::get<1>(size), std::get<0>(scales), std::get<1>(scales));
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestLowPass,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kFormats),
                                            ::testing::ValuesIn(kSizes), ::testing::ValuesIn(kScales)),
                         LowPassParamName);

} // namespace KR::Test
