#pragma once
// What the operation tests share. They go through the public API on a real device of the framework under
// test (the test fails when there is none), and compare with plain double-precision references.
//
// Device images have odd sizes and padded rows; every byte starts as a marker, so a test sees what an
// operation wrote, and the padding is checked to hold the marker afterwards. Half-float images are
// converted on the host with Imath, independently of the kernels.

#include "support/TestDevices.h"

#include <Korrin/Device.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/Types.h>

#include <qelcore/Debug.h>
#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KR::Testing {

// The framework's device under test (support/TestDevices.h); the library is initialised once per test
// program, with processor devices accepted. Fails the test and returns empty when there is none.
DevicePtr DeviceOfFramework(DeviceFramework inFramework);

// The framework's initialised device after the first one: the software drivers and the OpenCL runtime
// are asked for two devices of each framework. Fails the test and returns empty when there is none.
DevicePtr SecondDeviceOfFramework(DeviceFramework inFramework);

// The frameworks that the operation tests run on.
std::vector<DeviceFramework> TestedFrameworks();
std::string FrameworkName(::testing::TestParamInfo<DeviceFramework> const& inInfo);

class FirstDeviceImage;

// The fixture of the operation tests: mDevice is the framework's device under test (the test fails without
// one). On a second device, the first device fills an image of its own before the test, which must find it
// unchanged after it.
class DeviceTest : public ::testing::TestWithParam<DeviceFramework> {
protected:
    void SetUp() override;
    void TearDown() override;

    DevicePtr mDevice;
    std::shared_ptr<FirstDeviceImage> mFirstDeviceImage;
};

// A pixel of four channels in memory order (blue, green, red, alpha for the BGRA formats).
using Pixel = std::array<double, 4>;

// A block of device memory, written and read whole through the device's default queue.
class DeviceBlock {
public:
    DeviceBlock(DevicePtr const& inDevice, std::size_t inSize);

    void* Buffer() const { return mMemory.get(); }
    std::size_t Size() const { return mSize; }

    // inBytes holds Size() bytes. Waits until they have arrived.
    void Write(std::vector<std::uint8_t> const& inBytes) const;
    // Waits for the device queue, then reads every byte.
    std::vector<std::uint8_t> Read() const;

private:
    DevicePtr mDevice;
    std::size_t mSize;
    boost::shared_ptr<void> mMemory;
};

// Collects what the library traces in its category while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        qelcore::debug::Trace::SetLevel("Korrin", 0);
        mPrevious = qelcore::debug::Trace::SetSink(
            [this](std::string_view, int, std::string_view inText) { mText += std::string(inText); });
    }
    ~TraceCapture()
    {
        qelcore::debug::Trace::SetSink(mPrevious);
        qelcore::debug::Trace::SetLevel("Korrin", -1);
    }
    TraceCapture(TraceCapture const&) = delete;
    TraceCapture& operator=(TraceCapture const&) = delete;

    std::string mText;

private:
    qelcore::debug::Trace::Sink mPrevious;
};

// A device block with guard bytes around an image placed inside it; every byte starts as the marker.
// Where a buffer is a device address (CUDA) the image lies between two guards; where a buffer is an
// object (OpenCL, Direct3D 12), an image can only start at its block, and the guard follows it.
class GuardedBlock {
public:
    GuardedBlock(DevicePtr const& inDevice, std::size_t inImageBytes, std::size_t inGuardBytes = 4096);

    void* Image() const { return static_cast<std::uint8_t*>(mBlock.Buffer()) + mLead; }
    std::size_t ImageBytes() const { return mImageBytes; }

    // Every byte of the block: waits for the device queue.
    std::vector<std::uint8_t> Read() const { return mBlock.Read(); }
    // inImage holds ImageBytes() bytes; the guards are set to the marker again.
    void WriteImage(std::vector<std::uint8_t> const& inImage) const;
    // The image's bytes of a Read().
    std::vector<std::uint8_t> ImageOf(std::vector<std::uint8_t> const& inBlock) const;
    // Whether every guard byte of a Read() holds the marker; the first one that does not is named.
    ::testing::AssertionResult GuardsHold(std::vector<std::uint8_t> const& inBlock) const;

    static constexpr std::uint8_t kMarker = 0xC5;

private:
    std::size_t mLead;
    std::size_t mImageBytes;
    DeviceBlock mBlock;
};

// A padded device image of a four-channel float or 8-/16-bit integer format.
class DeviceImage {
public:
    // inPadding pixels after every row; every byte set to the marker.
    DeviceImage(DevicePtr const& inDevice, qelmediatypes::PixelFormat inFormat, int inWidth, int inHeight,
                int inPadding = 3);

    void* Buffer() const { return mBlock.Buffer(); }
    int RowBytes() const { return mRowBytes; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    qelmediatypes::PixelFormat Format() const { return mFormat; }

    // The pixels, row by row without padding; float formats go through halves rounded to nearest.
    void Upload(std::vector<Pixel> const& inPixels);
    void Upload(std::function<Pixel(int, int)> const& inPixel);
    // Waits for the device queue, then reads every pixel back.
    std::vector<Pixel> Download() const;
    // Whether the bytes outside the rows (the padding) still hold the marker.
    bool PaddingIntact() const;
    // Whether pixel (x, y) still holds the marker.
    bool IsMarker(int inX, int inY) const;

    // Every byte of the rows, padding included: waits for the device queue, or writes through it.
    std::vector<std::uint8_t> Bytes() const;
    void WriteBytes(std::vector<std::uint8_t> const& inBytes);

    static constexpr std::uint8_t kMarker = 0xC5;

private:
    DevicePtr mDevice;
    qelmediatypes::PixelFormat mFormat;
    int mWidth;
    int mHeight;
    int mRowBytes;
    int mBytesPerPixel;
    DeviceBlock mBlock;
};

// On a second device (support/TestDevices.h), a float image of the first initialised device of the
// framework, filled with a colour there by a kernel, under that device's exclusive access, as the image is
// made; otherwise nothing. The device under test must leave it as it is.
class FirstDeviceImage {
public:
    explicit FirstDeviceImage(DevicePtr const& inDeviceUnderTest);
    // Whether every pixel still holds the colour and the padding its marker (always so without an image).
    ::testing::AssertionResult Intact() const;

private:
    std::unique_ptr<DeviceImage> mImage;
};

// Holds the device's exclusive access, as a host does around operations.
class DeviceAccess {
public:
    explicit DeviceAccess(DevicePtr inDevice);
    ~DeviceAccess();
    DeviceAccess(DeviceAccess const&) = delete;
    DeviceAccess& operator=(DeviceAccess const&) = delete;

private:
    DevicePtr mDevice;
};

// The two storages of the four-channel float pixels.
inline constexpr qelmediatypes::PixelFormat kFloatFormats[] = {kPixelFormat_GPU_BGRA_4444_32f,
                                                               kPixelFormat_GPU_BGRA_4444_16f};

// The sign-preserving power of the kernels' linear light, in double precision.
inline double SignedPower(double inValue, double inExponent)
{
    return inValue < 0.0 ? -std::pow(-inValue, inExponent) : std::pow(inValue, inExponent);
}

// Distinct, odd channel values over a range wider than [0, 1] where inWide is set.
Pixel TestPixel(int inX, int inY, bool inWide = false);

// Compares every channel: within inAbsolute or inRelative of the reference, never NaN.
::testing::AssertionResult PixelsNear(std::vector<Pixel> const& inActual, std::vector<Pixel> const& inExpected,
                                      double inAbsolute, double inRelative = 0.0);

// The tolerance of a format: about 1e-5 for floats, 2^-10 relative (plus a half's step near 0) for halves.
struct Tolerance {
    double mAbsolute;
    double mRelative;
};
Tolerance ToleranceOf(qelmediatypes::PixelFormat inFormat);

// The value a half of the pixel format stores for v when the kernel narrows toward zero.
double StoredTowardZero(qelmediatypes::PixelFormat inFormat, double inValue);

} // namespace KR::Testing
