// The two ways a texture is filled from device memory that starts some rows in: a bind of the memory
// (Bind) and a copy into an image of the device pool through the default queue (CopyRoundTrip). Both
// read the texture back through a buffer that held the marker, and compare it with the rows of the
// host image from the offset on. A CUDA bind without the module's texture reference must fail.

#include "checks/device/TestTexture.h"

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckImage.h"

#include "core/memory/RecordedDeviceMemory.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryLoading.h>
#include <Korrin/SharedMemory.h>
#include <Korrin/Transfers.h>

#include <qelcore/Utility.h>

namespace KR::Test {
namespace {

constexpr u32 kHostFlags_ReadBack = 4;

// The bound region: the rows from offset rows on, bound height rows of them; it can stop one row short
// of the image's last row.
struct OffsetGeometry {
    u32 mOffsetRows;
    u64 mByteOffset;
    u32 mBoundHeight;
};

OffsetGeometry OffsetGeometryOf(u32 inHeight, float inFactor, u32 inRowBytes)
{
    auto const offsetRows = static_cast<u32>(static_cast<float>(inHeight) * inFactor);
    return {offsetRows, u64{offsetRows} * inRowBytes,
            static_cast<u32>((1.0f - inFactor) * static_cast<float>(inHeight))};
}

// The counting image of the case, on the host and on the device.
struct UploadedSource {
    u64 mBytes = 0;
    boost::shared_ptr<void> mHost;
    boost::shared_ptr<void> mDevice;
};

} // namespace

// Copies width x height pixels of inImage into a buffer, reads that back and compares it with the host
// image inSource from inByteOffset on, both of row pitch inPitch.
void ReadbackTextureAndCompare(DevicePtr const& inDevice, boost::shared_ptr<void> const& inImage,
                               boost::shared_ptr<void> const& inSource, u32 inWidth, u32 inHeight, u32 inPitch,
                               u64 inByteOffset, qelmediatypes::PixelFormat inFormat)
{
    u64 const bytes = u64{inHeight} * inPitch;
    ScopedRecordedDeviceMemory scopedDestDeviceMemAllocation(inDevice, bytes, 0);
    ASSERT_TRUE(scopedDestDeviceMemAllocation.Data());
    boost::shared_ptr<void> const destination(scopedDestDeviceMemAllocation.Data(), [](void*) {});
    int const markerRes = FillWithMarker(inDevice, destination, bytes);
    ASSERT_TRUE(qelcore::ResultSucceeded(markerRes));
    CommandQueue& queue = *inDevice->mDefaultCommandQueue;
    int const copyTextureRes =
        queue.CopyTextureToBuffer(inImage.get(), 0, static_cast<int>(inPitch), inFormat, destination.get(),
                                  static_cast<int>(inWidth), static_cast<int>(inHeight), 1);
    ASSERT_TRUE(qelcore::ResultSucceeded(copyTextureRes));
    WaitForQueue(inDevice);

    ScopedRecordedHostMemory readBackHostMemory(inDevice, bytes, kHostFlags_ReadBack);
    ASSERT_TRUE(readBackHostMemory.mHostMemory);
    EventPtr copyDeviceToHostEvent;
    int const copyRes =
        queue.CopyDeviceToHost(destination.get(), readBackHostMemory.mHostMemory, bytes, &copyDeviceToHostEvent, false);
    ASSERT_TRUE(qelcore::ResultSucceeded(copyRes));
    ASSERT_TRUE(copyDeviceToHostEvent);
    WaitForQueue(inDevice);
    readBackHostMemory.Map();
    void const* const readBackPixels = readBackHostMemory.GetCPUAddress();
    ASSERT_TRUE(readBackPixels);

    constexpr u32 kPixelBytes = 16;
    PairIterator2D const start(
        Iterator2D(readBackPixels, kPixelBytes, inPitch, inWidth),
        Iterator2D(static_cast<u8 const*>(inSource.get()) + inByteOffset, kPixelBytes, inPitch, inWidth));
    auto const foundError = FindFirstErrorPair(start, inWidth, inHeight, [](PairIterator2D::PairPtr const& inPair) {
        return Float4RelativeErrorExceeds(inPair, kFloat4Tolerance);
    });
    ASSERT_TRUE(!foundError) << ErrorPosition{foundError ? foundError->mX : 0, foundError ? foundError->mY : 0};
    int const unmapRes = readBackHostMemory.Unmap();
    ASSERT_TRUE(qelcore::ResultSucceeded(unmapRes)) << "Unmap failed with error code : " << unmapRes;
}

class TestTextureBind : public ParamTestBase<TextureBindParam> {
protected:
    // The counting image of the case's size at row pitch inRowBytes, uploaded.
    void Upload(DevicePtr const& inDevice, u32 inRowBytes, UploadedSource& outSource)
    {
        auto const [width, height] = std::get<2>(GetParam());
        int const allocRes =
            CreateSourceImage(width, height, inRowBytes, MakeCountingFloat4(), outSource.mBytes, outSource.mHost);
        ASSERT_TRUE(qelcore::ResultSucceeded(allocRes));
        ASSERT_TRUE(!!outSource.mHost);
        int const loadDeviceMemRes =
            LoadDeviceMemory(inDevice, outSource.mDevice, outSource.mHost.get(), outSource.mBytes,
                             qelcore::utility::Guid{}, &DeviceBufferAllocator);
        ASSERT_TRUE(qelcore::ResultSucceeded(loadDeviceMemRes));
        ASSERT_TRUE(outSource.mDevice);
        WaitForQueue(inDevice);
    }
};

TEST_P(TestTextureBind, Bind)
{
    auto const [framework, format, size, factor] = GetParam();
    auto const [width, height] = size;
    DevicePtr const device = GetPrimaryDevice(framework);
    // OpenCL binds are checked by the texture reads.
    if (!device || device->mFramework == kDeviceFramework_OpenCL || device->mFramework == kDeviceFramework_Vulkan)
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    auto const rowBytes = static_cast<u32>(qelmediatypes::UncompressedPixelFormatRowBytes(format, width));
    UploadedSource source;
    ASSERT_NO_FATAL_FAILURE(Upload(device, rowBytes, source));
    OffsetGeometry const region = OffsetGeometryOf(height, factor, rowBytes);
    u64 const byteOffset = region.mByteOffset;
    ASSERT_TRUE(qelcore::utility::IsAligned(byteOffset, sizeof(float4)));

    // No LoadTexture first: a two-dimensional CUDA bind needs the module's texture reference.
    Texture texture;
    int const bindRes =
        BindTextureCommon(device->mTextureHandler, device, texture, source.mDevice.get(), static_cast<int>(byteOffset),
                          static_cast<int>(rowBytes), static_cast<int>(width), static_cast<int>(region.mBoundHeight), 1,
                          format, 0, kAccessMode_Read);
    if (device->mFramework == kDeviceFramework_CUDA) {
        ASSERT_TRUE(qelcore::ResultFailed(bindRes));
        return;
    }
    ASSERT_TRUE(qelcore::ResultSucceeded(bindRes));
    ASSERT_TRUE(!!texture.mImpl);
    boost::shared_ptr<void> const image(texture.mImpl, texture.mImpl->GetPlatformHandle());
    ReadbackTextureAndCompare(device, image, source.mHost, width, region.mBoundHeight, rowBytes, byteOffset, format);
}

TEST_P(TestTextureBind, CopyRoundTrip)
{
    auto const [framework, format, size, factor] = GetParam();
    auto const [width, height] = size;
    DevicePtr const device = GetPrimaryDevice(framework);
    // Only the Direct3D 12 queue copies an image into a buffer.
    if (!device || (device->mFramework != kDeviceFramework_Metal && device->mFramework != kDeviceFramework_DirectX))
        GTEST_SKIP() << "Skipped";
    ScopedExclusiveDeviceAccess const access(device);

    auto const rowBytes = static_cast<u32>(qelmediatypes::UncompressedPixelFormatRowBytes(format, width));
    UploadedSource source;
    ASSERT_NO_FATAL_FAILURE(Upload(device, rowBytes, source));
    OffsetGeometry const region = OffsetGeometryOf(height, factor, rowBytes);
    u64 const byteOffset = region.mByteOffset;
    ASSERT_TRUE(qelcore::utility::IsAligned(byteOffset, sizeof(float4)));

    boost::shared_ptr<void> const textureAllocation =
        AllocateSharedDeviceImage(device, static_cast<int>(width), static_cast<int>(region.mBoundHeight), format);
    ASSERT_TRUE(textureAllocation);
    int const copyRes = device->mDefaultCommandQueue->CopyBufferToTexture(
        source.mDevice.get(), static_cast<int>(byteOffset), static_cast<int>(rowBytes), format, textureAllocation.get(),
        static_cast<int>(width), static_cast<int>(region.mBoundHeight), 1);
    ASSERT_TRUE(qelcore::ResultSucceeded(copyRes));
    WaitForQueue(device);
    ReadbackTextureAndCompare(device, textureAllocation, source.mHost, width, region.mBoundHeight, rowBytes, byteOffset,
                              format);
}

INSTANTIATE_TEST_SUITE_P(Korrin, TestTextureBind,
                         ::testing::Combine(::testing::ValuesIn(kCheckFrameworks),
                                            ::testing::ValuesIn(kTextureFloatFormats),
                                            ::testing::ValuesIn(kTextureSizes),
                                            ::testing::ValuesIn(kTextureOffsetFactors)),
                         TextureBindParamName);

} // namespace KR::Test
