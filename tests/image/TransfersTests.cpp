// Buffer copies on every framework; transfers between buffers and images, and texture binding, on OpenCL.

#include "ImageTestSupport.h"

#include "opencl/OpenCLApi.h"
#include "support/FakeDevice.h"
#include "support/ScopedFlags.h"

#include <Korrin/CommandQueue.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/Transfers.h>

#include <qelmediatypes/NamedFormats.h>

#include <Imath/half.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

namespace KR::Testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The rows a copy moves, in bytes: every other byte of the destination keeps what it held.
struct ByteCopy {
    // Positions and pitches are byte counts from the start of each buffer, and mRowBytes may be
    // smaller than either pitch. The 64-bit type keeps the row-by-pitch products from overflowing.
    i64 mSourceStart, mSourcePitch, mDestinationStart, mDestinationPitch, mRowBytes, mRows;
};

// The destination is taken by value and returned, so the caller's vector stays as it was. That
// also lets one vector serve as source and destination: reads come from the untouched original
// while writes go to the copy.
Bytes Copied(Bytes const& inSource, Bytes inDestination, ByteCopy const& inCopy)
{
    // Byte i of a row goes from mSourceStart + row * mSourcePitch + i to the same sum built from
    // the destination fields. Zero rows or zero row bytes return the destination unchanged.
    for (i64 row = 0; row < inCopy.mRows; ++row)
        for (i64 i = 0; i < inCopy.mRowBytes; ++i)
            inDestination[static_cast<size_t>(inCopy.mDestinationStart + row * inCopy.mDestinationPitch + i)] =
                inSource[static_cast<size_t>(inCopy.mSourceStart + row * inCopy.mSourcePitch + i)];
    return inDestination;
}

// Both conditions are needed: a float format that is not packed four-channel has no Pixel value to
// upload, so FillPixels gives it numbered bytes instead.
bool IsFloatFormat(qelmediatypes::PixelFormat inFormat)
{
    return IsPackedFourChannelFormat(inFormat) && qelmediatypes::IsFloat(inFormat);
}

// Distinct pixels: float formats from values, every other format from bytes numbered by a closed formula
// (never the marker). The padding keeps the marker.
void FillPixels(DeviceImage& ioImage)
{
    // Float formats go through Upload with TestPixel values, so a copy is tried on meaningful
    // numbers rather than on arbitrary bit patterns, which could be NaNs.
    if (IsFloatFormat(ioImage.Format())) {
        ioImage.Upload([](int inX, int inY) { return TestPixel(inX, inY, true); });
        return;
    }
    // Starting from the bytes already held, and overwriting just rowBytes of each row, is what
    // leaves the padding in place when the whole buffer is written back.
    Bytes bytes = ioImage.Bytes();
    int const rowBytes = ioImage.Width() * BytesPerPixel(ioImage.Format());
    for (int y = 0; y < ioImage.Height(); ++y)
        for (int i = 0; i < rowBytes; ++i) {
            // The sum wraps at 256. Row 2, byte 3 gives 74 + 33 + 1 = 108. Because 11 is odd, the
            // pattern along a row repeats only after 256 bytes, so a copy shifted by a few bytes
            // is noticed.
            auto const value = static_cast<std::uint8_t>(y * 37 + i * 11 + 1);
            // A pixel byte equal to the marker would look the same copied or not copied, so it is
            // replaced by 0.
            bytes[static_cast<size_t>(y * ioImage.RowBytes() + i)] = value == DeviceImage::kMarker ? 0 : value;
        }
    ioImage.WriteBytes(bytes);
}

// The parameter is the framework, supplied by the instantiation below, and the cases run on the
// mDevice of the base fixture.
class TransfersTest : public DeviceTest {};

// Each case copies 8 x 5 pixels between two larger images and compares the complete destination
// buffer with a copy made on the host by Copied().
TEST_P(TransfersTest, CopiesMoveTheRowsOfEveryFormatUnchanged)
{
    // Float formats count offsets in 16-byte units (40 is 32: two float pixels; 16 is two half pixels, 24
    // one float pixel); every other format moves the bytes given, in 4-, 2- or 1-byte units.
    struct Case {
        // The offsets are what the call is given; the starts are the byte positions where the copy
        // must really begin. They differ for float formats when the offset is not a multiple of
        // 16: an offset of 8 starts at 0, and 24 starts at 16.
        qelmediatypes::PixelFormat mFormat;
        int mSourceOffset, mDestinationOffset;
        i64 mSourceStart, mDestinationStart;
    } const cases[] = {
        {kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 0, 0},     {kPixelFormat_GPU_BGRA_4444_32f, 40, 16, 32, 16},
        {kPixelFormat_GPU_BGRA_4444_16f, 16, 24, 16, 16}, {kPixelFormat_GPU_BGRX_4444_16f_Linear, 0, 8, 0, 0},
        {kPixelFormat_GPU_ARGB_4444_8u, 3, 1, 3, 1},      {kPixelFormat_GPU_ARGB_4444_15u, 8, 0, 8, 0},
        {kPixelFormat_RGB_444_12u_PQ_709, 6, 12, 6, 12}, // 6-byte pixels, rows of 84 and 96 bytes
        {kPixelFormat_RGB_444_12u_HLG, 0, 6, 0, 6},      // 16-bit depth, but not halves
        {kPixelFormat_RGB_444_10u_HLG, 4, 0, 4, 0},       {kPixelFormat_GPU_YUV_422_16u, 0, 4, 0, 4}, // pixel pairs
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(qelmediatypes::CodeText(c.mFormat));
        // The two images have the same size but different padding, so their pitches differ. A copy
        // that stepped both sides by one pitch would put the second row in the wrong place.
        DeviceImage source(mDevice, c.mFormat, 11, 7, 3);
        DeviceImage destination(mDevice, c.mFormat, 11, 7, 5);
        FillPixels(source);
        Bytes const sourceBytes = source.Bytes();
        // The destination is not filled, so this snapshot holds what must survive around the
        // copied rows.
        Bytes const before = destination.Bytes();
        // The copy is smaller than the 11 x 7 images, which leaves room for the offsets: with
        // 16-byte pixels, a start of 32 plus a row of 128 bytes ends at 160, inside the 176 bytes
        // of pixels in a row.
        int const width = 8, height = 5;
        {
            // Access to the device is held for the copy alone; the scope closes before the buffers
            // are read back.
            DeviceAccess const access(mDevice);
            // Pitches and offsets are passed in bytes, width and height in pixels.
            ASSERT_EQ(FastDeviceMemcpy2DWithOffsets(mDevice, source.Buffer(), source.RowBytes(), c.mSourceOffset,
                                                    destination.Buffer(), destination.RowBytes(), c.mDestinationOffset,
                                                    c.mFormat, width, height),
                      kResult_Success);
        }
        i64 const rowBytes = i64{width} * BytesPerPixel(c.mFormat);
        // The comparison covers padding and the pixels outside the copy too, so a write beyond the
        // requested rows fails the test as surely as a wrong pixel.
        EXPECT_EQ(destination.Bytes(), Copied(sourceBytes, before,
                                              {c.mSourceStart, source.RowBytes(), c.mDestinationStart,
                                               destination.RowBytes(), rowBytes, height}));
        // The source must come through the copy unchanged.
        EXPECT_EQ(source.Bytes(), sourceBytes);
    }
}

// The rectangle is given in pixels on both sides, unlike the byte offsets of the previous test,
// and the expected byte positions are worked out here from the pitches.
TEST_P(TransfersTest, CopyRectMovesOnlyTheRectangle)
{
    for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_BGRA_4444_16f,
                                              kPixelFormat_GPU_ARGB_4444_8u, kPixelFormat_RGB_444_12u_PQ_709}) {
        SCOPED_TRACE(qelmediatypes::CodeText(format));
        // Widths, heights and padding all differ between the two images, so mixing up a source
        // value with a destination value changes the result.
        DeviceImage source(mDevice, format, 9, 11, 3);
        DeviceImage destination(mDevice, format, 12, 9, 2);
        FillPixels(source);
        Bytes const sourceBytes = source.Bytes();
        Bytes const before = destination.Bytes();
        {
            DeviceAccess const access(mDevice);
            // The last six numbers are source x and y (2, 3), destination x and y (5, 1), then
            // width and height (4, 5). No two neighbours are equal, so an exchange within a pair
            // shows.
            ASSERT_EQ(DeviceCopyRect(mDevice, source.Buffer(), source.RowBytes(), destination.Buffer(),
                                     destination.RowBytes(), format, 2, 3, 5, 1, 4, 5),
                      kResult_Success);
        }
        i64 const bytesPerPixel = BytesPerPixel(format);
        // Start is y * pitch + x * pixel size on each side. For a 4-byte format with rows of 48
        // and 56 bytes, the source starts at 3 * 48 + 2 * 4 = 152 and the destination at 56 + 5 *
        // 4 = 76, and each of the five rows moves 16 bytes.
        EXPECT_EQ(destination.Bytes(), Copied(sourceBytes, before,
                                              {3 * source.RowBytes() + 2 * bytesPerPixel, source.RowBytes(),
                                               1 * destination.RowBytes() + 5 * bytesPerPixel, destination.RowBytes(),
                                               4 * bytesPerPixel, 5}));
    }
}

// Source and destination share one buffer here. Two regions count as overlapping when they share
// pixels, not when their byte ranges merely interleave; a region copied exactly onto itself is
// accepted.
TEST_P(TransfersTest, WithinOneBufferCopiesDisjointRegionsAndRefusesOverlappingOnes)
{
    // Chooses which of the three entry points a case goes through, as each takes its positions in
    // a different way.
    enum class Call { kMemcpy, kOffsets, kRect };
    // Pixel positions in a 20 x 6 image; the offsets of kOffsets are those of the positions.
    struct Case {
        // kMemcpy has no position arguments, so its case uses zeros and the full image size. In
        // the refused kRect case, columns 2 to 9 meet columns 0 to 7 and rows 1 to 3 meet rows 0
        // to 2, so 6 x 2 pixels are shared.
        Call mCall;
        int mSourceX, mSourceY, mDestinationX, mDestinationY, mWidth, mHeight;
        int mResult;
    } const cases[] = {
        {Call::kMemcpy, 0, 0, 0, 0, 20, 6, kResult_Success},  // onto itself: nothing to do
        {Call::kOffsets, 3, 2, 3, 2, 9, 4, kResult_Success},  // the same
        {Call::kOffsets, 0, 0, 10, 0, 8, 6, kResult_Success}, // side by side in every row
        {Call::kOffsets, 0, 0, 0, 3, 20, 3, kResult_Success}, // the rows below
        {Call::kOffsets, 0, 0, 1, 0, 8, 6, kResult_Failure},  // one pixel along
        {Call::kOffsets, 0, 0, 0, 2, 8, 3, kResult_Failure},  // a row shared
        {Call::kRect, 0, 0, 8, 1, 8, 3, kResult_Success},     // rows shared, columns not
        {Call::kRect, 2, 1, 0, 0, 8, 3, kResult_Failure},     {Call::kRect, 3, 2, 3, 2, 5, 3, kResult_Success},
    };
    // One float format and one byte format. A position in the float format is a multiple of its
    // 16-byte pixel, so rounding offsets down to 16-byte units does not move it.
    for (qelmediatypes::PixelFormat format : {kPixelFormat_GPU_BGRA_4444_32f, kPixelFormat_GPU_ARGB_4444_8u}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << qelmediatypes::CodeText(format) << " from " << c.mSourceX << ", "
                                            << c.mSourceY << " to " << c.mDestinationX << ", " << c.mDestinationY);
            // A new image for each case, so that one copy cannot leave pixels behind for the next
            // to be judged by.
            DeviceImage image(mDevice, format, 20, 6, 2);
            FillPixels(image);
            Bytes const before = image.Bytes();
            i64 const bytesPerPixel = BytesPerPixel(format);
            int const pitch = image.RowBytes();
            // Turns a pixel position into a byte offset. With 4-byte pixels and a pitch of 88,
            // position (10, 0) is 40 and (0, 3) is 264.
            auto const at = [&](int inX, int inY) { return static_cast<int>(inY * pitch + inX * bytesPerPixel); };
            // The same pointer is passed as source and destination in all three calls.
            void* const buffer = image.Buffer();
            int result = 0;
            {
                DeviceAccess const access(mDevice);
                switch (c.mCall) {
                case Call::kMemcpy:
                    result = FastDeviceMemcpy2D(mDevice, buffer, pitch, buffer, pitch, format, c.mWidth, c.mHeight);
                    break;
                case Call::kOffsets:
                    result = FastDeviceMemcpy2DWithOffsets(mDevice, buffer, pitch, at(c.mSourceX, c.mSourceY), buffer,
                                                           pitch, at(c.mDestinationX, c.mDestinationY), format,
                                                           c.mWidth, c.mHeight);
                    break;
                case Call::kRect:
                    result = DeviceCopyRect(mDevice, buffer, pitch, buffer, pitch, format, c.mSourceX, c.mSourceY,
                                            c.mDestinationX, c.mDestinationY, c.mWidth, c.mHeight);
                    break;
                }
            }
            EXPECT_EQ(result, c.mResult);
            // A refused copy must leave the image exactly as it was, with no rows moved before the
            // refusal. For a successful one, Copied() reads from the snapshot, and a copy onto
            // itself gives the snapshot again.
            Bytes const expected =
                c.mResult != kResult_Success
                    ? before
                    : Copied(before, before,
                             {at(c.mSourceX, c.mSourceY), pitch, at(c.mDestinationX, c.mDestinationY), pitch,
                              c.mWidth * bytesPerPixel, c.mHeight});
            EXPECT_EQ(image.Bytes(), expected);
        }
    }
}

// Empty sizes count as success and unusable formats as failure; in both cases the destination must
// stay untouched.
TEST_P(TransfersTest, EmptySizesAndFormatsWithoutAPixelSizeLaunchNothing)
{
    DeviceImage source(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    DeviceImage destination(mDevice, kPixelFormat_GPU_BGRA_4444_32f, 5, 3);
    FillPixels(source);
    Bytes const before = destination.Bytes();
    void const* const from = source.Buffer();
    void* const to = destination.Buffer();
    int const pitch = source.RowBytes();
    {
        DeviceAccess const access(mDevice);
        // A width of 0 returns before the null buffers or zero pitches matter, so callers may pass
        // an empty image without any storage.
        EXPECT_EQ(FastDeviceMemcpy2D(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 0, 3), 0);
        // Negative sizes are treated like zero, here with real buffers and below, in the rectangle
        // form, with null ones.
        EXPECT_EQ(
            FastDeviceMemcpy2DWithOffsets(mDevice, from, pitch, 0, to, pitch, 0, kPixelFormat_GPU_BGRA_4444_32f, 5, -1),
            0);
        EXPECT_EQ(DeviceCopyRect(mDevice, nullptr, 0, nullptr, 0, kPixelFormat_GPU_BGRA_4444_32f, 0, 0, 0, 0, -2, 3),
                  0);
        // Planar, bi-planar and two-channel vector formats have no pixel size to step by.
        for (qelmediatypes::PixelFormat format :
             {kPixelFormat_GPU_UV_32f, qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601,
              qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601}) {
            // Buffers, pitches and size are the ones that suit the float images, which leaves the
            // format as the reason for the refusal.
            EXPECT_EQ(FastDeviceMemcpy2D(mDevice, from, pitch, to, pitch, format, 5, 3), kResult_Failure);
            EXPECT_EQ(DeviceCopyRect(mDevice, from, pitch, to, pitch, format, 0, 0, 0, 0, 5, 3), kResult_Failure);
        }
    }
    // One check after all the calls is enough, since a write by any of them would show here.
    EXPECT_EQ(destination.Bytes(), before);
}

// Runs each TEST_P above once per tested framework, with the framework's name in the test name.
INSTANTIATE_TEST_SUITE_P(Frameworks, TransfersTest, ::testing::ValuesIn(TestedFrameworks()), FrameworkName);

// ---- OpenCL: transfers between buffers and images, and the copying texture bind ----

cl_command_queue QueueOf(DevicePtr const& inDevice)
{
    // The cast holds only for a device of the OpenCL framework. The queue still belongs to the
    // device: no reference is taken, so the result must not be used after the device is gone.
    return static_cast<cl_command_queue>(inDevice->mDefaultCommandQueue->GetPlatformHandle());
}

// An image of the device's context, owned as a texture's framework object.
class TestImage : public TextureImpl {
public:
    // Creates the image without host data, so its texels are undefined until Write() or a transfer
    // fills them.
    TestImage(DevicePtr const& inDevice, cl_image_format inFormat, int inWidth, int inHeight)
        : mQueue(QueueOf(inDevice)), mWidth(inWidth), mHeight(inHeight)
    {
        // Value-initialisation matters: OpenCL requires the row and slice pitch to be 0 when no
        // host pointer is given, and the unused fields to be 0 as well.
        cl_image_desc description{};
        description.image_type = CL_MEM_OBJECT_IMAGE2D;
        description.image_width = static_cast<size_t>(inWidth);
        description.image_height = static_cast<size_t>(inHeight);
        cl_int error = CL_SUCCESS;
        mImage = CL().clCreateImage(static_cast<cl_context>(inDevice->GetContextHandle()), CL_MEM_READ_WRITE, &inFormat,
                                    &description, nullptr, &error);
        // ASSERT_EQ returns from the function and cannot be used in a constructor. After a failure
        // mImage is null, which the destructor allows for.
        EXPECT_EQ(error, CL_SUCCESS);
    }
    ~TestImage() override
    {
        if (mImage)
            CL().clReleaseMemObject(mImage);
    }
    // The object owns one reference to the image; a copy would release it a second time.
    TestImage(TestImage const&) = delete;
    TestImage& operator=(TestImage const&) = delete;

    // Lends the handle without adding a reference, so it stays valid only while this object holds
    // the image.
    void* GetPlatformHandle() override { return mImage; }

    // T must match the channel type of the image, for example float for CL_FLOAT; the device does
    // no conversion on reading.
    template <class T>
    std::vector<T> Read()
    {
        return ReadImage<T>(mQueue, mImage, mWidth, mHeight);
    }
    template <class T>
    void Write(std::vector<T> const& inTexels)
    {
        // The region covers the whole image, so inTexels must hold width * height texels with all
        // their channels.
        size_t const origin[3] = {0, 0, 0};
        size_t const region[3] = {static_cast<size_t>(mWidth), static_cast<size_t>(mHeight), 1};
        // The write blocks, so the vector may be destroyed as soon as this returns. A row pitch of
        // 0 means tightly packed rows. A failed ASSERT_EQ leaves this function but does not stop
        // the calling test.
        ASSERT_EQ(CL().clEnqueueWriteImage(mQueue, mImage, CL_TRUE, origin, region, 0, 0, inTexels.data(), 0, nullptr,
                                           nullptr),
                  CL_SUCCESS);
    }

    // Every channel of every texel, after the work queued so far.
    template <class T>
    static std::vector<T> ReadImage(cl_command_queue inQueue, cl_mem inImage, int inWidth, int inHeight)
    {
        // The channel count comes from the image itself. A 5 x 3 RGBA float image has 16-byte
        // elements, so T = float gives 4 * 15 = 60 values; T = std::uint8_t gives the 240 raw
        // bytes instead.
        size_t element = 0;
        CL().clGetImageInfo(inImage, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
        std::vector<T> texels(element / sizeof(T) * static_cast<size_t>(inWidth * inHeight));
        size_t const origin[3] = {0, 0, 0};
        size_t const region[3] = {static_cast<size_t>(inWidth), static_cast<size_t>(inHeight), 1};
        // Transfers may still be queued when their call returns, so the queue is drained before
        // the blocking read.
        EXPECT_EQ(CL().clFinish(inQueue), CL_SUCCESS);
        EXPECT_EQ(CL().clEnqueueReadImage(inQueue, inImage, CL_TRUE, origin, region, 0, 0, texels.data(), 0, nullptr,
                                          nullptr),
                  CL_SUCCESS);
        return texels;
    }

private:
    // Borrowed from the device, unlike mImage, which this object releases.
    cl_command_queue mQueue;
    int mWidth, mHeight;
    cl_mem mImage = nullptr;
};

// A device buffer of inBytes bytes (a multiple of 4), every byte the marker.
DeviceImage ByteBuffer(DevicePtr const& inDevice, int inBytes)
{
    // One row of 4-byte pixels without padding is a plain run of bytes, so the tests can lay out
    // their own offsets and pitches in it. The division drops any remainder.
    return DeviceImage(inDevice, kPixelFormat_GPU_ARGB_4444_8u, inBytes / 4, 1, 0);
}

// Callers name T explicitly, because integer literals in braces would otherwise be deduced as int
// and written as 4 bytes each. memcpy is used since the target address need not be aligned for T.
template <class T>
void Put(std::uint8_t* outBytes, std::initializer_list<T> inValues)
{
    for (T const value : inValues) {
        std::memcpy(outBytes, &value, sizeof(T));
        outBytes += sizeof(T);
    }
}

// Narrows to float, then rounds to the nearest half and returns its bit pattern: 0.5 becomes
// 0x3800.
std::uint16_t HalfBits(double inValue) { return Imath::half(static_cast<float>(inValue)).bits(); }

// Groups a flat run of channels into pixels of four. The length must be a multiple of 4, since a
// remainder would index past the last pixel.
std::vector<Pixel> AsPixels(std::vector<float> const& inChannels)
{
    std::vector<Pixel> pixels(inChannels.size() / 4);
    for (size_t i = 0; i < inChannels.size(); ++i)
        pixels[i / 4][i % 4] = inChannels[i];
    return pixels;
}

// Words keep their integer value and are not scaled to 0..1: 65535 stays 65535.0.
std::vector<Pixel> AsPixels(std::vector<std::uint16_t> const& inChannels)
{
    std::vector<Pixel> pixels(inChannels.size() / 4);
    for (size_t i = 0; i < inChannels.size(); ++i)
        pixels[i / 4][i % 4] = inChannels[i];
    return pixels;
}

// In the transfer tests the bi-planar formats stand for two channels per element and the planar
// one for a single channel.
constexpr auto kBiPlanar8 = qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601;
constexpr auto kBiPlanar10 = qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709;
constexpr auto kPlanar8 = qelmediatypes::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_8u_601;
constexpr cl_image_format kFloatImage{CL_RGBA, CL_FLOAT};
// Integer texels return the stored words as they are, whereas transfers into kFloatImage turn them
// into fractions.
constexpr cl_image_format kWordImage{CL_RGBA, CL_UNSIGNED_INT16};
// Fifteen texels, numbered k = 0 to 14 row by row in the tests below.
constexpr int kWidth = 5, kHeight = 3;

class OpenCLTransfersTest : public ::testing::Test {
protected:
    // Without an OpenCL device the fixture fails rather than skips, and the fatal assertion keeps
    // the test body from running with a null mDevice.
    void SetUp() override
    {
        mDevice = DeviceOfFramework(kDeviceFramework_OpenCL);
        ASSERT_TRUE(mDevice);
    }

    DevicePtr mDevice;
};

// Each case writes a padded buffer with mPixel, transfers it to an image and compares the texels
// with mExpected. Channels that the buffer lacks are expected as 0, and a missing alpha as 1.
TEST_F(OpenCLTransfersTest, BufferToImageReadsEachChannelOrderAndType)
{
    using PixelWriter = std::function<void(int, std::uint8_t*)>;
    struct Case {
        char const* mName;
        qelmediatypes::PixelFormat mFormat;
        // Size of one buffer pixel, from which the test derives the pitch and the place of each
        // pixel.
        int mElementBytes;
        PixelWriter mPixel; // pixel k of the buffer
        // The exchange concerns channels 0 and 2. Premultiplying comes before it and leaves alpha
        // itself alone.
        bool mSwap, mPremultiply;
        cl_image_format mImage;
        // The four channels expected in texel k, after scaling, premultiplying and exchange.
        std::function<Pixel(int)> mExpected;
    } const cases[] = {
        {"10-bit samples in 16-bit words", kBiPlanar10, 4,
         [](int k, std::uint8_t* out) {
             // The 10 bits sit at the top of the word, so full scale is 1023 * 64 = 65472, not
             // 65535. That is why the expected values divide by 65472: the first channel is
             // exactly 1.
             Put<std::uint16_t>(out, {65472, static_cast<std::uint16_t>(k * 64)});
         },
         false, false, kFloatImage,
         [](int k) {
             return Pixel{1.0, k * 64 / 65472.0, 0, 1};
         }},
        {"floats premultiplied, then swapped", kPixelFormat_GPU_BGRA_4444_32f, 16,
         [](int k, std::uint8_t* out) {
             Put<float>(out, {0.2f + k / 1024.0f, 0.4f, 0.6f, 0.5f});
         },
         true, true, kFloatImage,
         [](int k) {
             // For k = 0 the buffer holds 0.2, 0.4, 0.6, 0.5. Multiplying by alpha gives 0.1, 0.2,
             // 0.3, 0.5, and the exchange then gives 0.3, 0.2, 0.1, 0.5.
             return Pixel{0.3, 0.2, (0.2f + k / 1024.0f) * 0.5, 0.5};
         }},
        {"8-bit RGBA", kPixelFormat_GPU_ARGB_4444_8u, 4,
         [](int k, std::uint8_t* out) {
             Put<std::uint8_t>(out, {static_cast<std::uint8_t>(k), 128, 255, 51});
         },
         false, false, kFloatImage,
         [](int k) {
             // Bytes are divided by 255, so the 51 stored as alpha reads as 0.2.
             return Pixel{k / 255.0, 128 / 255.0, 1, 0.2};
         }},
        {"8-bit RG", kBiPlanar8, 2,
         [](int k, std::uint8_t* out) {
             Put<std::uint8_t>(out, {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k)});
         },
         false, false, kFloatImage,
         [](int k) {
             return Pixel{k / 255.0, (255 - k) / 255.0, 0, 1};
         }},
        {"8-bit R", kPlanar8, 1, [](int k, std::uint8_t* out) { *out = static_cast<std::uint8_t>(3 * k); }, false, true,
         kFloatImage,
         [](int k) {
             // Premultiplying is requested although the buffer has no alpha. The missing alpha
             // counts as 1, so the value is unchanged.
             return Pixel{3 * k / 255.0, 0, 0, 1};
         }},
        {"halves", kPixelFormat_GPU_BGRA_4444_16f, 8,
         [](int k, std::uint8_t* out) {
             // These values are exact in half precision, so storing them adds no error. Negative
             // values and values above 1 check that nothing is clamped on the way.
             Put<std::uint16_t>(out, {HalfBits(k / 8.0 - 2), HalfBits(0.5), HalfBits(-1.25), HalfBits(3)});
         },
         true, false, kFloatImage,
         [](int k) {
             return Pixel{-1.25, 0.5, k / 8.0 - 2, 3};
         }},
        {"two floats", kPixelFormat_GPU_UV_32f, 8,
         [](int k, std::uint8_t* out) {
             Put<float>(out, {k * 0.5f, -1.0f * k});
         },
         false, false, kFloatImage,
         [](int k) {
             return Pixel{k * 0.5, -1.0 * k, 0, 1};
         }},
        // 16-bit integer words are moved unchanged, not read as floats.
        {"16-bit words into integer texels", kPixelFormat_GPU_ARGB_4444_15u, 8,
         [](int k, std::uint8_t* out) {
             Put<std::uint16_t>(out, {static_cast<std::uint16_t>(k), 32768, 1, 65535});
         },
         true, false, kWordImage,
         [](int k) {
             // The exchange still applies to integer words: 1 moves to the front and k to the
             // third place.
             return Pixel{1, 32768, static_cast<double>(k), 65535};
         }},
        {"16-bit words into normalised texels", kPixelFormat_GPU_ARGB_4444_15u, 8,
         [](int k, std::uint8_t* out) {
             Put<std::uint16_t>(out, {static_cast<std::uint16_t>(k), 32768, 1, 65535});
         },
         false, false, kFloatImage,
         [](int k) {
             // The same words as in the case above, now divided by 65535, as these are full 16-bit
             // samples and not 10-bit ones.
             return Pixel{k / 65535.0, 32768 / 65535.0, 1 / 65535.0, 1};
         }},
        {"one 16-bit word", kPixelFormat_GPU_YUV_422_16u, 2,
         [](int k, std::uint8_t* out) { Put<std::uint16_t>(out, {static_cast<std::uint16_t>(3 * k + 7)}); }, false,
         false, kWordImage,
         [](int k) {
             // In an integer image the missing alpha is the integer 1, not the largest word.
             return Pixel{3.0 * k + 7, 0, 0, 1};
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mName);
        // An offset of 32 is a multiple of every element size used here, as the transfer requires.
        // Three spare pixels per row show up a copy that ignores the pitch: for halves the pitch
        // is 64 while a row of pixels is 40 bytes.
        int const offset = 32, pitch = (kWidth + 3) * c.mElementBytes;
        DeviceImage buffer = ByteBuffer(mDevice, offset + pitch * kHeight + 16);
        Bytes bytes = buffer.Bytes();
        std::vector<Pixel> expected;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The number follows the order in which the image is read back, so expected can be
                // compared index by index.
                int const k = y * kWidth + x;
                c.mPixel(k, &bytes[static_cast<size_t>(offset + y * pitch + x * c.mElementBytes)]);
                expected.push_back(c.mExpected(k));
            }
        buffer.WriteBytes(bytes);
        // The image format varies by case, so each gets its own image.
        auto const image = boost::make_shared<TestImage>(mDevice, c.mImage, kWidth, kHeight);
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(CopyBufferToImage(mDevice, buffer.Buffer(), offset, pitch, c.mFormat, image, kWidth, kHeight,
                                        c.mSwap, c.mPremultiply),
                      kResult_Success);
        }
        // A word image must be read as words and a float image as floats, so the channel type of
        // the image picks the host type.
        std::vector<Pixel> const texels = c.mImage.image_channel_data_type == CL_FLOAT
                                              ? AsPixels(image->Read<float>())
                                              : AsPixels(image->Read<std::uint16_t>());
        // The small tolerance allows for single-precision arithmetic on the device against doubles
        // here, as in k / 255.0.
        EXPECT_TRUE(PixelsNear(texels, expected, 1e-6, 1e-6));
    }
}

// The reverse direction: one float image is stored into buffers of several formats, and the result
// is compared byte for byte, padding included.
TEST_F(OpenCLTransfersTest, ImageToBufferStoresEachChannelOrderAndType)
{
    // Texels away from the rounding steps of 8-bit stores; 0.5 is among them.
    auto const texel = [](int k) { return Pixel{0.5, k / 14.0, 0.13 + k * 0.011, 1.0 - k / 28.0}; };
    using PixelWriter = std::function<void(Pixel const&, std::uint8_t*)>;
    // Clamps to 0..1, scales by 255 and rounds to the nearest integer: 0.13 gives 33.15 and is
    // stored as 33.
    auto const unorm8 = [](double inValue) {
        return static_cast<std::uint8_t>(std::floor(std::clamp(inValue, 0.0, 1.0) * 255.0 + 0.5));
    };
    // The value is brought to a half by StoredTowardZero first, because HalfBits alone would round
    // to nearest and could be one step too high.
    auto const half = [](double inValue) {
        return HalfBits(StoredTowardZero(kPixelFormat_GPU_BGRA_4444_16f, inValue));
    };
    struct Case {
        char const* mName;
        qelmediatypes::PixelFormat mFormat;
        int mElementBytes;
        bool mSwap;
        // The exchange is done by the test before this is called, so these writers store the
        // channels in the order they receive them.
        PixelWriter mPixel; // the bytes of a texel, after the optional exchange
    } const cases[] = {
        {"8-bit RGBA, rounded", kPixelFormat_GPU_ARGB_4444_8u, 4, true,
         [&](Pixel const& t, std::uint8_t* out) {
             Put<std::uint8_t>(out, {unorm8(t[0]), unorm8(t[1]), unorm8(t[2]), unorm8(t[3])});
         }},
        {"8-bit R", kPlanar8, 1, false, [&](Pixel const& t, std::uint8_t* out) { *out = unorm8(t[0]); }},
        {"halves toward zero", kPixelFormat_GPU_BGRA_4444_16f, 8, false,
         [&](Pixel const& t, std::uint8_t* out) {
             Put<std::uint16_t>(out, {half(t[0]), half(t[1]), half(t[2]), half(t[3])});
         }},
        {"floats", kPixelFormat_GPU_BGRA_4444_32f, 16, true,
         [](Pixel const& t, std::uint8_t* out) {
             Put<float>(out, {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]),
                              static_cast<float>(t[3])});
         }},
        // Two floats a pixel: the pitch counts 8-byte elements.
        {"two floats", kPixelFormat_GPU_UV_32f, 8, false,
         [](Pixel const& t, std::uint8_t* out) {
             // A two-channel format stores the first two channels; the third and fourth are
             // dropped.
             Put<float>(out, {static_cast<float>(t[0]), static_cast<float>(t[1])});
         }},
    };
    std::vector<float> channels;
    for (int k = 0; k < kWidth * kHeight; ++k)
        for (double const value : texel(k))
            channels.push_back(static_cast<float>(value));
    // One image serves all cases, since the transfers only read from it.
    TestImage image(mDevice, kFloatImage, kWidth, kHeight);
    image.Write(channels);
    Texture texture;
    // The image lives on the stack, so the shared pointer gets a deleter that does nothing. The
    // texture is declared after the image and is therefore destroyed first.
    texture.mImpl = boost::shared_ptr<TextureImpl>(&image, [](TextureImpl*) {});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mName);
        int const offset = 16, pitch = (kWidth + 2) * c.mElementBytes;
        DeviceImage buffer = ByteBuffer(mDevice, offset + pitch * kHeight + 16);
        // The expected bytes start as the buffer's present content, so padding, the space before
        // the offset and the tail are checked to be untouched.
        Bytes expected = buffer.Bytes();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // A copy of the texel, because the rounding to float and the exchange below change
                // it.
                Pixel t = texel(y * kWidth + x);
                for (double& value : t)
                    value = static_cast<float>(value); // as the image holds it
                if (c.mSwap)
                    std::swap(t[0], t[2]);
                c.mPixel(t, &expected[static_cast<size_t>(offset + y * pitch + x * c.mElementBytes)]);
            }
        {
            DeviceAccess const access(mDevice);
            // The last argument, premultiplying, is off in all cases; the exchange is the one
            // option that varies.
            ASSERT_EQ(CopyImageToBuffer(mDevice, texture, buffer.Buffer(), offset, pitch, c.mFormat, kWidth, kHeight,
                                        c.mSwap, false),
                      kResult_Success);
        }
        EXPECT_EQ(buffer.Bytes(), expected);
    }
}

// Each refused call must return a failure and leave both the buffer and the image as they were,
// which is checked once at the end.
TEST_F(OpenCLTransfersTest, TransfersRefuseWhatTheirKernelsCannotAddress)
{
    auto const image = boost::make_shared<TestImage>(mDevice, kFloatImage, kWidth, kHeight);
    std::vector<float> const texels(4 * kWidth * kHeight, 0.75f);
    image->Write(texels);
    Texture texture;
    // Image and texture share one object: it is the source when storing into the buffer and the
    // target when loading from it, so one comparison covers both directions.
    texture.mImpl = image;
    DeviceImage buffer = ByteBuffer(mDevice, 1024);
    Bytes const before = buffer.Bytes();
    void* const data = buffer.Buffer();
    {
        DeviceAccess const access(mDevice);
        // Into buffers: no 8-bit RG, no 16-bit normalised or integer words.
        for (qelmediatypes::PixelFormat format : {kBiPlanar8, kBiPlanar10, kPixelFormat_GPU_ARGB_4444_15u})
            EXPECT_EQ(CopyImageToBuffer(mDevice, texture, data, 0, 64, format, kWidth, kHeight, false, false),
                      kResult_Failure)
                << qelmediatypes::CodeText(format);
        // Offsets and pitches inside an element.
        EXPECT_EQ(CopyImageToBuffer(mDevice, texture, data, 4, 128, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight,
                                    false, false),
                  kResult_Failure);
        // The pitch of 100 is long enough for a row of 80 bytes but is not a multiple of the
        // 16-byte pixel.
        EXPECT_EQ(CopyImageToBuffer(mDevice, texture, data, 0, 100, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight,
                                    false, false),
                  kResult_Failure);
        // The same rule for loading: an offset of 8 lies in the middle of a 16-byte pixel.
        EXPECT_EQ(CopyBufferToImage(mDevice, data, 8, 128, kPixelFormat_GPU_BGRA_4444_32f, image, kWidth, kHeight,
                                    false, false),
                  kResult_Failure);
        // Here the element is 8 bytes: 60 exceeds the 40 bytes of a row, but it is no multiple of
        // 8.
        EXPECT_EQ(CopyBufferToImage(mDevice, data, 0, 60, kPixelFormat_GPU_ARGB_4444_15u, image, kWidth, kHeight, false,
                                    false),
                  kResult_Failure);
        // Integer words have no alpha to premultiply by.
        EXPECT_EQ(CopyBufferToImage(mDevice, data, 0, 64, kPixelFormat_GPU_ARGB_4444_15u, image, kWidth, kHeight, false,
                                    true),
                  kResult_Failure);
        // Pitches below a row of 80 bytes, offsets past the buffer's block.
        for (auto const& [offset, pitch] : {std::pair{0, 48}, {0, -80}, {1024, 80}, {-16, 80}, {0, INT_MAX}}) {
            // Apart from INT_MAX these offsets and pitches are multiples of 16, so range and not
            // alignment is what rules them out. Offset 1024 is the first byte after the buffer,
            // and two steps of INT_MAX no longer fit an int.
            EXPECT_EQ(CopyImageToBuffer(mDevice, texture, data, offset, pitch, kPixelFormat_GPU_BGRA_4444_32f, kWidth,
                                        kHeight, false, false),
                      kResult_Failure)
                << offset << ", " << pitch;
            EXPECT_EQ(CopyBufferToImage(mDevice, data, offset, pitch, kPixelFormat_GPU_BGRA_4444_32f, image, kWidth,
                                        kHeight, false, false),
                      kResult_Failure)
                << offset << ", " << pitch;
        }
        // Empty sizes do nothing.
        EXPECT_EQ(
            CopyBufferToImage(mDevice, data, 0, 80, kPixelFormat_GPU_BGRA_4444_32f, image, 0, kHeight, false, false),
            kResult_Success);
        // A negative height counts as empty, like the zero width above.
        EXPECT_EQ(
            CopyImageToBuffer(mDevice, texture, data, 0, 80, kPixelFormat_GPU_BGRA_4444_32f, kWidth, -1, false, false),
            kResult_Success);
    }
    EXPECT_EQ(buffer.Bytes(), before);
    EXPECT_EQ(image->Read<float>(), texels);

    // Other frameworks have no images to transfer.
    auto const cuda = MakeFakeDevice(0, 0, kDeviceFramework_CUDA);
    // The fake queue records launches, which lets the last check show that the calls were refused
    // before anything was started.
    auto const queue = boost::make_shared<FakeQueue>();
    cuda->mDefaultCommandQueue = queue;
    EXPECT_EQ(
        CopyBufferToImage(cuda, data, 0, 80, kPixelFormat_GPU_BGRA_4444_32f, image, kWidth, kHeight, false, false),
        kResult_Failure);
    EXPECT_EQ(
        CopyImageToBuffer(cuda, texture, data, 0, 80, kPixelFormat_GPU_BGRA_4444_32f, kWidth, kHeight, false, false),
        kResult_Failure);
    EXPECT_TRUE(queue->mLaunches.empty());
}

// This overload takes the Texture itself instead of its implementation object. The data must
// arrive in the image unscaled and in the same channel order.
TEST_F(OpenCLTransfersTest, TextureFormCopiesThroughTheQueue)
{
    // A pixel is 16 bytes, so the pitch is 96 with one spare pixel per row, and the buffer is 16 +
    // 3 * 96 = 304 bytes.
    int const offset = 16, pitch = (kWidth + 1) * 16;
    DeviceImage buffer = ByteBuffer(mDevice, offset + pitch * kHeight);
    Bytes bytes = buffer.Bytes();
    std::vector<float> expected;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // Multiples of 0.125 are exact in float, so the result can be compared with plain
                // equality. Row 1, column 2, channel 3 gives 0.125 * 7 + 3 = 3.875.
                float const value = 0.125f * (y * kWidth + x) + c;
                std::memcpy(&bytes[static_cast<size_t>(offset + y * pitch + x * 16 + c * 4)], &value, 4);
                expected.push_back(value);
            }
    buffer.WriteBytes(bytes);
    auto const image = boost::make_shared<TestImage>(mDevice, kFloatImage, kWidth, kHeight);
    Texture texture;
    texture.mImpl = image;
    {
        DeviceAccess const access(mDevice);
        ASSERT_EQ(CopyBufferToImage(mDevice, buffer.Buffer(), offset, pitch, kPixelFormat_GPU_BGRA_4444_32f, texture,
                                    kWidth, kHeight, 1),
                  kResult_Success);
    }
    EXPECT_EQ(image->Read<float>(), expected);
}

// What a texel of the image's type holds for a channel the buffer lacks: 0, or 1 for alpha.
Bytes MissingChannel(cl_channel_type inType, int inChannel)
{
    // Channels are counted from 0 in RGBA order, so alpha is number 3.
    bool const alpha = inChannel == 3;
    switch (inType) {
    case CL_UNORM_INT8:
        return {static_cast<std::uint8_t>(alpha ? 255 : 0)};
    case CL_UNORM_INT16:
        return {static_cast<std::uint8_t>(alpha ? 0xFF : 0), static_cast<std::uint8_t>(alpha ? 0xFF : 0)};
    case CL_UNSIGNED_INT16:
        // Integer texels hold a literal 1, low byte first, where the normalised type above holds
        // 0xFFFF for 1.0.
        return {static_cast<std::uint8_t>(alpha ? 1 : 0), 0};
    case CL_HALF_FLOAT:
        // 1.0 as a half is 0x3C00, stored low byte first.
        return {0, static_cast<std::uint8_t>(alpha ? 0x3C : 0)};
    default: {
        // Any type not listed above is treated as a 32-bit float.
        Bytes one(4, 0);
        float const value = alpha ? 1.0f : 0.0f;
        std::memcpy(one.data(), &value, 4);
        return one;
    }
    }
}

// Binds a padded buffer region as a texture, reads the resulting image back as raw bytes and
// compares them with the buffer's own pixels, so that any scaling or conversion would show.
TEST_F(OpenCLTransfersTest, ACopyingBindHoldsTheTexelsAnImageOverTheBufferWouldRead)
{
    // The flag turns off images created directly over a buffer, which makes BindTexture copy. The
    // object must outlive the binds below, so it is declared at the top of the test.
    ScopedFlags const flags(FlagMap{{"KR.disable_cl_khr_image2d_from_buffer", "true"}});
    // Decides both the width of a channel and the pattern written into the buffer.
    enum class Data { kBytes, kWords, kHalves, kFloats };
    struct Case {
        char const* mName;
        qelmediatypes::PixelFormat mFormat;
        // Passed to BindTexture; 1 and 2 pick the one-channel and two-channel plane of a bi-planar
        // format.
        int mChannels;
        // Each offset is a whole number of pixels, such as 48 = 3 * 16 or 3 = 3 * 1, though not
        // always a multiple of 4.
        int mOffset;
        int mPixelBytes;
        Data mData;
    } const cases[] = {
        {"floats", kPixelFormat_GPU_BGRA_4444_32f, 0, 48, 16, Data::kFloats},
        {"halves", kPixelFormat_GPU_BGRA_4444_16f, 0, 24, 8, Data::kHalves},
        {"8-bit RGBA", kPixelFormat_GPU_ARGB_4444_8u, 0, 4, 4, Data::kBytes},
        {"16-bit integer RGBA", kPixelFormat_GPU_ARGB_4444_15u, 0, 8, 8, Data::kWords},
        {"16-bit integer R", kPixelFormat_GPU_YUV_422_16u, 0, 2, 2, Data::kWords},
        // 10-bit samples keep their 16-bit words: not scaled as a transfer into float texels scales them.
        {"10-bit luma plane", kBiPlanar10, 1, 6, 2, Data::kWords},
        {"10-bit chroma plane", kBiPlanar10, 2, 12, 4, Data::kWords},
        {"8-bit luma plane", kBiPlanar8, 1, 3, 1, Data::kBytes},
        {"two floats", kPixelFormat_GPU_UV_32f, 0, 8, 8, Data::kFloats},
    };
    int const width = 7, height = 3;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mName);
        int const pitch = (width + 3) * c.mPixelBytes;
        // Rounds the size up to a multiple of 4, as ByteBuffer needs, and adds 4 spare bytes. The
        // 8-bit luma case has 3 + 10 * 3 = 33 bytes, which becomes 36 and then 40.
        DeviceImage buffer = ByteBuffer(mDevice, (c.mOffset + pitch * height + 3) / 4 * 4 + 4);
        Bytes bytes = buffer.Bytes();
        // With this, mPixelBytes / channelBytes is the number of channels in the buffer: 16 / 4 =
        // 4 for floats and 2 / 2 = 1 for 10-bit luma.
        int const channelBytes = c.mData == Data::kBytes ? 1 : (c.mData == Data::kFloats ? 4 : 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int channel = 0; channel < c.mPixelBytes / channelBytes; ++channel) {
                    int const k = y * width + x;
                    std::uint8_t* const out =
                        &bytes[static_cast<size_t>(c.mOffset + y * pitch + x * c.mPixelBytes + channel * channelBytes)];
                    switch (c.mData) {
                    case Data::kBytes:
                        *out = static_cast<std::uint8_t>(k * 7 + channel * 50 + 1);
                        break;
                    case Data::kWords:
                        // Large sums wrap to 16 bits: k = 20, channel 3 gives 79576 and is stored
                        // as 14040. The values use the low bits as well, so treating them as
                        // 10-bit samples would alter them.
                        Put<std::uint16_t>(out, {static_cast<std::uint16_t>(k * 977 + channel * 20011 + 3)});
                        break;
                    case Data::kHalves:
                        // Steps of 1/8 in this small range are exact as halves.
                        Put<std::uint16_t>(out, {HalfBits(k / 8.0 - 2 + channel)});
                        break;
                    case Data::kFloats:
                        Put<float>(out, {0.25f * k - 3 + channel * 1.5f});
                        break;
                    }
                }
        buffer.WriteBytes(bytes);
        Texture texture;
        {
            DeviceAccess const access(mDevice);
            ASSERT_EQ(
                BindTexture(mDevice, texture, buffer.Buffer(), c.mOffset, pitch, width, height, c.mFormat, c.mChannels),
                kResult_Success);
        }
        // A fatal check, because the next line dereferences the implementation.
        ASSERT_TRUE(texture.mImpl);
        // The texture keeps ownership of the image and stays alive until the end of this pass of
        // the loop.
        auto const image = static_cast<cl_mem>(texture.mImpl->GetPlatformHandle());
        cl_image_format format{};
        size_t element = 0;
        // The image is asked for its real type and element size, since it may have more channels
        // than the buffer's pixel.
        CL().clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
        CL().clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
        // Reading as bytes compares bit patterns, so no tolerance is needed.
        Bytes const texels = TestImage::ReadImage<std::uint8_t>(QueueOf(mDevice), image, width, height);
        // The buffer's pixel, then (in a pooled image of more channels) what its order lacks.
        Bytes expected;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are gathered without their padding, matching the tightly packed rows of the
                // read-back.
                auto const pixel = bytes.begin() + c.mOffset + y * pitch + x * c.mPixelBytes;
                expected.insert(expected.end(), pixel, pixel + c.mPixelBytes);
                // Runs only when the image element is larger than the buffer pixel. A 2-byte luma
                // pixel in an 8-byte element gets channels 1 to 3 added; a pixel that fills its
                // element gets none.
                for (int channel = c.mPixelBytes / channelBytes; channel < static_cast<int>(element) / channelBytes;
                     ++channel) {
                    Bytes const missing = MissingChannel(format.image_channel_data_type, channel);
                    expected.insert(expected.end(), missing.begin(), missing.end());
                }
            }
        EXPECT_EQ(texels, expected);
    }

    // An offset inside a pixel cannot be read in whole elements: nothing is bound.
    DeviceImage buffer = ByteBuffer(mDevice, 1024);
    // A new, empty texture, so the last check really tells whether the refused bind put something
    // into it.
    Texture texture;
    DeviceAccess const access(mDevice);
    // The pitch of 160 is a multiple of 16 and the region ends well within 1024 bytes, which
    // leaves the offset of 40 as the one thing wrong.
    EXPECT_EQ(BindTexture(mDevice, texture, buffer.Buffer(), 40, 160, 5, 3, kPixelFormat_GPU_BGRA_4444_32f, 0),
              kResult_Failure);
    EXPECT_FALSE(texture.mImpl);
}

// ---- Texture binding, on a device of the tests' own ----

class PlainTexture : public TextureImpl {
public:
    // A handle that is not null, without any device image behind it.
    void* GetPlatformHandle() override { return this; }
};

// Replaces the actual binding step: it notes the arguments, touches no device and returns a fixed
// number, so the test sees just what the binding functions pass on.
class RecordingTextureHandler : public FakeTextureHandler {
public:
    i32 BindImpl(DevicePtr const&, Texture& ioTexture, void const* inData, int inOffset, int inPitch, int inWidth,
                 int inHeight, int inDepth, qelmediatypes::PixelFormat, int inChannels, AccessMode inMode) override
    {
        mCalls.push_back({inData, inOffset, inPitch, inWidth, inHeight, inDepth, inChannels, inMode});
        // A non-zero offset left in the texture, so that a later reset to 0 can be noticed.
        ioTexture.mOffset = 5;
        // A distinctive value that the test expects to get back unchanged from the binding
        // functions.
        return 7;
    }

    // The initialiser lists in BindImpl and in the test depend on this member order. Equality
    // compares the data pointer by address, not what it points to.
    struct Call {
        void const* mData;
        int mOffset, mPitch, mWidth, mHeight, mDepth, mChannels;
        AccessMode mMode;
        bool operator==(Call const&) const = default;
    };
    std::vector<Call> mCalls;
};

// Works on a fake device, so it follows the binding logic itself: which access mode is requested,
// what the handler receives, and when a texture is emptied.
TEST(TextureBinding, BindersAskForReadAccessAndEmptyTexturesTheDeviceCannotServe)
{
    auto const device = MakeFakeDevice(0, 0, kDeviceFramework_OpenCL);
    auto const handler = boost::make_shared<RecordingTextureHandler>();
    device->mTextureHandler = handler;
    device->mInitialized = true;
    device->mDefaultCommandQueue = boost::make_shared<FakeQueue>();
    // The handler records the address and never reads through it, so one int is enough whatever
    // the pitch and size say.
    int data = 0;
    // Loading yields a texture with nothing bound to it yet.
    Texture texture = LoadTexture(device, "Module", "texture", 1, 0);
    EXPECT_FALSE(texture.mImpl);
    EXPECT_EQ(texture.mNativeHandle, 0u);

    // The handler's result passes through; BindTexture binds one slice whatever it is given.
    EXPECT_EQ(BindTexture(device, texture, &data, 16, 256, 9, 4, kPixelFormat_GPU_BGRA_4444_32f, 2), 7);
    // The slice count of 3 reaches the handler here, whereas the plain bind above is recorded with
    // a depth of 1.
    EXPECT_EQ(Bind3DTexture(device, texture, &data, 0, 128, 8, 4, 3, kPixelFormat_GPU_BGRA_4444_32f, 0), 7);
    using Call = RecordingTextureHandler::Call;
    EXPECT_EQ(handler->mCalls, (std::vector<Call>{{&data, 16, 256, 9, 4, 1, 2, kAccessMode_Read},
                                                  {&data, 0, 128, 8, 4, 3, 0, kAccessMode_Read}}));

    // A mode the device does not offer empties the texture, and the handler is not asked.
    texture.mImpl = boost::make_shared<PlainTexture>();
    // The texture is made to look bound, with the offset of 5 still there from the earlier binds,
    // so the three checks below show a real reset.
    texture.mNativeHandle = 3;
    EXPECT_EQ(BindTextureCommon(handler, device, texture, &data, 0, 128, 8, 4, 1, kPixelFormat_GPU_BGRA_4444_32f, 0,
                                kAccessMode_Write),
              kResult_AccessModeUnsupported);
    EXPECT_FALSE(texture.mImpl);
    EXPECT_EQ(texture.mNativeHandle, 0u);
    EXPECT_EQ(texture.mOffset, 0u);
    // Still the two earlier calls: the mode is checked before the handler is reached.
    EXPECT_EQ(handler->mCalls.size(), 2u);

    // Drops the device's reference to the handler; with no handler to ask, a bind reports failure.
    device->mTextureHandler.reset();
    EXPECT_EQ(BindTexture(device, texture, &data, 0, 128, 8, 4, kPixelFormat_GPU_BGRA_4444_32f, 0), kResult_Failure);
}

} // namespace
} // namespace KR::Testing
