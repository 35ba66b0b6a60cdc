// The kernels' buffer helpers in every element type. A Write case has a kernel store its argument in every
// element of a destination that holds the marker; a Read case uploads an image whose elements all differ
// and has a kernel copy it element by element. The destination must then equal the expected image.

#include "checks/device/CommonKernelLaunch.h"

#include <array>
#include <functional>

namespace KR::Test {
namespace {

constexpr char kModule[] = "TestKernelMemory";

using UShort4 = std::array<u16, 4>;
using UChar2 = std::array<u8, 2>;

// The kernels' uint4 and uint2 arguments.
struct alignas(16) UInt4 {
    u32 x, y, z, w;
};
struct alignas(8) UInt2 {
    u32 x, y;
};

constexpr std::tuple<unsigned int, unsigned int> kSizes[] = {{16, 16}, {367, 229}};
qelmediatypes::PixelFormat const kFormats[] = {qelmediatypes::kPixelFormat_BGRA_4444_32f};

ElementPredicate const kFloatRelativePredicate = [](PairIterator2D::PairPtr const& inPair) {
    return FloatRelativeErrorExceeds(inPair, kFloat4Tolerance);
};
ElementPredicate const kFloat4RelativePredicate = [](PairIterator2D::PairPtr const& inPair) {
    return Float4RelativeErrorExceeds(inPair, kFloat4Tolerance);
};

bool SkippedOnDirectX(DeviceFramework inFramework)
{
    return inFramework == kDeviceFramework_DirectX || inFramework == kDeviceFramework_Vulkan;
}

} // namespace

class TestKernelMemory : public CommonKernelLaunchParamsBase {
protected:
    // A Write case: every element of the destination must become inValue.
    template <class T, class A>
    void CheckWrite(char const* inKernel, T const& inValue, A inArgument, ElementPredicate const& inPredicate)
    {
        boost::shared_ptr<void> expectedSystemMemoryPtr;
        MakeFilledImage<T>(inValue, expectedSystemMemoryPtr);
        ASSERT_TRUE(expectedSystemMemoryPtr);
        LaunchKernelTest<T>(kModule, inKernel, {}, expectedSystemMemoryPtr, inPredicate, inArgument);
    }

    // A Read case: the destination must become a copy of the source, whose element (x, y) is inElement.
    template <class T, class A>
    void CheckRead(char const* inKernel, std::function<T(u32, u32)> const& inElement, A inArgument,
                   ElementPredicate const& inPredicate)
    {
        boost::shared_ptr<void> expectedSystemMemoryPtr;
        MakeImage<T>(inElement, expectedSystemMemoryPtr);
        ASSERT_TRUE(expectedSystemMemoryPtr);
        LaunchKernelTest<T>(kModule, inKernel, expectedSystemMemoryPtr, expectedSystemMemoryPtr, inPredicate,
                            inArgument);
    }
};

TEST_P(TestKernelMemory, WriteFloat4)
{
    float4 const value{4.0f, 32.5f, 11.25f, 90.125f};
    CheckWrite<float4>("TestWriteFloat4", value, value, kFloat4RelativePredicate);
}

TEST_P(TestKernelMemory, ReadFloat4)
{
    CheckRead<float4>(
        "TestReadFloat4",
        [](u32 x, u32 y) {
            return float4{33.0f + x, 32.5f - y, 31.25f + 0.125f * (x + y), -30.125f - x};
        },
        float4{}, kFloat4RelativePredicate);
}

TEST_P(TestKernelMemory, WriteFloat2)
{
    float4 const value{41.125f, 42.25f, 41.125f, 42.25f};
    CheckWrite<float4>("TestWriteFloat2", value, value, kFloat4RelativePredicate);
}

TEST_P(TestKernelMemory, ReadFloat2)
{
    CheckRead<float4>(
        "TestReadFloat2",
        [](u32 x, u32 y) {
            return float4{51.125f + x, 55.25f + y, 7.5f - x, -0.5f - y};
        },
        float4{}, kFloat4RelativePredicate);
}

TEST_P(TestKernelMemory, WriteFloat) { CheckWrite<float>("TestWriteFloat", 59.225f, 59.225f, kFloatRelativePredicate); }

TEST_P(TestKernelMemory, WriteFloat_FloatBuffers)
{
    if (SkippedOnDirectX(std::get<0>(GetParam())))
        GTEST_SKIP() << "Skipped";
    CheckWrite<float>("TestWriteFloat_FloatBuffers", 59.765f, 59.765f, kFloatRelativePredicate);
}

TEST_P(TestKernelMemory, ReadFloat)
{
    CheckRead<float>(
        "TestReadFloat", [](u32 x, u32 y) { return 60.435f + x - 0.5f * y; }, 0.0f, kFloatRelativePredicate);
}

TEST_P(TestKernelMemory, WriteUShort4Index)
{
    CheckWrite<UShort4>("TestWriteUShort4Index", UShort4{8, 16, 4, 2}, UInt4{8, 16, 4, 2}, &UInt64Mismatch);
}

TEST_P(TestKernelMemory, ReadUShort4Index)
{
    if (SkippedOnDirectX(std::get<0>(GetParam())))
        GTEST_SKIP() << "Skipped";
    CheckRead<UShort4>(
        "TestReadUShort4Index",
        [](u32 x, u32 y) {
            return UShort4{static_cast<u16>(8 + x), static_cast<u16>(16 + y), static_cast<u16>(4 + x * y),
                           static_cast<u16>(65535 - x)};
        },
        UInt4{}, &UInt64Mismatch);
}

TEST_P(TestKernelMemory, WriteUChar2Index)
{
    CheckWrite<UChar2>("TestWriteUChar2Index", UChar2{7, 11}, UInt2{7, 11}, &UShortMismatch);
}

TEST_P(TestKernelMemory, ReadUChar2Index)
{
    CheckRead<UChar2>(
        "TestReadUChar2Index",
        [](u32 x, u32 y) {
            return UChar2{static_cast<u8>(13 + x), static_cast<u8>(17 + 3 * y)};
        },
        UInt2{}, &UShortMismatch);
}

TEST_P(TestKernelMemory, WriteUCharIndex) { CheckWrite<u8>("TestWriteUCharIndex", u8{67}, 67, &UCharMismatch); }

TEST_P(TestKernelMemory, ReadUCharIndex)
{
    CheckRead<u8>(
        "TestReadUCharIndex", [](u32 x, u32 y) { return static_cast<u8>(71 + x + 5 * y); }, 0, &UCharMismatch);
}

TEST_P(TestKernelMemory, WriteUShortIndex) { CheckWrite<u16>("TestWriteUShortIndex", u16{73}, 73u, &UShortMismatch); }

TEST_P(TestKernelMemory, ReadUShortIndex)
{
    CheckRead<u16>(
        "TestReadUShortIndex", [](u32 x, u32 y) { return static_cast<u16>(79 + x + 300 * y); }, 0u, &UShortMismatch);
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestKernelMemory,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kSizes),
                                            ::testing::ValuesIn(kFormats)),
                         KernelLaunchName);

} // namespace KR::Test
