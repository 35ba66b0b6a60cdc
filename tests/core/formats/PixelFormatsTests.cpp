/*
 * Checks the size, pitch and device format worked out for pixel formats, the table of custom
 * formats and its registration, and the fit between host rows and kernel elements. A format is a
 * code with a set of property bits, and several cases keep the code and change the bits to show
 * that both count. The last test ties the parts together by running the custom and the named
 * formats through the row size and pitch functions.
 */
#include "core/formats/CustomPixelFormats.h"

#include <Korrin/PixelFormats.h>

#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <set>

namespace KR {
namespace {

namespace mt = qelmediatypes;

// Keeps the code and replaces the properties, which gives combinations that no named format has.
mt::PixelFormat WithProperties(mt::PixelFormat inFormat, std::uint32_t inProperties)
{
    return {inFormat.mCode, inProperties};
}

TEST(PixelFormats, BytesPerPixelPitchAndDeviceFormat)
{
    // The pitch is in bytes and mElements is the number of kernel elements it holds, with any
    // remainder dropped: 100 bytes at 16 a pixel give 6. A format with 0 bytes per pixel gives 0
    // elements, except where six pixels share 16 bytes.
    struct Case {
        mt::PixelFormat mFormat;
        int mBytesPerPixel, mPitch, mElements;
        DevicePixelFormat mDevice;
    };
    auto const k16f = kDevicePixelFormat_BGRA_4444_16f;
    auto const k32f = kDevicePixelFormat_BGRA_4444_32f;
    // For 4:2:2 formats an element is a pair of pixels, so 3840 bytes at 2 a pixel are 3840 / 4 =
    // 960 elements. A negative pitch rounds toward zero: -1279 / 16 gives -79, not -80.
    Case const cases[] = {
        {kPixelFormat_GPU_BGRA_4444_32f, 16, 100, 6, k32f},
        {kPixelFormat_GPU_BGRA_4444_16f, 8, 100, 12, k16f},
        {kPixelFormat_GPU_BGRX_4444_16f_Linear, 8, 64, 8, k16f},
        {kPixelFormat_GPU_ARGB_4444_8u, 4, 100, 25, k32f},
        {kPixelFormat_GPU_ARGB_4444_15u, 8, 64, 8, k32f},
        {kPixelFormat_GPU_YUV_422_16u, 4, 3840, 480, k16f}, // pixel pairs of 8 bytes
        {kPixelFormat_RGB_444_10u_HLG, 4, 64, 16, k32f},
        {kPixelFormat_RGB_444_12u_PQ_709, 6, 64, 10, k16f}, // half floats, although not a float format
        {kPixelFormat_RGB_444_12u_HLG, 6, 60, 10, k16f},
        {kPixelFormat_GPU_UV_32f, 0, 64, 0, k32f},
        {kPixelFormat_GPU_YUV_422_601_8u, 2, 3840, 960, k32f},
        {mt::kPixelFormat_V210_422_10u, 0, 1280, 80, k32f}, // six pixels in 16 bytes
        {mt::kPixelFormat_V210_422_10u, 0, -1279, -79, k32f},
        {mt::kPixelFormat_UYVY_422_8u, 2, 3840, 960, k32f},
        {mt::kPixelFormat_UYVY_422_32f, 8, 304, 19, k32f},
        {mt::kPixelFormat_BGRA_4444_8u, 4, 37, 9, k32f},
        {mt::kPixelFormat_RGB_444_10u, 4, 256, 64, k32f},
        {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, 0, 1280, 0, k32f},
        // Any other 10-bit format counts 4 bytes, the 10-bit 4:2:0 pictures too.
        {mt::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, 4, 1280, 320, k32f},
        {mt::kPixelFormat_Bayer_RGGB_32f, 0, 1280, 0, k32f},
        // Not regular: nothing is sized, and only the depth code reaches the kernels.
        {WithProperties(kPixelFormat_GPU_BGRA_4444_16f, 0x00116), 0, 64, 0, k16f},
        {WithProperties(mt::kPixelFormat_V210_422_10u, 0x00803), 0, 1280, 0, k32f},
        // A 10-bit float 4:2:2 layout is not the six-pixel one and has no bytes per pixel.
        {WithProperties(mt::kPixelFormat_V210_422_10u, 0x80813), 0, 1280, 0, k32f},
        // Four 10-bit channels count 10 bits a channel.
        {WithProperties(mt::kPixelFormat_BGRA_4444_8u, 0x80102), 5, 100, 20, k32f},
        {WithProperties(mt::kPixelFormat_BGRA_4444_8u, 0x8010E), 0, 100, 0, k32f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(mt::PixelFormatDescription(c.mFormat) + " pitch " + std::to_string(c.mPitch));
        EXPECT_EQ(BytesPerPixel(c.mFormat), c.mBytesPerPixel);
        EXPECT_EQ(PitchInElements(c.mPitch, c.mFormat), c.mElements);
        EXPECT_EQ(ToDevicePixelFormat(c.mFormat), c.mDevice);
    }
}

TEST(PixelFormats, ExtendedFormatsAreTheExportedOnesExactly)
{
    std::set<std::pair<std::uint32_t, std::uint32_t>> distinct;
    for (std::size_t i = 0; i < kCustomPixelFormats.size(); ++i) {
        mt::PixelFormat const format = kCustomPixelFormats[i];
        // The exported formats must come first in the table, as the index alone decides what is
        // expected here. A format that is not exported belongs behind them.
        EXPECT_EQ(IsExtendedPixelFormat(format), i < kExportedPixelFormatCount) << mt::CodeText(format);
        // One changed property bit is enough for a mismatch: a known code alone does not make a
        // format an extended one.
        EXPECT_FALSE(IsExtendedPixelFormat(WithProperties(format, format.mProperties ^ 1)));
        distinct.insert({format.mCode, format.mProperties});
    }
    // A set drops duplicates, so two equal entries in the table would make it smaller than the
    // table.
    EXPECT_EQ(distinct.size(), kCustomPixelFormats.size());
    EXPECT_FALSE(IsExtendedPixelFormat(mt::kPixelFormat_BGRA_4444_32f));
    EXPECT_FALSE(IsExtendedPixelFormat(mt::kPixelFormat_Invalid));
    // Pins the value of an exported code, so that a change to how codes are built shows up here.
    EXPECT_EQ(kPixelFormat_GPU_BGRA_4444_32f.mCode, 0x41444340u);
}

TEST(PixelFormats, PackedFourChannelFormatsHaveAlphaAndNoSubsampling)
{
    EXPECT_TRUE(IsPackedFourChannelFormat(mt::kPixelFormat_BGRX_4444_8u));
    EXPECT_TRUE(IsPackedFourChannelFormat(kPixelFormat_GPU_AVYU_4444_16u));
    EXPECT_TRUE(IsPackedFourChannelFormat(mt::kPixelFormat_PRGB_4444_32f_Linear));
    EXPECT_FALSE(IsPackedFourChannelFormat(mt::kPixelFormat_RGB_444_10u));
    EXPECT_FALSE(IsPackedFourChannelFormat(kPixelFormat_GPU_YUV_422_16u));
    EXPECT_FALSE(IsPackedFourChannelFormat(kPixelFormat_GPU_UV_32f));
    EXPECT_FALSE(IsPackedFourChannelFormat(mt::kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_709));
    // The same code passes or fails with its properties, so the code alone does not decide.
    EXPECT_FALSE(IsPackedFourChannelFormat(WithProperties(kPixelFormat_GPU_BGRA_4444_32f, 0x18011A)));
}

TEST(PixelFormats, RegistrationMakesEveryCustomCodeKnown)
{
    // Has to come before the lookups below, which expect the custom codes to be known.
    RegisterCustomPixelFormats();
    for (mt::PixelFormat const format : kCustomPixelFormats) {
        EXPECT_EQ(mt::LookupPropertiesForName(format.mCode), format.mProperties) << mt::CodeText(format);
    }
    // Looks up one code spelled out here, so this check does not depend on what the table holds.
    EXPECT_EQ(mt::LookupPropertiesForName(mt::MakeCode("@PQP")), 0x80006u);
}

// Kernels get row pitches in elements: the host's rows must be whole elements and hold the whole width.
TEST(PixelFormats, HostRowsAreWholeElementsOfTheKernels)
{
    std::vector<mt::PixelFormat> formats(kCustomPixelFormats.begin(), kCustomPixelFormats.end());
    formats.insert(formats.end(), mt::GetNamedPixelFormats().begin(), mt::GetNamedPixelFormats().end());
    for (mt::PixelFormat const format : formats) {
        SCOPED_TRACE(mt::PixelFormatDescription(format));
        // Recognises the six-pixel layout by behaviour: 16 bytes make one element although the
        // format has no bytes per pixel. Other formats without a pixel size give 0 elements.
        bool const sixPixelGroups = PitchInElements(16, format) == 1 && BytesPerPixel(format) == 0;
        int const pixelsPerElement = sixPixelGroups ? 6 : mt::SamplingLayout(format) == 1 ? 2 : 1;
        // For example, a 4:2:2 format with 2 bytes per pixel has elements of 2 * 2 = 4 bytes.
        int const elementBytes = sixPixelGroups ? 16 : pixelsPerElement * BytesPerPixel(format);
        for (int width = 1; width <= 400; ++width) {
            int const rowBytes = mt::UncompressedPixelFormatRowBytes(format, width);
            // Without a row size or an element size there is nothing to compare.
            if (rowBytes == 0 || elementBytes == 0) {
                continue;
            }
            int const elements = PitchInElements(rowBytes, format);
            // PitchInElements drops a remainder, so multiplying back gives the row size only if
            // the row ends on a whole element.
            ASSERT_EQ(elements * elementBytes, rowBytes) << "width " << width;
            // An odd width needs a whole pair for its last pixel: width 5 in pairs takes at least
            // 3 elements, which hold 6 pixels.
            ASSERT_GE(elements * pixelsPerElement, width);
        }
    }
}

} // namespace
} // namespace KR
