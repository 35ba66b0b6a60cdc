// The colour fill of a 6 x 5 image of three formats, with components just below and just above a half
// step of the integer formats, so that a fill that truncates or rounds the wrong way shows. The image
// holds the check marker before the fill, so that a fill that wrote nothing does not pass.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"

#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelmediatypes/NamedFormats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

namespace KR::Test {
namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 5;

struct FillsParameterFormat {
    qelmediatypes::PixelFormat const* mFormat;
    char const* mName;
    float4 mColor;
    u32 mBytesPerPixel;
    std::function<bool(void const*)> mIsBadPixel;
};

template <class Component, size_t Count>
bool ComponentsDiffer(void const* inPixel, Component const (&inExpected)[Count])
{
    Component pixel[Count];
    std::memcpy(pixel, inPixel, sizeof pixel);
    return std::memcmp(pixel, inExpected, sizeof pixel) != 0;
}

bool FloatsDiffer(void const* inPixel, float const (&inExpected)[4])
{
    constexpr float kTolerance = 1.0f / 65536.0f;
    float pixel[4];
    std::memcpy(pixel, inPixel, sizeof pixel);
    for (size_t c = 0; c < 4; ++c)
        // Written so that a NaN fails: the comparison is false for it.
        if (!(std::fabs(pixel[c] - inExpected[c]) <= kTolerance))
            return true;
    return false;
}

FillsParameterFormat const kFormats[] = {
    {&kPixelFormat_GPU_ARGB_4444_8u,
     "ARGB8u",
     {65.49f / 255.0f, 254.51f / 255.0f, 128.0f / 255.0f, 41.0f / 255.0f},
     4,
     [](void const* inPixel) {
         static constexpr u8 kExpected[] = {41, 65, 255, 128};
         return ComponentsDiffer(inPixel, kExpected);
     }},
    {&kPixelFormat_GPU_ARGB_4444_15u,
     "ARGB15u",
     {8675.49f / 32768.0f, 32767.51f / 32768.0f, 15000.0f / 32768.0f, 1000.0f / 32768.0f},
     8,
     [](void const* inPixel) {
         static constexpr u16 kExpected[] = {1000, 8675, 32768, 15000};
         return ComponentsDiffer(inPixel, kExpected);
     }},
    {&qelmediatypes::kPixelFormat_BGRA_4444_32f,
     "BGRA32f",
     {0.4321f, 0.5f, 0.8675309f, 0.95f},
     16,
     [](void const* inPixel) {
         static constexpr float kExpected[] = {0.4321f, 0.5f, 0.8675309f, 0.95f};
         return FloatsDiffer(inPixel, kExpected);
     }},
};

using FillsParam = std::tuple<DeviceFramework, FillsParameterFormat>;

} // namespace

// The library runs for the whole suite.
class Fills : public provix::ParamTestBase<FillsParam> {
public:
    static void SetUpTestCase() { InitializeForCheck(kKernelLoadAction_Discover); }
    static void TearDownTestCase() { TerminateForCheck(); }
};

TEST_P(Fills, Color)
{
    auto const& [framework, record] = GetParam();
    DevicePtr const device = GetPrimaryDevice(framework);
    if (!device)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);
    qelmediatypes::PixelFormat const format = *record.mFormat;
    int const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(format, kWidth);
    size_t const size = static_cast<size_t>(qelmediatypes::PixelFormatSize(format, kWidth, kHeight));

    boost::shared_ptr<void> const dstGPU = AllocateSharedDeviceMemory(device, size, 0);
    ASSERT_TRUE(!!dstGPU);
    int result = FillWithMarker(device, dstGPU, size);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    result = FillWithColor(device, dstGPU.get(), rowBytes, format, 0, 0, kWidth, kHeight, record.mColor);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    boost::shared_ptr<void> const cpuDstBuffer = ReadbackDeviceBuffer(device, dstGPU, size);
    ASSERT_TRUE(!!cpuDstBuffer);
    bool const foundError = !!FindFirstError(cpuDstBuffer.get(), record.mBytesPerPixel, static_cast<u32>(rowBytes),
                                             kWidth, kHeight, record.mIsBadPixel);
    ASSERT_TRUE(!foundError);
}

INSTANTIATE_TEST_SUITE_P(Korrin, Fills,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kFormats)),
                         FrameworkCaseName{});

} // namespace KR::Test
