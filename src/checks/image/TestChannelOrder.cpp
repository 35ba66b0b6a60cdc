// The swizzle of 8-bit pixels from RGBA order to ARGB, in place and into a wider image, after an 8-bit fill
// whose rounding the expected bytes also hold: 192.49 rounds down, 31.51 up.

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"

#include <Korrin/ChannelOrder.h>
#include <Korrin/Fills.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <cstring>
#include <functional>
#include <tuple>

namespace KR::Test {
namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 5;
constexpr int kWideWidth = 31;

// mIsBadPixel is true for a wrong pixel. mFormat is a reference, so the format it names must
// outlive every copy of the record.
struct ChannelOrderParameterFormat {
    qelmediatypes::PixelFormat const& mFormat;
    char const* mName;
    float4 mColor;
    u32 mBytesPerPixel;
    std::function<bool(void const*)> mIsBadPixel;
};

constexpr float4 kColor = {0.7548628f, 0.12356863f, 0.5019608f, 1.0f};

ChannelOrderParameterFormat const kFormats[] = {
    {kPixelFormat_GPU_ARGB_4444_8u, "ARGB8u", kColor, 4,
     [](void const* inPixel) {
         // Traced through the test, kColor in 8 bits is 192, 32, 128, 255. The ARGB fill stores it
         // with alpha first as 255, 192, 32, 128; the swizzle takes those bytes for RGBA and moves
         // the last one to the front, which gives 128, 255, 192, 32.
         static constexpr u8 kExpected[] = {128, 255, 192, 32};
         return std::memcmp(inPixel, kExpected, sizeof kExpected) != 0;
     }},
};

using ChannelOrderParam = std::tuple<DeviceFramework, ChannelOrderParameterFormat>;

} // namespace

class ChannelOrder : public ParamTestBase<ChannelOrderParam> {};

TEST_P(ChannelOrder, Color)
{
    auto const& [framework, record] = GetParam();
    DevicePtr const device = GetPrimaryDevice(framework);
    // Without a device for the framework the case is skipped, not failed.
    if (!device)
        GTEST_SKIP() << "Skipped";
    // Held to the end of the test, so both passes run under the one exclusive access.
    ScopedExclusiveDeviceAccess const access(device);

    int const rowBytes = qelmediatypes::UncompressedPixelFormatRowBytes(record.mFormat, kWidth);
    size_t const size = static_cast<size_t>(qelmediatypes::PixelFormatSize(record.mFormat, kWidth, kHeight));
    boost::shared_ptr<void> const dstGPU = AllocateSharedDeviceMemory(device, size, 0);
    ASSERT_TRUE(!!dstGPU);
    int result = FillWithColor(device, dstGPU.get(), rowBytes, record.mFormat, 0, 0, kWidth, kHeight, record.mColor);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    // Source and destination are the same buffer with the same pitch: the in-place case.
    result = SwizzleRGBA8uToARGB8u(device, dstGPU.get(), rowBytes, kWidth, kHeight, dstGPU.get(), rowBytes);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    boost::shared_ptr<void> const cpuDstBuffer = ReadbackDeviceBuffer(device, dstGPU, size);
    ASSERT_TRUE(!!cpuDstBuffer);
    bool foundError = !!FindFirstError(cpuDstBuffer.get(), record.mBytesPerPixel, static_cast<u32>(rowBytes), kWidth,
                                       kHeight, record.mIsBadPixel);
    ASSERT_TRUE(!foundError);

    // The wider image holds the check marker first, so that a swizzle that wrote nothing does not pass.
    int const rowBytes2 = qelmediatypes::UncompressedPixelFormatRowBytes(record.mFormat, kWideWidth);
    size_t const size2 = static_cast<size_t>(qelmediatypes::PixelFormatSize(record.mFormat, kWideWidth, kHeight));
    boost::shared_ptr<void> const dstGPU2 = AllocateSharedDeviceMemory(device, size2, 0);
    ASSERT_TRUE(!!dstGPU2);
    result = FillWithMarker(device, dstGPU2, size2);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    // The in-place pass has changed dstGPU, so it is filled again; swizzled a second time, its
    // bytes would be 32, 128, 255, 192.
    result = FillWithColor(device, dstGPU.get(), rowBytes, record.mFormat, 0, 0, kWidth, kHeight, record.mColor);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    // The 6-pixel source and the 31-pixel destination each go with their own pitch.
    result = SwizzleRGBA8uToARGB8u(device, dstGPU.get(), rowBytes, kWidth, kHeight, dstGPU2.get(), rowBytes2);
    ASSERT_TRUE(qelcore::ResultSucceeded(result));
    boost::shared_ptr<void> const cpuDstBuffer2 = ReadbackDeviceBuffer(device, dstGPU2, size2);
    ASSERT_TRUE(!!cpuDstBuffer2);
    // Just the 6 columns the swizzle is asked to write are compared, stepping rows by the wide
    // pitch; the other 25 columns are not looked at.
    foundError = !!FindFirstError(cpuDstBuffer2.get(), record.mBytesPerPixel, static_cast<u32>(rowBytes2), kWidth,
                                  kHeight, record.mIsBadPixel);
    ASSERT_TRUE(!foundError);
}

// Every framework is paired with every record of kFormats, here one.
INSTANTIATE_TEST_SUITE_P(Korrin, ChannelOrder,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks), ::testing::ValuesIn(kFormats)),
                         FrameworkCaseName{});

} // namespace KR::Test
