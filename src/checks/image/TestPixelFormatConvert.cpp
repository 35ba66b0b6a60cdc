// KR::PixelFormatConvert between the host's pixel formats and the library's float BGRA, on the primary
// device of each framework, against the expected images of the results file: each case uploads a
// source swatch, converts it, reads it back and compares it plane by plane with its format's inspector.
//
// The results file lies in "UnitTest" beside the host. When it is missing or holds no image, the suite
// writes a new one into the user's cache folder from this device's own conversions, to be checked and
// checked in; the cases of that run fail, since a file a framework has just made proves nothing.

#include "checks/image/ConvertResultsWriter.h"

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/ConvertCheckResults.h"
#include "checks/harness/OldResults.h"

#include "core/config/Config.h"
#include "core/config/Trace.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/SharedMemory.h>

#include <qelcore/Files.h>
#include <qelmediatypes/RenderQuality.h>

#include <iostream>
#include <sstream>
#include <tuple>

namespace KR::Test {

namespace media = qelmediatypes;

using SwatchParam = std::tuple<DeviceFramework, eDirection, FormatParameter>;

// "<framework>_To<name>" or "<framework>_From<name>".
std::string SwatchCaseNameGenerator(::testing::TestParamInfo<SwatchParam> const& inInfo)
{
    auto const& [framework, direction, format] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << (direction == kTo ? "To" : "From") << format.mName;
    return name.str();
}

class TestPixelFormatConvert : public provix::ParamTestBase<SwatchParam> {
public:
    static void SetUpTestCase();
    static void TearDownTestCase();
};

namespace {

constexpr char kCategory[] = "TestPixelFormatConvert";

DevicePtr FirstPrimaryDevice()
{
    for (DeviceFramework const framework : {kDeviceFramework_CUDA, kDeviceFramework_OpenCL, kDeviceFramework_Metal,
                                            kDeviceFramework_Vulkan, kDeviceFramework_DirectX})
        if (DevicePtr device = GetPrimaryDevice(framework))
            return device;
    return {};
}

void RegenerateResults(DevicePtr const& inDevice)
{
    qelcore::UTF16String const path = GetTemporaryResultsPath(kResultsBaseName);
    KR_TRACE(kCategory, 5, "Creating temporary test results file: " << qelcore::string::UTF16to8(path) << TraceEndl);
    qelcore::filesupport::commondirs::UserCacheDir().Create();
    ScopedExclusiveDeviceAccess const access(inDevice);
    CreateExpectedResultsFile(inDevice, path);
    ImageMap newAnswers;
    bool const haveAnswers = ReadExpectedResults(path, newAnswers);
    KR_ASSERT_AS("haveAnswers && !newAnswers.empty()", haveAnswers && !newAnswers.empty(), "");
    KR_TRACE(kCategory, 5,
             "... " << newAnswers.size() << " results. Please check in results in test folder" << TraceEndl);
}

// The images of a failing case on the standard output: source, expected and result.
void DumpImages(Image const& inSource, Image const& inExpected, boost::shared_ptr<void> const& inResult)
{
    Image result = inExpected;
    result.mBuffer = inResult;
    std::cout << "\nsource\n";
    WriteImageCSV(std::cout, inSource);
    std::cout << "\nexpected\n";
    WriteImageCSV(std::cout, inExpected);
    std::cout << "\nresult\n";
    WriteImageCSV(std::cout, result);
    std::cout << "\n";
}

} // namespace

void TestPixelFormatConvert::SetUpTestCase()
{
    InitializeForCheck(kKernelLoadAction_Discover);
    qelcore::UTF16String const path = GetExpectedResultsPath(kResultsBaseName);
    if (!ReadExpectedResults(path, sExpectedImages)) {
        KR_TRACE(kCategory, 5,
                 "Expected results file not found or valid: " << qelcore::string::UTF16to8(path) << TraceEndl);
        if (DevicePtr const device = FirstPrimaryDevice())
            RegenerateResults(device);
    }
    CompareWithOldResults();
}

void TestPixelFormatConvert::TearDownTestCase()
{
    sExpectedImages.clear();
    TerminateForCheck();
}

TEST_P(TestPixelFormatConvert, Swatch)
{
    auto const& [framework, direction, record] = GetParam();
    media::PixelFormat const source = direction == kFrom ? *record.mFormat : *kReferenceFormat;
    media::PixelFormat const dest = direction == kFrom ? *kReferenceFormat : *record.mFormat;
    GroupInfo const srcInfo(source);
    GroupInfo const dstInfo(dest);

    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    // The source swatch as made in the source format, or converted into it from the reference or the
    // destination.
    ImageMap const& imageMap = sExpectedImages;
    auto imageIt = imageMap.end();
    for (media::PixelFormat const madeFrom : {source, *kReferenceFormat, dest})
        if (imageIt == imageMap.end())
            imageIt = imageMap.find(MakeResultKey(source, madeFrom));
    ASSERT_TRUE(imageIt != imageMap.end());
    auto const expectedIt = imageMap.find(MakeResultKey(dest, source));
    ASSERT_TRUE(expectedIt != imageMap.end());
    Image const& srcImage = imageIt->second;
    Image const& expectedImage = expectedIt->second;
    ASSERT_EQ(srcImage.mWidth, expectedImage.mWidth) << "Image width mismatch";
    ASSERT_EQ(srcImage.mHeight, expectedImage.mHeight) << "Image height mismatch";
    int const w = srcImage.mWidth;
    int const h = srcImage.mHeight;
    // The stored images are walked at the case's formats and size, so they must have them.
    ASSERT_TRUE(MatchesCase(srcImage, source, w, h)) << srcImage.mKey;
    ASSERT_TRUE(MatchesCase(expectedImage, dest, w, h)) << expectedImage.mKey;

    boost::shared_ptr<void> srcImageGPU;
    int result = LoadDeviceMemory(
        device, srcImageGPU, srcImage.mBuffer.get(), static_cast<unsigned long long>(srcInfo.BytesPerImage(w, h)),
        qelcore::utility::Guid{},
        [](DevicePtr const& inTarget, unsigned long long inBytes) { return DeviceBufferAllocator(inTarget, inBytes); });
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    auto const dstBytes = static_cast<size_t>(dstInfo.BytesPerImage(w, h));
    boost::shared_ptr<void> const dstImageGPU = AllocateSharedDeviceMemory(device, dstBytes, 0);
    ASSERT_TRUE(dstImageGPU);
    // A recycled block may hold the expected result already; the marker makes a converter that writes
    // nothing fail.
    result = FillWithMarker(device, dstImageGPU, dstBytes);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    WaitForQueue(device);
    result = PixelFormatConvert(device, srcImageGPU.get(), srcInfo.BytesPerRow(w, 0), source, dstImageGPU.get(),
                                dstInfo.BytesPerRow(w, 0), dest, w, h, media::kRenderQuality_Max, false, {}, {},
                                qelcore::utility::Guid{});
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    WaitForQueue(device);
    boost::shared_ptr<void> const cpuDstBuffer = ReadbackDeviceBuffer(device, dstImageGPU, dstBytes);
    ASSERT_TRUE(!!cpuDstBuffer);

    bool const dump = ReadConfigBool("KR.Test.DumpImageOnError", false);
    auto const* resultPlane = static_cast<u8 const*>(cpuDstBuffer.get());
    auto const* expectedPlane = static_cast<u8 const*>(expectedImage.mBuffer.get());
    for (int plane = 0; plane < dstInfo.Planes(); ++plane) {
        float const tolerance = GetConversionTolerance(source, dest);
        Inspector inspector;
        bool const foundInspector = FindInspector(dstInfo, plane, tolerance, inspector);
        ASSERT_TRUE(foundInspector);
        auto const groupBytes = static_cast<u32>(dstInfo.ComponentsPerGroupX(plane) * dstInfo.BytesPerComponent());
        auto const groups = static_cast<u32>(dstInfo.GroupsPerWidth(expectedImage.mWidth));
        auto const rowBytes = static_cast<u32>(dstInfo.BytesPerRow(expectedImage.mWidth, plane));
        auto const rows = static_cast<u32>(dstInfo.PixelsPerHeight(expectedImage.mHeight, plane));
        PairIterator2D const start(Iterator2D(resultPlane, groupBytes, rowBytes, groups),
                                   Iterator2D(expectedPlane, groupBytes, rowBytes, groups));
        auto const foundError = FindFirstErrorPair(start, groups, rows, inspector);
        if (foundError && dump)
            DumpImages(srcImage, expectedImage, cpuDstBuffer);
        ASSERT_TRUE(!foundError) << "Image content mismatch\n"
                                 << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
        resultPlane += dstInfo.BytesPerPlane(w, h, plane);
        expectedPlane += dstInfo.BytesPerPlane(w, h, plane);
    }
}

// GoogleTest names an instantiation's generator after its prefix and suite, so the two live apart.
namespace RoundTrip {
INSTANTIATE_TEST_SUITE_P(Korrin, TestPixelFormatConvert,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::Values(kTo, kFrom),
                                            ::testing::ValuesIn(kRoundTripFormats)),
                         SwatchCaseNameGenerator);
} // namespace RoundTrip

namespace SourceOnly {
INSTANTIATE_TEST_SUITE_P(Korrin, TestPixelFormatConvert,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::Values(kFrom),
                                            ::testing::ValuesIn(kSourceOnlyFormats)),
                         SwatchCaseNameGenerator);
} // namespace SourceOnly

} // namespace KR::Test
