// OpenCL textures: image formats, copies of offset and padded buffers into images, and binding.

#include "opencl/OpenCLTextureHandler.h"
#include "opencl/QueueTestSupport.h"

#include <Korrin/OpenCL/OpenCLImageFormat.h>
#include <Korrin/PixelFormats.h>

#include <qelcore/Debug.h>
#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

using qelmediatypes::MakePixelFormat;
namespace named = qelmediatypes::named;

// The high bit is set, while pixel bytes are masked to 0x7F, so a byte copied from the padding can
// never pass for a pixel.
constexpr std::uint8_t kMarker = 0xCD;

TEST(OpenCLImageFormat, MapsPixelFormatsToChannelOrderAndType)
{
    // These three formats are put together from properties, unlike the named constants in the
    // table.
    auto const biPlanar8 = MakePixelFormat("@NV2", named::kBiFrame | named::k8u | qelmediatypes::properties::kRegular);
    auto const biPlanar10 =
        MakePixelFormat("@P10", named::kBiField | named::k10u | qelmediatypes::properties::kRegular);
    auto const packed10 = MakePixelFormat("@R10", named::k10u | qelmediatypes::properties::kRegular);
    // For the two-plane formats mChannels picks the plane's layout: 1 gives a single-channel
    // image, 0 and 2 both give two channels. biPlanar10 with 1 is thus CL_R, and with 0 it is
    // CL_RG.
    struct Case {
        qelmediatypes::PixelFormat mFormat;
        int mChannels;
        cl_channel_order mOrder;
        cl_channel_type mType;
    } const cases[] = {
        {kPixelFormat_GPU_BGRA_4444_32f, 0, CL_RGBA, CL_FLOAT},
        {kPixelFormat_GPU_BGRX_4444_32f, 0, CL_RGBA, CL_FLOAT},
        {kPixelFormat_GPU_BGRA_4444_16f, 0, CL_RGBA, CL_HALF_FLOAT},
        {kPixelFormat_GPU_ARGB_4444_8u, 0, CL_RGBA, CL_UNORM_INT8},
        {kPixelFormat_GPU_ARGB_4444_15u, 0, CL_RGBA, CL_UNSIGNED_INT16},
        {kPixelFormat_GPU_UV_32f, 0, CL_RG, CL_FLOAT},
        {kPixelFormat_GPU_YUV_422_16u, 0, CL_R, CL_UNSIGNED_INT16},
        {kPixelFormat_RGB_444_10u_HLG, 0, CL_RGBA, CL_FLOAT},
        {packed10, 0, CL_RGBA, CL_FLOAT},
        {biPlanar8, 1, CL_R, CL_UNORM_INT8},
        {biPlanar8, 0, CL_RG, CL_UNORM_INT8},
        {biPlanar8, 2, CL_RG, CL_UNORM_INT8},
        {biPlanar10, 1, CL_R, CL_UNORM_INT16},
        {biPlanar10, 0, CL_RG, CL_UNORM_INT16},
        // The channel count changes nothing for other formats.
        {kPixelFormat_GPU_BGRA_4444_32f, 1, CL_RGBA, CL_FLOAT},
    };
    for (Case const& c : cases) {
        cl_image_format const format = GetCLImageFormat(c.mFormat, c.mChannels);
        EXPECT_EQ(format.image_channel_order, c.mOrder) << qelmediatypes::CodeText(c.mFormat) << " " << c.mChannels;
        EXPECT_EQ(format.image_channel_data_type, c.mType) << qelmediatypes::CodeText(c.mFormat) << " " << c.mChannels;
    }
    // Samples of 15 bits are stored in 16, and the stored size is what counts here.
    EXPECT_EQ(GetBitsPerComponent(kPixelFormat_GPU_ARGB_4444_15u), 16);
    EXPECT_EQ(GetBitsPerComponent(kPixelFormat_GPU_BGRA_4444_32f), 32);
    EXPECT_EQ(GetBitsPerComponent(MakePixelFormat("@IRR", 0x5)), 0) << "not a regular format";
}

// A buffer of inRows rows of inPitch bytes from inOffset, the pixels' bytes numbered from 1 by a closed
// formula, everything else the marker.
std::vector<std::uint8_t> PaddedSource(int inOffset, int inPitch, int inRowBytes, int inRows)
{
    // The 64 extra bytes after the last row catch a copy that runs on too far. Offset 16, pitch
    // 160 and 5 rows give 16 + 800 + 64 = 880 bytes.
    std::vector<std::uint8_t> bytes(inOffset + inPitch * inRows + 64, kMarker);
    // Bytes rise by 3 along a row and by 31 from row to row, so a copy shifted by a byte or a row
    // no longer matches. Row 1, byte 2 holds 31 + 6 + 1 = 38.
    for (int row = 0; row < inRows; ++row)
        for (int i = 0; i < inRowBytes; ++i)
            bytes[inOffset + row * inPitch + i] = static_cast<std::uint8_t>((row * 31 + i * 3 + 1) & 0x7F);
    return bytes;
}

// The texels a tightly packed copy of the pixels gives: each pixel's inPixelBytes, then (for a widened
// image) the rest of the element, which the test does not compare.
void ExpectTexels(std::vector<std::uint8_t> const& inTexels, int inPixelBytes, int inElementBytes, int inWidth,
                  int inRows)
{
    for (int row = 0; row < inRows; ++row)
        for (int x = 0; x < inWidth; ++x)
            for (int b = 0; b < inPixelBytes; ++b) {
                // Repeats the formula of PaddedSource with x * inPixelBytes + b as the byte's
                // place in its row; the two must change together. The image is stepped by
                // inElementBytes instead: with 8-byte pixels in 16-byte elements, pixel 1 of row 0
                // starts with 25 and is found at byte 16.
                std::uint8_t const want = static_cast<std::uint8_t>((row * 31 + (x * inPixelBytes + b) * 3 + 1) & 0x7F);
                ASSERT_EQ(inTexels[(row * inWidth + x) * inElementBytes + b], want)
                    << "row " << row << " pixel " << x << " byte " << b;
            }
}

TEST(OpenCLCopyBufferToTexture, HonoursOffsetAndPitch)
{
    auto const device = MakeQueueTestDevice();
    // A pitch of 0 stands for packed rows. Otherwise the padding is the pitch less width times
    // pixel bytes: 160 - 8 * 16 = 32 bytes in the third case, and 128 - 128 = none in the second.
    struct Case {
        int mOffset, mPitch, mWidth, mHeight, mDepth;
        qelmediatypes::PixelFormat mFormat;
        cl_image_format mImage;
        int mPixelBytes;
    } const cases[] = {
        {0, 0, 8, 4, 1, kPixelFormat_GPU_BGRA_4444_32f, {CL_RGBA, CL_FLOAT}, 16},       // packed
        {48, 128, 8, 4, 1, kPixelFormat_GPU_BGRA_4444_32f, {CL_RGBA, CL_FLOAT}, 16},    // packed rows at an offset
        {16, 160, 8, 5, 1, kPixelFormat_GPU_BGRA_4444_32f, {CL_RGBA, CL_FLOAT}, 16},    // padded rows
        {4, 40, 9, 3, 1, kPixelFormat_GPU_ARGB_4444_8u, {CL_RGBA, CL_UNORM_INT8}, 4},   // odd width
        {32, 96, 6, 3, 2, kPixelFormat_GPU_BGRA_4444_16f, {CL_RGBA, CL_HALF_FLOAT}, 8}, // padded volume
        // Two-channel vectors into the four-channel image of a device without two-channel images.
        {8, 72, 7, 3, 1, kPixelFormat_GPU_UV_32f, {CL_RGBA, CL_FLOAT}, 8},
        {8, 64, 4, 3, 2, kPixelFormat_GPU_UV_32f, {CL_RGBA, CL_FLOAT}, 8},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.mOffset << " pitch " << c.mPitch << " depth " << c.mDepth);
        int const rowBytes = c.mWidth * c.mPixelBytes;
        // Only the source data uses the resolved pitch. The copy gets c.mPitch as it stands, so
        // the first case tests how the queue itself treats 0.
        int const pitch = c.mPitch != 0 ? c.mPitch : rowBytes;
        // The slices of a volume follow one another without a gap, so a 6 x 3 x 2 volume is laid
        // out and compared as 6 plain rows.
        int const rows = c.mHeight * c.mDepth;
        Buffer source(PaddedSource(c.mOffset, pitch, rowBytes, rows).size());
        source.Write(PaddedSource(c.mOffset, pitch, rowBytes, rows));
        cl_mem const image = CreateImage(c.mImage, c.mWidth, c.mHeight, c.mDepth);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(device->Queue().CopyBufferToTexture(source.mMem, c.mOffset, c.mPitch, c.mFormat, image, c.mWidth,
                                                      c.mHeight, c.mDepth),
                  kResult_Success);
        // ReadImage uses the runtime's queue, so the copy on the device's queue has to be finished
        // first.
        CL().clFinish(device->Working());
        // For the two-channel cases the element is 16 bytes although a pixel has only 8, so the
        // step between texels is asked from the image.
        size_t element = 0;
        CL().clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
        ExpectTexels(ReadImage(image, c.mWidth, c.mHeight, c.mDepth), c.mPixelBytes, static_cast<int>(element),
                     c.mWidth, rows);
        CL().clReleaseMemObject(image);
    }
}

TEST(OpenCLTextureBind, ReadsAVolumeThroughAPooledCopyAndRefusesWritesItCannotAlias)
{
    auto const device = MakeQueueTestDevice();
    OpenCLTextureHandler handler;
    // A row has 5 * 16 = 80 bytes of pixels, which leaves 16 bytes of padding at this pitch. With
    // an offset as well, the bind has to honour both.
    int const width = 5, height = 3, depth = 2, pitch = 96, offset = 40;
    std::vector<std::uint8_t> const bytes = PaddedSource(offset, pitch, width * 16, height * depth);
    Buffer source(bytes.size());
    source.Write(bytes);

    Texture texture;
    ASSERT_EQ(handler.BindImpl(device, texture, source.mMem, offset, pitch, width, height, depth,
                               kPixelFormat_GPU_BGRA_4444_32f, 0, kAccessMode_Read),
              kResult_Success);
    ASSERT_TRUE(texture.mImpl);
    // The bind only queues the copy on the device's queue, and the image is read through another
    // one.
    CL().clFinish(device->Working());
    auto const image = static_cast<cl_mem>(texture.mImpl->GetPlatformHandle());
    ExpectTexels(ReadImage(image, width, height, depth), 16, 16, width, height * depth);
    EXPECT_GT(device->mDeviceMemoryManager->GetBytesInUse(), 0u);
    // The texture holds the last reference to the image, so after this reset the pool must count
    // no bytes in use.
    texture.mImpl.reset();
    EXPECT_EQ(device->mDeviceMemoryManager->GetBytesInUse(), 0u) << "the image went back to the pool";

    // A write bind needs an image over the buffer: none without the device's support, nor at a pitch that is not
    // a multiple of the row alignment in pixels.
    for (bool const imagesOverBuffers : {false, true}) {
        // The first pass is refused for want of support. In the second the device claims support,
        // and the pitch is what stands in the way: 96 bytes at 16 per pixel are 6 pixels. The
        // offset is 0 and the depth 1, so neither can be the cause.
        device->mImagesOverBuffers = imagesOverBuffers;
        EXPECT_EQ(handler.BindImpl(device, texture, source.mMem, 0, pitch, width, height, 1,
                                   kPixelFormat_GPU_BGRA_4444_32f, 0, kAccessMode_Write),
                  kResult_OutOfMemory);
        EXPECT_FALSE(texture.mImpl);
    }
    // Compares the whole buffer, padding and tail included, with what was written at the start.
    EXPECT_EQ(source.Read(), bytes) << "binding never writes the buffer";
}

TEST(OpenCLTextureHandler, AsksTheDeviceForAlignmentsWithDefaults)
{
    auto const device = MakeQueueTestDevice();
    OpenCLTextureHandler handler;
    // Starting at 0 lets a device that does not answer a query fall into the default branch of the
    // checks below.
    cl_uint pitch = 0, bits = 0;
    CL().clGetDeviceInfo(GetOpenCLRuntime().mDevice, CL_DEVICE_IMAGE_PITCH_ALIGNMENT, 4, &pitch, nullptr);
    CL().clGetDeviceInfo(GetOpenCLRuntime().mDevice, CL_DEVICE_MEM_BASE_ADDR_ALIGN, 4, &bits, nullptr);
    EXPECT_EQ(handler.GetRowPixelAlignment(device, kPixelFormat_GPU_BGRA_4444_32f), pitch != 0 ? pitch : 256u);
    // OpenCL states this alignment in bits while the handler returns bytes: 1024 bits become 128.
    // An answer below 8 bits would give 0, so the result is held at 1 or more.
    EXPECT_EQ(handler.GetBaseAddressAlignment(device), std::max(bits / 8, 1u));
}

} // namespace
} // namespace KR::Testing
