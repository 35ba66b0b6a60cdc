// The kernels' pixel helpers on four-float pixels: whole pixels by index and by position, alpha alone,
// and the colour record there and back. Read cases copy images whose pixels all differ, so that a pixel
// taken from the wrong place shows.

#include "checks/device/CommonKernelLaunch.h"

#include "checks/harness/CheckNames.h"

#include <cstring>
#include <sstream>

namespace KR::Test {
namespace {

constexpr char kModule[] = "TestPixelRGB";

constexpr std::tuple<unsigned int, unsigned int> kSizes[] = {{16, 16}, {367, 229}};
qelmediatypes::PixelFormat const kFormats[] = {qelmediatypes::kPixelFormat_BGRA_4444_32f};

ElementPredicate const kPixelPredicate = [](PairIterator2D::PairPtr const& inPair) {
    return Float4RelativeErrorExceeds(inPair, kFloat4Tolerance);
};

std::string PixelName(::testing::TestParamInfo<KernelLaunchParam> const& inInfo)
{
    auto const& [framework, size, format] = inInfo.param;
    std::ostringstream name;
    name << FrameworkName(framework) << "_" << qelcore::string::UTF16to8(GetPixelFormatName(format, false)) << "_"
         << std::get<0>(size) << "_" << std::get<1>(size);
    return name.str();
}

// Pixel (x, y) of a source: inBase moved by the position, each component differently.
float4 VaryingPixel(float4 const& inBase, u32 x, u32 y)
{
    return {inBase.x + 0.5f * x, inBase.y - 0.25f * y, inBase.z + x + y, inBase.w + 0.125f * (x % 8) - 2.0f * y};
}

// A float whose four bytes are the marker that the destination holds before the kernel runs.
float MarkerFloat()
{
    u8 const bytes[4] = {kCheckMarker, kCheckMarker, kCheckMarker, kCheckMarker};
    float value = 0.0f;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

} // namespace

class TestPixelRGB : public CommonKernelLaunchParamsBase {
protected:
    void CheckWrite(char const* inKernel, float4 const& inExpected, float4 const& inArgument,
                    ElementPredicate const& inPredicate)
    {
        boost::shared_ptr<void> expectedSystemMemoryPtr;
        MakeFilledImage<float4>(inExpected, expectedSystemMemoryPtr);
        ASSERT_TRUE(expectedSystemMemoryPtr);
        LaunchKernelTest<float4>(kModule, inKernel, {}, expectedSystemMemoryPtr, inPredicate, inArgument);
    }

    void CheckRead(char const* inKernel, float4 const& inBase)
    {
        boost::shared_ptr<void> expectedSystemMemoryPtr;
        MakeImage<float4>([&inBase](u32 x, u32 y) { return VaryingPixel(inBase, x, y); }, expectedSystemMemoryPtr);
        ASSERT_TRUE(expectedSystemMemoryPtr);
        LaunchKernelTest<float4>(kModule, inKernel, expectedSystemMemoryPtr, expectedSystemMemoryPtr, kPixelPredicate,
                                 float4{});
    }
};

TEST_P(TestPixelRGB, WritePixelIndexFixed)
{
    CheckWrite("TestWritePixelIndexFixed", {1.0f, 0.5f, 0.25f, 0.125f}, {}, kPixelPredicate);
}

TEST_P(TestPixelRGB, WritePixelFixed)
{
    CheckWrite("TestWritePixelFixed", {1.0f, 0.5f, 0.25f, 0.125f}, {}, kPixelPredicate);
}

TEST_P(TestPixelRGB, WritePixelValue)
{
    float4 const value{0.75f, 0.25f, 0.5f, 0.125f};
    CheckWrite("TestWritePixel", value, value, kPixelPredicate);
}

TEST_P(TestPixelRGB, ReadPixelIndex) { CheckRead("TestReadPixelIndex", {0.2f, 0.25f, 1.5f, 1.5f}); }

TEST_P(TestPixelRGB, ReadPixel) { CheckRead("TestReadPixel", {0.4f, 0.5f, 0.6f, 0.7f}); }

// The destination holds the marker before the kernel runs: its colour must stay, only alpha changes.
TEST_P(TestPixelRGB, WriteAlpha)
{
    float const marker = MarkerFloat();
    CheckWrite("TestWriteAlpha", {marker, marker, marker, 0.4f}, {1.0f, 2.0f, 3.0f, 0.4f}, kPixelPredicate);
}

// Alpha comes from the source, whose alphas all differ from each other and from the argument's.
TEST_P(TestPixelRGB, ReadAlpha)
{
    float4 const argument{0.25f, 0.3f, 0.35f, 0.9f};
    boost::shared_ptr<void> inputSystemMemoryPtr;
    MakeImage<float4>(
        [](u32 x, u32 y) {
            return float4{0.0f, 0.0f, 0.0f, VaryingPixel({}, x, y).w + 0.4f};
        },
        inputSystemMemoryPtr);
    ASSERT_TRUE(inputSystemMemoryPtr);
    boost::shared_ptr<void> expectedSystemMemoryPtr;
    MakeImage<float4>(
        [&argument](u32 x, u32 y) {
            return float4{argument.x, argument.y, argument.z, VaryingPixel({}, x, y).w + 0.4f};
        },
        expectedSystemMemoryPtr);
    ASSERT_TRUE(expectedSystemMemoryPtr);
    LaunchKernelTest<float4>(kModule, "TestReadAlpha", inputSystemMemoryPtr, expectedSystemMemoryPtr, kPixelPredicate,
                             argument);
}

TEST_P(TestPixelRGB, WriteRGBPixel)
{
    float4 const value{0.35f, 0.4f, 0.5f, 0.65f};
    CheckWrite("TestWriteRGBPixel", value, value, kPixelPredicate);
}

TEST_P(TestPixelRGB, ReadRGBPixel) { CheckRead("TestReadRGBPixel", {0.45f, 0.24f, 0.25f, 0.465f}); }

INSTANTIATE_TEST_SUITE_P(Korrin, TestPixelRGB,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kSizes),
                                            ::testing::ValuesIn(kFormats)),
                         PixelName);

} // namespace KR::Test
