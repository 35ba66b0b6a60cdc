// Images over buffers, which the layer offers where the runtime has none: an image follows its buffer
// into every command that uses it, and a command that may write it writes the buffer.

#include "opencl-vendors/LayerTestSupport.h"

#include <gtest/gtest.h>

namespace KR::Testing {
namespace {

constexpr std::size_t kWidth = 8;
constexpr std::size_t kHeight = 4;
// Four channels of 4 bytes, so 16 bytes a pixel.
constexpr std::size_t kPixelBytes = 4 * sizeof(float);
// Marks floats that nothing should touch. The source values are zero or more and the kernel writes
// either their doubles or -1, so -7 cannot come from either.
constexpr float kMarker = -7.0f;

// Channel c of pixel (x, y) of the source.
float Source(std::size_t inX, std::size_t inY, std::size_t inChannel) { return float(inY * 100 + inX * 4 + inChannel); }

// Doubles each pixel into the destination, and writes -1 into the source's buffer directly: an image read
// only is not copied back over that.
char const* const kSource = R"(
__kernel void Double(__read_only image2d_t inSource, __write_only image2d_t outDestination,
                     __global float* ioSourceBuffer, int inPitchFloats)
{
    int const x = get_global_id(0);
    int const y = get_global_id(1);
    write_imagef(outDestination, (int2)(x, y), 2.0f * read_imagef(inSource, (int2)(x, y)));
    ioSourceBuffer[y * inPitchFloats + x * 4] = -1.0f;
}
)";

// On refusal the result is empty and the reason is in outError. The pitch is in bytes.
Owned<cl_mem> ImageOver(LayerContext const& inContext, cl_mem inBuffer, std::size_t inPitch, cl_int& outError)
{
    cl_image_format const format{CL_RGBA, CL_FLOAT};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = kWidth;
    description.image_height = kHeight;
    description.image_row_pitch = inPitch;
    // Naming a buffer here makes the image a view of that memory instead of giving it storage of
    // its own.
    description.buffer = inBuffer;
    return Owned<cl_mem>(
        CL().clCreateImage(inContext.mContext.get(), CL_MEM_READ_WRITE, &format, &description, nullptr, &outError));
}

// The bytes of a row of kWidth pixels at the device's image pitch alignment: AMD's (256 pixels) makes rows
// wider than the image; Intel's (4) leaves them packed.
std::size_t AlignedPitch(LayerContext const& inContext)
{
    cl_uint alignment = 0;
    CL().clGetDeviceInfo(inContext.mHandles.mDevice, CL_DEVICE_IMAGE_PITCH_ALIGNMENT, sizeof(alignment), &alignment,
                         nullptr);
    // The alignment counts pixels. AMD: max(256, 8) x 16 = 4096 bytes a row; Intel: max(4, 8) x 16
    // = 128 bytes, exactly the eight pixels.
    return std::max<std::size_t>(alignment, kWidth) * kPixelBytes;
}

std::vector<float> PitchedSource(std::size_t inPitchFloats)
{
    // Starts as markers throughout, so the padding behind each row shows any stray write.
    std::vector<float> data(inPitchFloats * kHeight, kMarker);
    // With AMD's 1024 floats a row, channel 3 of pixel (2, 1) lies at 1024 + 8 + 3 = 1035 and
    // holds 100 + 8 + 3 = 111.
    for (std::size_t y = 0; y < kHeight; ++y)
        for (std::size_t x = 0; x < kWidth; ++x)
            for (std::size_t channel = 0; channel < 4; ++channel)
                data[y * inPitchFloats + x * 4 + channel] = Source(x, y, channel);
    return data;
}

// On each vendor's pitch alignment.
TEST(OpenCLLayerImages, AKernelSeesTheBufferAndWritesIt)
{
    for (char const* const vendor : {"amd", "intel"}) {
        SCOPED_TRACE(vendor);
        ScopedLayer const layer(vendor);
        // Made after the layer is configured and destroyed before the layer's settings change
        // back.
        LayerContext const context;
        ASSERT_TRUE(context.mQueue);
        std::size_t const pitch = AlignedPitch(context);
        std::size_t const pitchFloats = pitch / sizeof(float);
        Owned<cl_mem> const sourceBuffer = context.Buffer(pitch * kHeight);
        Owned<cl_mem> const destinationBuffer = context.Buffer(pitch * kHeight);
        cl_int error = CL_SUCCESS;
        Owned<cl_mem> const source = ImageOver(context, sourceBuffer.get(), pitch, error);
        Owned<cl_mem> const destination = ImageOver(context, destinationBuffer.get(), pitch, error);
        ASSERT_TRUE(source && destination) << error;
        // Written after the images were made: the images still show it.
        context.Write(sourceBuffer.get(), PitchedSource(pitchFloats));
        context.Write(destinationBuffer.get(), std::vector<float>(pitchFloats * kHeight, kMarker));

        // OpenCL takes an array of strings, so the text needs a variable whose address can be
        // passed; the null lengths say that it ends at its null character.
        char const* text = kSource;
        Owned<cl_program> const program(
            CL().clCreateProgramWithSource(context.mContext.get(), 1, &text, nullptr, &error));
        ASSERT_EQ(CL().clBuildProgram(program.get(), 0, nullptr, "", nullptr, nullptr), CL_SUCCESS);
        Owned<cl_kernel> const kernel(CL().clCreateKernel(program.get(), "Double", &error));
        // The source buffer goes in twice, as the memory under the image and as a plain buffer, so
        // that the kernel can change it behind the image's back.
        cl_mem const arguments[] = {source.get(), destination.get(), sourceBuffer.get()};
        for (cl_uint index = 0; index < 3; ++index)
            CL().clSetKernelArg(kernel.get(), index, sizeof(cl_mem), &arguments[index]);
        // The kernel declares an int, and OpenCL refuses an argument whose size differs, as a
        // std::size_t would.
        cl_int const pitchArgument = static_cast<cl_int>(pitchFloats);
        CL().clSetKernelArg(kernel.get(), 3, sizeof(pitchArgument), &pitchArgument);
        std::size_t const global[2] = {kWidth, kHeight};
        ASSERT_EQ(CL().clEnqueueNDRangeKernel(context.mQueue.get(), kernel.get(), 2, nullptr, global, nullptr, 0,
                                              nullptr, nullptr),
                  CL_SUCCESS);

        std::vector<float> const doubled = context.Read<float>(destinationBuffer.get(), pitchFloats * kHeight);
        std::vector<float> const sourceAfter = context.Read<float>(sourceBuffer.get(), pitchFloats * kHeight);
        for (std::size_t y = 0; y < kHeight; ++y) {
            // Runs over the whole pitch and not just the image: 256 pixels a row for AMD, of which
            // 248 are padding, and 8 for Intel, which has none.
            for (std::size_t x = 0; x < pitchFloats / 4; ++x) {
                for (std::size_t channel = 0; channel < 4; ++channel) {
                    std::size_t const at = y * pitchFloats + x * 4 + channel;
                    bool const inImage = x < kWidth;
                    ASSERT_EQ(doubled[at], inImage ? 2.0f * Source(x, y, channel) : kMarker) << x << ", " << y;
                    // Padding keeps the marker, channel 0 holds the kernel's direct -1, and the
                    // other channels are unchanged. Had the read-only image been copied back,
                    // channel 0 would show its old value again.
                    float const expectedSource = !inImage ? kMarker : channel == 0 ? -1.0f : Source(x, y, channel);
                    ASSERT_EQ(sourceAfter[at], expectedSource) << x << ", " << y;
                }
            }
        }
    }
}

// The lower field of a plane, as a picture of two fields binds it: an image over a sub-buffer that starts
// one row in, with a pitch of two rows. The library releases the sub-buffer once the image is made.
TEST(OpenCLLayerImages, AnImageOverASubBufferSeesEveryOtherRowFromItsOrigin)
{
    char const* gather = R"(
__kernel void Gather(__read_only image2d_t inField, __global float* outPixels)
{
    int const x = get_global_id(0);
    int const y = get_global_id(1);
    vstore4(read_imagef(inField, (int2)(x, y)), y * get_global_size(0) + x, outPixels);
}
)";
    // Eight rows, four for each field.
    constexpr std::size_t kRows = 2 * kHeight;
    for (char const* const vendor : {"amd", "intel"}) {
        SCOPED_TRACE(vendor);
        ScopedLayer const layer(vendor);
        LayerContext const context;
        ASSERT_TRUE(context.mQueue);
        std::size_t const pitch = AlignedPitch(context);
        std::size_t const pitchFloats = pitch / sizeof(float);
        // The field starts at row 1 and spans four pitches of two rows, so it ends after row 8.
        // The plane therefore needs nine rows, although the last one holds no picture.
        Owned<cl_mem> const plane = context.Buffer(pitch * (kRows + 1)); // the image's last pitch lies past the field
        std::vector<float> rows(pitchFloats * (kRows + 1), kMarker);
        // Each row's values depend on its number in the plane, so a row taken from the wrong field
        // shows up in the comparison.
        for (std::size_t y = 0; y < kRows; ++y)
            for (std::size_t x = 0; x < kWidth * 4; ++x)
                rows[y * pitchFloats + x] = Source(x / 4, y, x % 4);
        context.Write(plane.get(), rows);
        cl_int error = CL_SUCCESS;
        // For AMD the region starts at byte 4096 and is 32768 bytes long, ending at 36864, which
        // is 9 x 4096 and so exactly the end of the plane.
        cl_buffer_region const lower{pitch, 2 * pitch * kHeight};
        cl_mem const field =
            CL().clCreateSubBuffer(plane.get(), CL_MEM_READ_WRITE, CL_BUFFER_CREATE_TYPE_REGION, &lower, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        cl_image_format const format{CL_RGBA, CL_FLOAT};
        cl_image_desc description{};
        description.image_type = CL_MEM_OBJECT_IMAGE2D;
        description.image_width = kWidth;
        description.image_height = kHeight;
        // Twice the plane's pitch steps over the rows of the other field.
        description.image_row_pitch = 2 * pitch;
        description.buffer = field;
        Owned<cl_mem> const image(
            CL().clCreateImage(context.mContext.get(), CL_MEM_READ_ONLY, &format, &description, nullptr, &error));
        // Released before the image is first used, so the image itself has to keep the memory
        // alive.
        CL().clReleaseMemObject(field);
        ASSERT_TRUE(image) << error;
        // The output is packed, 8 x 4 x 16 = 512 bytes, whatever the pitch of the plane.
        Owned<cl_mem> const pixels = context.Buffer(kWidth * kHeight * kPixelBytes);
        context.Write(pixels.get(), std::vector<float>(kWidth * kHeight * 4, kMarker));

        Owned<cl_program> const program(
            CL().clCreateProgramWithSource(context.mContext.get(), 1, &gather, nullptr, &error));
        ASSERT_EQ(CL().clBuildProgram(program.get(), 0, nullptr, "", nullptr, nullptr), CL_SUCCESS);
        Owned<cl_kernel> const kernel(CL().clCreateKernel(program.get(), "Gather", &error));
        cl_mem const arguments[] = {image.get(), pixels.get()};
        for (cl_uint index = 0; index < 2; ++index)
            CL().clSetKernelArg(kernel.get(), index, sizeof(cl_mem), &arguments[index]);
        std::size_t const global[2] = {kWidth, kHeight};
        ASSERT_EQ(CL().clEnqueueNDRangeKernel(context.mQueue.get(), kernel.get(), 2, nullptr, global, nullptr, 0,
                                              nullptr, nullptr),
                  CL_SUCCESS);
        std::vector<float> const gathered = context.Read<float>(pixels.get(), kWidth * kHeight * 4);
        // Row y of the field is row 2y + 1 of the plane: 0 gives 1 and 3 gives 7. Losing the
        // sub-buffer's origin would give the even rows instead.
        for (std::size_t y = 0; y < kHeight; ++y)
            for (std::size_t x = 0; x < kWidth; ++x)
                for (std::size_t channel = 0; channel < 4; ++channel)
                    ASSERT_EQ(gathered[(y * kWidth + x) * 4 + channel], Source(x, 2 * y + 1, channel))
                        << x << ", " << y;
    }
}

TEST(OpenCLLayerImages, APitchOffTheAlignmentOrABufferTooSmallIsRefused)
{
    ScopedLayer const layer("amd");
    LayerContext const context;
    ASSERT_TRUE(context.mQueue);
    // 256 pixels are one step of the AMD alignment, so this pitch is accepted and each case below
    // spoils one thing.
    std::size_t const pitch = 256 * kPixelBytes;
    Owned<cl_mem> const buffer = context.Buffer(pitch * kHeight);
    // One byte short of four full rows.
    Owned<cl_mem> const small = context.Buffer(pitch * kHeight - 1);
    cl_int error = CL_SUCCESS;
    // 257 pixels a row are not a multiple of 256.
    EXPECT_FALSE(ImageOver(context, buffer.get(), pitch + kPixelBytes, error));
    EXPECT_EQ(error, CL_INVALID_IMAGE_DESCRIPTOR);
    EXPECT_FALSE(ImageOver(context, small.get(), pitch, error));
    EXPECT_EQ(error, CL_INVALID_IMAGE_SIZE);
    // This pitch is a multiple of the alignment, so only the size can refuse it. Four such rows
    // come to 2^64 + 16384 bytes; wrapped to 64 bits that is 16384, exactly the buffer's size, so
    // an unchecked product would let it through.
    EXPECT_FALSE(ImageOver(context, buffer.get(), (std::size_t{1} << 62) + pitch, error)) << "rows past 64 bits";
    EXPECT_EQ(error, CL_INVALID_IMAGE_SIZE);
    // The same buffer with the plain pitch is accepted, which shows that the refusals came from
    // the pitch; the image then serves for the mapping below.
    Owned<cl_mem> const image = ImageOver(context, buffer.get(), pitch, error);
    ASSERT_TRUE(image);
    std::size_t const origin[3] = {0, 0, 0};
    // A 2D image has a depth of 1 in its region; with 0 the call would be invalid for another
    // reason.
    std::size_t const region[3] = {kWidth, kHeight, 1};
    std::size_t rowPitch = 0;
    // The library maps no image: the layer's own entry point is called.
    EXPECT_EQ(::clEnqueueMapImage(context.mQueue.get(), image.get(), CL_TRUE, CL_MAP_READ, origin, region, &rowPitch,
                                  nullptr, 0, nullptr, nullptr, &error),
              nullptr);
    EXPECT_EQ(error, CL_INVALID_OPERATION) << "a mapped image could not follow its buffer";
}

} // namespace
} // namespace KR::Testing
