// An initialised software Direct3D 12 device: a launch through the library's binding with its results read
// back, a re-initialisation, the queue's events, and a texture read by a kernel.

#include "directx/backend/DirectXTestSupport.h"

#include "core/queue/LaunchKernel.h"
#include "directx/DirectXCommandQueue.h"
#include "directx/DirectXResourceWrapper.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <gtest/gtest.h>

#include <cstring>

namespace KR::Testing {
namespace {

constexpr int kWidth = 13;
constexpr int kHeight = 5;
constexpr int kPitch = 16; // pixels; the three past the width are padding
// No expected value equals the marker: the hard-coded colour runs from 10 to 16 and the texture
// source is never negative. A float that still reads -77 was therefore not written.
constexpr float kMarker = -77.0f;
constexpr float kHardCoded[4] = {10.0f, 12.0f, 14.0f, 16.0f}; // what BufferWriteHardCoded writes

std::vector<u8> Bytes(std::vector<float> const& inValues)
{
    std::vector<u8> bytes(inValues.size() * sizeof(float));
    std::memcpy(bytes.data(), inValues.data(), bytes.size());
    return bytes;
}

// Integer division drops a trailing partial float, so 10 bytes give 2 values. An empty read-back
// gives an empty vector, which the size check in ExpectHardCoded turns into a failure.
std::vector<float> Floats(std::vector<u8> const& inBytes)
{
    std::vector<float> values(inBytes.size() / sizeof(float));
    std::memcpy(values.data(), inBytes.data(), values.size() * sizeof(float));
    return values;
}

// Launches the hard-coded writer over a marked image and reads the image back.
std::vector<float> WriteHardCoded(SoftwareDevice& ioDevice, int inLaunches = 1)
{
    DevicePtr const& device = ioDevice.mDevice;
    // The launches and the Upload and Download helpers need the caller to hold the exclusive
    // access. Being declared before the kernel and the image, it is released after both of them
    // are gone.
    ScopedExclusiveDeviceAccess const access(device);
    auto const kernel = LoadKernel(ioDevice.D3D(), "TestKernelLaunch", "BufferWriteHardCoded");
    EXPECT_TRUE(kernel);
    // 16 * 5 pixels of 4 floats make 320 markers, padding included, so a write past the width
    // shows up in the read-back.
    std::vector<float> const marked(kPitch * kHeight * 4, kMarker);
    boost::shared_ptr<void> const image = Upload(device, Bytes(marked));
    // The grid covers all 16 columns while the kernel is told a width of 13, so leaving columns 13
    // to 15 alone is up to the kernel. Without a kernel the loop is skipped and the image comes
    // back fully marked.
    for (int launch = 0; launch < inLaunches && kernel; ++launch)
        EXPECT_EQ(LaunchKernel2D(device, kernel.get(), {kPitch, kHeight}, {1, 1}, image.get(), kPitch, kWidth, kHeight),
                  kResult_Success);
    // The launches are not waited for here. Download queues its copy behind them on the same queue
    // and waits for that copy, so the floats are the finished result.
    return Floats(Download(device, image.get(), marked.size() * sizeof(float)));
}

// Checks both the written pixels and the untouched padding. For y = 1, x = 2, c = 3 the index is
// (16 + 2) * 4 + 3 = 75 and the value must be 16; for y = 1, x = 13, c = 0 it is 116 and must
// still be the marker.
void ExpectHardCoded(std::vector<float> const& inPixels)
{
    // This must be fatal, since the loops below index up to the full image size.
    ASSERT_EQ(inPixels.size(), std::size_t{kPitch * kHeight * 4});
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kPitch; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(inPixels[(y * kPitch + x) * 4 + c], x < kWidth ? kHardCoded[c] : kMarker)
                    << x << "," << y << "," << c;
}

using DirectXDeviceTest = DirectXTest;

TEST_F(DirectXDeviceTest, InitialisesAndLaunchesAKernelOfTheShaderFolder)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    EXPECT_TRUE(device.mDevice->mDeviceMemoryManager && device.mDevice->mHostMemoryManager &&
                device.mDevice->mTextureHandler && device.mDevice->mDefaultCommandQueue);
    // Each launch writes the same values, so three launches must leave the same image as one. What
    // is tested is that the queue takes repeated launches.
    ExpectHardCoded(WriteHardCoded(device, 3));
}

// The ID3D12Device is kept over a shutdown, so that the device can be initialised again.
TEST_F(DirectXDeviceTest, InitialisesAgainAfterAShutdown)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    // Only the address is kept, to be compared after the second Initialize; it is never
    // dereferenced.
    auto const* const devicePool = device.mDevice->mDeviceMemoryManager.get();
    // Unlike the final Shutdown(true) in the destructor of SoftwareDevice, this one must leave the
    // device fit for another Initialize, though it reports no context and a null handle in
    // between.
    device.mDevice->Shutdown(false);
    EXPECT_FALSE(device.mDevice->HasContext());
    EXPECT_EQ(device.mDevice->GetDeviceHandle(), nullptr);
    device.mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    EXPECT_TRUE(device.mDevice->mDefaultCommandQueue && device.mDevice->mDeviceMemoryManager &&
                device.mDevice->mHostMemoryManager && device.mDevice->mTextureHandler);
    // Nothing in this test sets a module manager again, so one must be present without the help
    // that the constructor of SoftwareDevice gave the first initialisation.
    EXPECT_TRUE(device.mDevice->mModuleManager);
    ASSERT_TRUE(device.mDevice->mInitialized);
    EXPECT_EQ(device.mDevice->mDeviceMemoryManager.get(), devicePool);
    // The launch creates its pipeline through D3D(), so it also proves that the device handle is
    // back and usable.
    ExpectHardCoded(WriteHardCoded(device));
}

TEST_F(DirectXDeviceTest, EventsCompleteAfterTheWorkBeforeThem)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    CommandQueue& queue = *device.mDevice->mDefaultCommandQueue;
    // Nothing has been queued by the test yet, so this event has no work of the test to follow and
    // must still complete.
    EventPtr const idle = queue.RecordEvent();
    ASSERT_TRUE(idle);
    idle->Wait();
    EXPECT_TRUE(idle->IsComplete());
    EventPtr const other = queue.RecordEvent();
    ASSERT_TRUE(other);
    // Both events are held here, so equal handles would mean that two live events share one.
    EXPECT_NE(other->GetPlatformHandle(), idle->GetPlatformHandle());
    other->Wait();
    EXPECT_EQ(idle->GetElapsedTime(other), 0.0f);
    EXPECT_EQ(queue.AddPerformanceAggregator({}), kResult_NotImplemented);
}

// A texture bound by the handler is a copy of the buffer, read by the kernel in the non-pixel-shader
// resource state.
TEST_F(DirectXDeviceTest, AKernelReadsABoundTexture)
{
    SoftwareDevice device;
    ASSERT_TRUE(device.mDevice);
    DevicePtr const& dx = device.mDevice;
    ScopedExclusiveDeviceAccess const access(dx);
    auto const kernel = LoadKernel(device.D3D(), "TestTextureRead", "TextureRead");
    ASSERT_TRUE(kernel);
    constexpr int kTexturePitch = 16; // 256 bytes of four floats
    // Columns 13 to 15 of each row keep the marker, so a copy or read with the wrong pitch brings
    // -77 into the visible pixels.
    std::vector<float> source(kTexturePitch * kHeight * 4, kMarker);
    // Every component gets its own value, so a swapped row, column or channel is caught: y = 2, x
    // = 3, c = 1 gives 2031.5. All of them are exact in a float, which lets the comparison below
    // use plain equality.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                source[(y * kTexturePitch + x) * 4 + c] = static_cast<float>(y * 1000 + x * 10 + c) + 0.5f;
    boost::shared_ptr<void> const buffer = Upload(dx, Bytes(source));
    Texture texture;
    // The pitch is passed in bytes here: 16 pixels of 16 bytes are 256, the row alignment that
    // Direct3D 12 requires for copies between buffers and textures.
    ASSERT_EQ(dx->mTextureHandler->BindImpl(dx, texture, buffer.get(), 0, kTexturePitch * 16, kWidth, kHeight, 1,
                                            kPixelFormat_GPU_BGRA_4444_32f, 0, kAccessMode_Read),
              kResult_Success);
    std::vector<float> const marked(kPitch * kHeight * 4, kMarker);
    boost::shared_ptr<void> const output = Upload(dx, Bytes(marked));
    // Here the grid is only as wide as the image, so no thread is started for the padding columns
    // of the output.
    ASSERT_EQ(LaunchKernel2D(dx, kernel.get(), {kWidth, kHeight}, {1, 1}, texture, output.get(), kPitch,
                             kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight),
              kResult_Success);
    // The state is checked after the launch that binds the texture, as it is the one the kernel
    // read it in.
    auto const* const wrapper = TextureFromHandle(texture.mImpl->GetPlatformHandle());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->mCurrentState, u32{D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE});
    std::vector<float> const read = Floats(Download(dx, output.get(), marked.size() * sizeof(float)));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kPitch; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(read[(y * kPitch + x) * 4 + c],
                          x < kWidth ? source[(y * kTexturePitch + x) * 4 + c] : kMarker)
                    << x << "," << y << "," << c;
}

} // namespace
} // namespace KR::Testing
