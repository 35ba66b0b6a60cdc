// Texture references of a module, bound over device memory at an unaligned address and through a 3-D array,
// read back by the check module's texture kernel and by copies.

#include "core/modules/KernelLookup.h"
#include "core/queue/LaunchKernel.h"
#include "cuda/backend/DriverTestSupport.h"
#include "cuda/CUDACreator.h"
#include "cuda/CUDADevice.h"
#include "cuda/CUDATextureHandler.h"

#include <Korrin/PixelFormats.h>

#include <Korrin/SharedMemory.h>
#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <vector>

namespace KR::Testing {
namespace {

// Takes texture references through their whole path: a device is created and initialised over the
// software driver, a reference is loaded by name, BindImpl ties it to memory, and the texels are
// read back by a kernel or a driver copy. The tests that use a device first check that it was
// initialised and then take exclusive access before they load or bind. Depth decides the kind of
// bind: at 1 the texture reads the caller's memory in place, at 2 it gets an array filled by a
// copy. The mapping of formats to array formats and channels is tested without a device.
class TextureDevice {
public:
    TextureDevice() : mDriver(SoftwareDriverFolder())
    {
        std::vector<DevicePtr> devices;
        qelcore::UTF8StringStream log;
        CreateCUDADevices(devices, log);
        if (devices.empty())
            return;
        mDevice = devices.front();
        // The outcome is not reported from here: the tests check mDevice and mInitialized before
        // they go on.
        mDevice->Initialize(kKernelLoadAction_None, nullptr, nullptr, nullptr);
    }
    // A test declares its memory, textures and access guard after this object, so they are gone
    // before the shutdown. The driver folder is still in place, as members are destroyed after
    // this body.
    ~TextureDevice()
    {
        if (mDevice)
            mDevice->Shutdown(true);
    }

    // A name the module lacks shows as a native handle of 0. Clamping and point sampling make a
    // fetch return one stored texel unblended, so the tests can compare floats exactly.
    Texture Load(char const* inName)
    {
        Texture texture;
        mDevice->mTextureHandler->LoadTextureImpl(mDevice, texture, "TestTextureRead", inName, CU_TR_ADDRESS_MODE_CLAMP,
                                                  CU_TR_FILTER_MODE_POINT);
        return texture;
    }

    DevicePtr mDevice;

private:
    ScopedDriverFolder mDriver;
};

// Much narrower than a row of kRowTexels, so code that confuses width with pitch reads wrong
// values.
constexpr int kWidth = 11;
constexpr int kHeight = 4;
constexpr int kRowTexels = 32; // the bound rows, in texels of 16 bytes
constexpr std::size_t kTexelBytes = 4 * sizeof(float);

// Distinct values at every float of the block.
std::vector<float> Numbered(std::size_t inFloats, float inStart)
{
    std::vector<float> values(inFloats);
    // The starts used, 0.25 and -3.5, plus indexes below 1024 are exact in a float, so no two
    // values round to the same number.
    for (std::size_t index = 0; index < inFloats; ++index)
        values[index] = inStart + static_cast<float>(index);
    return values;
}

// The caller's first pixel lies 3 texels past a texture-aligned block: the bind starts at the block, records
// 3 texels and widens the texture by 3, so that texel 3 + x of each row is the caller's pixel x.
TEST(CUDATextures, AnUnalignedBindCountsItsOffsetInTexels)
{
    TextureDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    std::size_t const floats = kRowTexels * kHeight * 4;
    boost::shared_ptr<void> const source = AllocateSharedDeviceMemory(device.mDevice, floats * sizeof(float), 0);
    std::vector<float> const values = Numbered(floats, 0.25f);
    auto const sourceAddress = reinterpret_cast<CUdeviceptr>(source.get());
    // The block itself must be aligned, so that the 3 texels added below are the whole
    // misalignment.
    ASSERT_EQ(sourceAddress % device.mDevice->mTextureHandler->GetBaseAddressAlignment(device.mDevice), 0u);
    ASSERT_EQ(CUDADriverAPI.cuMemcpyHtoD(sourceAddress, values.data(), floats * sizeof(float)), CUDA_SUCCESS);

    Texture texture = device.Load("inPointSrc");
    ASSERT_NE(texture.mNativeHandle, 0u);
    // 3 * 16 = 48 bytes.
    int const offset = 3 * kTexelBytes;
    ASSERT_EQ(device.mDevice->mTextureHandler->BindImpl(device.mDevice, texture, source.get(), offset,
                                                        kRowTexels * kTexelBytes, kWidth, kHeight, 1,
                                                        kPixelFormat_GPU_BGRA_4444_32f, 0, kAccessMode_Read),
              kResult_Success);
    EXPECT_EQ(texture.mOffset, 3u);

    // 11 + 3 = 14: the kernel reads the widened rows, including the 3 texels before the caller's
    // first pixel.
    int const readWidth = kWidth + 3;
    std::size_t const outFloats = readWidth * kHeight * 4;
    boost::shared_ptr<void> const out = AllocateSharedDeviceMemory(device.mDevice, outFloats * sizeof(float), 0);
    void* const kernel = GetKernelFromModule(device.mDevice, "TestTextureRead", "TextureRead");
    ASSERT_NE(kernel, nullptr);
    // 2 by 1 times 8 by 8 makes 16 by 8 threads, enough to cover the 14 by 4 pixels.
    ASSERT_EQ(LaunchKernel2D(device.mDevice, kernel, {2, 1}, {8, 8}, texture, out.get(), readWidth,
                             kPixelFormat_GPU_BGRA_4444_32f, readWidth, kHeight),
              kResult_Success);
    // No source value is negative, so a pixel the kernel did not write is noticed.
    std::vector<float> read(outFloats, -1.0f);
    // The launch does not wait for the kernel, so its output is read only after this.
    ASSERT_EQ(CUDADriverAPI.cuCtxSynchronize(), CUDA_SUCCESS);
    ASSERT_EQ(CUDADriverAPI.cuMemcpyDtoH(read.data(), reinterpret_cast<CUdeviceptr>(out.get()), outFloats * 4),
              CUDA_SUCCESS);
    // Both sides skip 3 texels but have different row lengths: for y = 1, x = 0, c = 0, read[(14 +
    // 3) * 4] = read[68] must equal values[(32 + 3) * 4] = values[140], which is 140.25.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(read[(y * readWidth + x + 3) * 4 + c], values[(y * kRowTexels + x + 3) * 4 + c])
                    << x << "," << y << "," << c;
}

TEST(CUDATextures, FormatsGiveArrayFormatsAndChannels)
{
    struct Case {
        qelmediatypes::PixelFormat mFormat;
        // The channel count handed in: 0 leaves it to the format, while 1 forces a single channel
        // even where the format has 4 or 2.
        int mChannels;
        CUarray_format mArrayFormat;
        unsigned mArrayChannels;
    };
    // The planar format gives one channel and the biplanar one a pair, as their chroma is stored;
    // the 10-bit RGB format is held in 16-bit channels.
    Case const cases[] = {
        {kPixelFormat_GPU_BGRA_4444_32f, 0, CU_AD_FORMAT_FLOAT, 4},
        {kPixelFormat_GPU_BGRA_4444_16f, 0, CU_AD_FORMAT_HALF, 4},
        {kPixelFormat_GPU_UV_32f, 0, CU_AD_FORMAT_FLOAT, 2},
        {kPixelFormat_GPU_ARGB_4444_8u, 0, CU_AD_FORMAT_UNSIGNED_INT8, 4},
        {kPixelFormat_GPU_ARGB_4444_8u, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
        {qelmediatypes::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, 0, CU_AD_FORMAT_UNSIGNED_INT8, 1},
        {qelmediatypes::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 0, CU_AD_FORMAT_UNSIGNED_INT8, 2},
        {qelmediatypes::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
        {qelmediatypes::kPixelFormat_RGB_444_10u, 0, CU_AD_FORMAT_UNSIGNED_INT16, 4},
    };
    for (Case const& test : cases) {
        EXPECT_EQ(GetCUDATextureArrayFormat(test.mFormat), test.mArrayFormat) << test.mFormat.mProperties;
        EXPECT_EQ(GetCUDATextureChannels(test.mFormat, test.mChannels), test.mArrayChannels)
            << test.mFormat.mProperties;
    }
}

TEST(CUDATextures, AMissingReferenceCannotBeBound)
{
    TextureDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    Texture texture = device.Load("noSuchTexture");
    EXPECT_EQ(texture.mNativeHandle, 0u);
    // Only supplies a pointer that is not null; the bind must fail because of the handle of 0.
    int data = 0;
    EXPECT_EQ(device.mDevice->mTextureHandler->BindImpl(device.mDevice, texture, &data, 0, 16, 1, 1, 1,
                                                        kPixelFormat_GPU_BGRA_4444_32f, 0, kAccessMode_Read),
              kResult_OutOfMemory);
}

// A depth of 2 fills a 3-D array from the caller's device memory, which the texture then owns.
TEST(CUDATextures, ADeepBindCopiesDeviceMemoryIntoAnArray)
{
    TextureDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    int const depth = 2;
    std::size_t const rowBytes = kRowTexels * kTexelBytes;
    // 32 * 4 * 2 * 4 = 1024 floats, with the slices one after the other, kHeight rows apart.
    std::size_t const floats = kRowTexels * kHeight * depth * 4;
    boost::shared_ptr<void> const source = AllocateSharedDeviceMemory(device.mDevice, floats * sizeof(float), 0);
    std::vector<float> const values = Numbered(floats, -3.5f);
    ASSERT_EQ(
        CUDADriverAPI.cuMemcpyHtoD(reinterpret_cast<CUdeviceptr>(source.get()), values.data(), floats * sizeof(float)),
        CUDA_SUCCESS);
    Texture texture = device.Load("inPointSrc");
    // The offset is one texel, 16 bytes. Here the copy starts at the offset, so the array's first
    // texel is the source's second and no widening is involved.
    ASSERT_EQ(device.mDevice->mTextureHandler->BindImpl(device.mDevice, texture, source.get(), int(kTexelBytes),
                                                        int(rowBytes), kWidth, kHeight, depth,
                                                        kPixelFormat_GPU_BGRA_4444_32f, 0, kAccessMode_Read),
              kResult_Success);
    ASSERT_TRUE(texture.mImpl);
    auto const array = static_cast<CUarray>(texture.mImpl->GetPlatformHandle());
    std::vector<float> read(kWidth * kHeight * depth * 4, 0.0f);
    CUDA_MEMCPY3D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.srcArray = array;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = read.data();
    // The host side is packed tightly: 11 * 16 = 176 bytes a row and, through dstHeight, 4 rows a
    // slice, without the source's padding.
    copy.dstPitch = kWidth * kTexelBytes;
    copy.dstHeight = kHeight;
    copy.WidthInBytes = kWidth * kTexelBytes;
    copy.Height = kHeight;
    copy.Depth = depth;
    ASSERT_EQ(CUDADriverAPI.cuMemcpy3D(&copy), CUDA_SUCCESS);
    // The extra 4 floats are the bind's offset of one texel: for z = 1, y = 0, x = 0, read[4 * 44]
    // = read[176] must equal values[4 * 128 + 4] = values[516], which is 512.5.
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth * 4; ++x)
                ASSERT_EQ(read[(z * kHeight + y) * kWidth * 4 + x], values[(z * kHeight + y) * kRowTexels * 4 + 4 + x])
                    << x << "," << y << "," << z;
    // The way back is not implemented on CUDA, and says so rather than leave a buffer unwritten.
    EXPECT_EQ(device.mDevice->mDefaultCommandQueue->CopyTextureToBuffer(
                  array, 0, int(rowBytes), kPixelFormat_GPU_BGRA_4444_32f, source.get(), kWidth, kHeight, depth),
              kResult_NotImplemented);
}

// A 3-D texture of chroma pairs gets an array of pairs, so that the copy keeps both components of every texel.
TEST(CUDATextures, ADeepChromaBindKeepsBothComponents)
{
    TextureDevice device;
    ASSERT_TRUE(device.mDevice && device.mDevice->mInitialized);
    ScopedExclusiveDeviceAccess const access(device.mDevice);
    int const width = 3, height = 2, depth = 2;
    // 3 * 2 * 2 texels of two floats, 24 floats in all.
    std::size_t const floats = std::size_t{width} * height * depth * 2;
    boost::shared_ptr<void> const source = AllocateSharedDeviceMemory(device.mDevice, floats * sizeof(float), 0);
    std::vector<float> const values = Numbered(floats, 0.25f);
    ASSERT_EQ(
        CUDADriverAPI.cuMemcpyHtoD(reinterpret_cast<CUdeviceptr>(source.get()), values.data(), floats * sizeof(float)),
        CUDA_SUCCESS);
    Texture texture = device.Load("inPointSrc");
    // Offset 0 and a pitch of 3 * 8 = 24 bytes leave no gaps in the source, so the packed
    // read-back below has the same layout and the two vectors can be compared whole.
    ASSERT_EQ(device.mDevice->mTextureHandler->BindImpl(device.mDevice, texture, source.get(), 0, width * 8, width,
                                                        height, depth, kPixelFormat_GPU_UV_32f, 0, kAccessMode_Read),
              kResult_Success);
    ASSERT_TRUE(texture.mImpl);
    auto const array = static_cast<CUarray>(texture.mImpl->GetPlatformHandle());
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    ASSERT_EQ(CUDADriverAPI.cuArray3DGetDescriptor(&descriptor, array), CUDA_SUCCESS);
    EXPECT_EQ(descriptor.Format, CU_AD_FORMAT_FLOAT);
    // With one channel, the second component of each pair would have no place in the array.
    EXPECT_EQ(descriptor.NumChannels, 2u);
    std::vector<float> read(floats, -1.0f);
    CUDA_MEMCPY3D copy{};
    copy.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    copy.srcArray = array;
    copy.dstMemoryType = CU_MEMORYTYPE_HOST;
    copy.dstHost = read.data();
    copy.dstPitch = width * 8;
    copy.dstHeight = height;
    copy.WidthInBytes = width * 8;
    copy.Height = height;
    copy.Depth = depth;
    ASSERT_EQ(CUDADriverAPI.cuMemcpy3D(&copy), CUDA_SUCCESS);
    EXPECT_EQ(read, values);
}

} // namespace
} // namespace KR::Testing
