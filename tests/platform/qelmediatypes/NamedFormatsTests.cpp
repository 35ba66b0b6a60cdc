/*
 * Checks the table of named pixel formats: a format's code leads back to its properties, codes and
 * descriptions are unique, and the accessors read the expected fields out of the properties. The
 * parameterised test runs once for each entry of GetNamedPixelFormats, so a new entry is covered
 * without a change here. The field test instead compares a hand-written selection, and the last
 * test covers the text given to formats outside the table.
 */
#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace qelmediatypes {
namespace {

// The cast is needed because std::isalnum is undefined for negative values, which a plain char can
// have.
bool IsAlphanumeric(char inCharacter) { return std::isalnum(static_cast<unsigned char>(inCharacter)) != 0; }

class NamedPixelFormatTest : public ::testing::TestWithParam<PixelFormat> {};

// The sweep itself is named by the descriptions: GoogleTest refuses a name it cannot use.
TEST_P(NamedPixelFormatTest, IsRegularWithAPlainCodeAndIsFoundByIt)
{
    PixelFormat const format = GetParam();
    std::string const code = CodeText(format);
    EXPECT_TRUE(IsRegular(format));
    // Stops the test on a wrong length, since the next check reads code[0].
    ASSERT_EQ(code.size(), 4u);
    // The camera formats keep the '@' that their decoders recognise.
    EXPECT_TRUE(std::all_of(code.begin() + (code[0] == '@' ? 1 : 0), code.end(), IsAlphanumeric)) << code;
    EXPECT_EQ(LookupPropertiesForName(format.mCode), format.mProperties);
}

// The description becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, NamedPixelFormatTest, ::testing::ValuesIn(GetNamedPixelFormats()),
                         [](auto const& inInfo) { return PixelFormatDescription(inInfo.param); });

TEST(NamedPixelFormats, CodesAndDescriptionsAreDistinct)
{
    std::set<std::uint32_t> codes;
    std::set<std::string> descriptions;
    for (PixelFormat const format : GetNamedPixelFormats()) {
        // insert() returns false in second when the value is already there, so the message names
        // the format that repeats a code.
        EXPECT_TRUE(codes.insert(format.mCode).second) << CodeText(format);
        EXPECT_TRUE(descriptions.insert(PixelFormatDescription(format)).second) << PixelFormatDescription(format);
    }
    EXPECT_EQ(codes.size(), GetNamedPixelFormats().size());
}

// The fields that the converters and the image geometry classify formats by.
TEST(NamedPixelFormats, CarryTheFieldsOfTheirNames)
{
    // The rows below are filled by position, so the order of these members must match them.
    struct Case {
        PixelFormat mFormat;
        bool mYUV;
        std::uint32_t mDepth, mAlpha, mSampling, mClass, mMatrix;
        bool mFullRange;
    };
    // In these rows depth 0 goes with 8u, 1 with 10u, 2 with 15u, 3 with 16u and 5 with 32f.
    // Sampling is 0 for 444 and 4444, 1 for 422, 2 for Bayer and 3 for 420. Matrix is 1 for 709, 3
    // for 2020, and 0 for 601 and for names without a matrix.
    Case const cases[] = {
        {kPixelFormat_BGRA_4444_8u, false, 0, 1, 0, 0, 0, false},
        {kPixelFormat_XRGB_4444_15u, false, 2, 3, 0, 0, 0, false},
        {kPixelFormat_BGRP_4444_32f_Linear, false, 5, 2, 0, 0, 0, false},
        {kPixelFormat_RGB_444_10u, false, 1, 0, 0, 0, 0, false},
        {kPixelFormat_VUYX_4444_32f_709, true, 5, 3, 0, 0, 1, false},
        {kPixelFormat_V210_422_10u, true, 1, 0, 1, 0, 0, false},
        {kPixelFormat_YUYV_422_32f_709, true, 5, 0, 1, 0, 1, false},
        {kPixelFormat_V216_422_16u, true, 3, 0, 1, 0, 0, false},
        {kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_709_FullRange, true, 0, 0, 3, 9, 1, true},
        {kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_PLANAR_10u_709, true, 1, 0, 3, 12, 1, false},
        {kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_2020_HDR_FullRange, true, 1, 0, 3, 13, 3, true},
        {kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_601, true, 0, 0, 3, 14, 0, false},
        {kPixelFormat_Bayer_GBRG_32f, false, 5, 0, 2, 15, 0, false},
        {kPixelFormat_ProRes_RAW_b, false, 0, 0, 3, 15, 0, false},
    };
    for (Case const& c : cases) {
        // Adds the format to the message of any check that fails in this round of the loop.
        SCOPED_TRACE(PixelFormatDescription(c.mFormat));
        EXPECT_EQ(IsYUV(c.mFormat), c.mYUV);
        EXPECT_EQ(DepthCode(c.mFormat), c.mDepth);
        EXPECT_EQ(AlphaLayout(c.mFormat), c.mAlpha);
        EXPECT_EQ(SamplingLayout(c.mFormat), c.mSampling);
        EXPECT_EQ(FormatClass(c.mFormat), c.mClass);
        EXPECT_EQ(ColorMatrix(c.mFormat), c.mMatrix);
        EXPECT_EQ((c.mFormat.mProperties & properties::kIsFullRange) != 0, c.mFullRange);
    }
    EXPECT_TRUE(IsBiPlanar(kPixelFormat_YVU_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_709));
    EXPECT_FALSE(IsBiPlanar(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709));
    EXPECT_TRUE(IsYUV_420_MPEG(kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_PLANAR_8u_709));
    // The two differ only in the order of U and V, which the properties must record as well as the
    // code.
    EXPECT_NE(kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709.mProperties,
              kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709.mProperties);
}

TEST(PixelFormatDescription, NamesOtherFormatsByCodeAndProperties)
{
    // The properties are written as eight hexadecimal digits, padded with zeros: 0x8011A becomes
    // 0008011A.
    EXPECT_EQ(PixelFormatDescription(MakePixelFormat("@CDA", 0x8011A)), "Custom @CDA 0008011A");
    // A named code with other properties is not that format.
    EXPECT_EQ(PixelFormatDescription({kPixelFormat_BGRA_4444_8u.mCode, 0x80101}), "Custom BGRA 00080101");
    // The zero byte keeps this code from being shown as four characters, so it appears as a
    // number.
    EXPECT_EQ(PixelFormatDescription({0x00414243, 0}), "Custom 0x00414243 00000000");
    // The first character sits in the lowest byte: 'a' is 0x61, the space 0x20, 'b' 0x62 and '.'
    // 0x2E, giving 0x2E622061. The space and the dot make the description fall back to the number.
    EXPECT_EQ(PixelFormatDescription(MakePixelFormat("a b.", 1)), "Custom 0x2E622061 00000001");
    // Read from the lowest byte up: 0x43, 0x42, 0x41 give "CBA", and the zero byte adds nothing.
    EXPECT_EQ(CodeText({0x00414243, 0}), "CBA");
    std::ostringstream stream;
    stream << kPixelFormat_UYVY_422_8u_709;
    EXPECT_EQ(stream.str(), "UYVY_422_8u_709");
}

} // namespace
} // namespace qelmediatypes
