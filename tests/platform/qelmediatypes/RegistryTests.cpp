/*
 * Checks that properties registered for a code at run time are what LookupPropertiesForName
 * returns, for codes that were unknown before and for codes of named formats, whose built-in
 * properties they override.
 */
#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

namespace qelmediatypes {
namespace {

// The registry lives for the process: every test registers codes of its own.
TEST(RegisterCustomPixelFormatProperties, MakesACodeKnownAndReplacesOnASecondCall)
{
    // No other test may register this code, because the first lookup expects it to be unknown.
    std::uint32_t const code = MakeCode("@tA1");
    EXPECT_EQ(LookupPropertiesForName(code), kPixelFormatProperties_Invalid);
    RegisterCustomPixelFormatProperties(code, 0x8011A);
    EXPECT_EQ(LookupPropertiesForName(code), 0x8011Au);
    RegisterCustomPixelFormatProperties(code, 0x80116);
    EXPECT_EQ(LookupPropertiesForName(code), 0x80116u);
    // Registering one code leaves others alone, both an unknown neighbour and a named format.
    EXPECT_EQ(LookupPropertiesForName(MakeCode("@tA2")), kPixelFormatProperties_Invalid);
    EXPECT_EQ(LookupPropertiesForName(kPixelFormat_V210_422_10u.mCode), kPixelFormat_V210_422_10u.mProperties);
}

TEST(RegisterCustomPixelFormatProperties, OverridesTheNamedPropertiesOfItsCode)
{
    PixelFormat const named = kPixelFormat_XRGB_4444_32f_Linear;
    RegisterCustomPixelFormatProperties(named.mCode, 0x80100);
    EXPECT_EQ(LookupPropertiesForName(named.mCode), 0x80100u);
    // Puts the named properties back; later lookups in this process would otherwise still get
    // 0x80100.
    RegisterCustomPixelFormatProperties(named.mCode, named.mProperties);
    EXPECT_EQ(LookupPropertiesForName(named.mCode), named.mProperties);
    // The named format itself keeps its name.
    EXPECT_EQ(PixelFormatDescription(named), "XRGB_4444_32f_Linear");
}

} // namespace
} // namespace qelmediatypes
