/*
 * Checks the helpers that the image checks rest on: the four-component float comparison, the
 * searches for the first differing pixel, and the functions that turn frameworks, pixel formats
 * and offset factors into names. The comparison and naming tests run tables of inputs and expected
 * results. The search tests build small images whose rows are longer than the picture, with
 * deliberately different padding, so that a search which strays past the width finds a false
 * error.
 */
#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"
#include "checks/harness/CheckNames.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace KR::Test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(Float4RelativeErrorExceeds, PassesOnlyEqualValuesAndErrorsWithinTheTolerance)
{
    struct Case {
        float mFirst;
        float mSecond;
        bool mExceeds;
    };
    // The tolerance is relative, so zero against 1e-30 exceeds it although the difference is tiny.
    // Equal infinities must pass even though their difference is NaN, while a NaN on either side
    // must count as an error, even against another NaN. The tolerance lies between the 1e-6 and
    // 1e-4 steps.
    Case const cases[] = {
        {0.0f, 0.0f, false},
        {0.0f, -0.0f, false},
        {1.0f, 1.0f + 1e-6f, false},
        {1.0f, 1.0f + 1e-4f, true},
        {-3.0f, 3.0f, true},
        {0.0f, 1e-30f, true},
        {kInfinity, kInfinity, false},
        {kInfinity, 1.0f, true},
        {-kInfinity, kInfinity, true},
        {kNaN, 1.0f, true},
        {1.0f, kNaN, true},
        {kNaN, kNaN, true},
        {kNaN, 0.0f, true},
    };
    for (Case const& c : cases)
        for (int component = 0; component < 4; ++component) {
            // The case in one component, equal values in the other three.
            std::array<float, 4> first = {0.5f, -2.0f, 7.0f, 1.0f};
            std::array<float, 4> second = first;
            // Moving the case through the four components shows that none is left out and that
            // three matching ones cannot hide the fourth.
            first[static_cast<size_t>(component)] = c.mFirst;
            second[static_cast<size_t>(component)] = c.mSecond;
            EXPECT_EQ(Float4RelativeErrorExceeds({first.data(), second.data()}, kFloat4Tolerance), c.mExceeds)
                << c.mFirst << " against " << c.mSecond << " in component " << component;
        }
}

// Two images of 5 x 3 pixels of 32 bits with different pitches; the padding differs on purpose.
struct PitchedPair {
    static constexpr u32 kWidth = 5;
    static constexpr u32 kHeight = 3;
    std::vector<u32> mFirst = std::vector<u32>(7 * kHeight, 1);  // 7 pixels a row
    std::vector<u32> mSecond = std::vector<u32>(6 * kHeight, 1); // 6 pixels a row

    // The member initialisers have filled both images with 1 before this body runs. Columns 5 and
    // 6 of the first image and column 5 of the second lie outside the width of 5, and hold 99
    // against 77.
    PitchedPair()
    {
        for (u32 y = 0; y < kHeight; ++y) {
            mFirst[y * 7 + 5] = mFirst[y * 7 + 6] = 99;
            mSecond[y * 6 + 5] = 77;
        }
    }

    // The iterators take the pixel size and the pitch in bytes: 28 for the first image and 24 for
    // the second. They are built anew on each call, so pixels changed between two searches are
    // seen.
    boost::optional<ErrorLocation<PairIterator2D>> Search(u32 inHeight = kHeight) const
    {
        PairIterator2D const start(Iterator2D(mFirst.data(), 4, 7 * 4, kWidth),
                                   Iterator2D(mSecond.data(), 4, 6 * 4, kWidth));
        return FindFirstErrorPair(start, kWidth, inHeight, [](PairIterator2D::PairPtr const& inPair) {
            return *static_cast<u32 const*>(inPair.first) != *static_cast<u32 const*>(inPair.second);
        });
    }
};

TEST(FindFirstErrorPair, SkipsThePaddingAndReportsTheFirstImagesPosition)
{
    PitchedPair images;
    EXPECT_FALSE(images.Search());
    EXPECT_FALSE(images.Search(0));

    // Both changes are in row 2, at columns 3 and 4, so the smaller column must be reported. The
    // changed element has index 15 in the second image; divided by the first image's pitch of 7,
    // it would wrongly give column 1.
    images.mSecond[2 * 6 + 3] = 5;
    images.mFirst[2 * 7 + 4] = 6;
    auto const found = images.Search();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mX, 3u);
    EXPECT_EQ(found->mY, 2u);

    // A hit at position (0, 0) must still be told apart from an empty result, and must win over
    // the later differences left in row 2.
    images.mFirst[0] = 0;
    auto const atStart = images.Search();
    ASSERT_TRUE(atStart);
    EXPECT_EQ(atStart->mX, 0u);
    EXPECT_EQ(atStart->mY, 0u);
}

TEST(FindFirstError, WalksRowsOverThePitch)
{
    std::vector<u32> pixels(4 * 3, 42); // 3 pixels of 4 a row are the image
    // Elements 3 and 7 are the padding of rows 0 and 1. They differ from 42, so the first search
    // finds nothing only if it skips them; element 6 is then column 2 of row 1.
    pixels[3] = pixels[7] = 0;
    auto const differs = [](void const* inPixel) { return *static_cast<u32 const*>(inPixel) != 42; };
    EXPECT_FALSE(FindFirstError(pixels.data(), 4, 16, 3, 3, differs));
    pixels[4 + 2] = 1;
    auto const found = FindFirstError(pixels.data(), 4, 16, 3, 3, differs);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mX, 2u);
    EXPECT_EQ(found->mY, 1u);
}

TEST(CheckHarness, FrameworkNames)
{
    EXPECT_STREQ(FrameworkName(kDeviceFramework_CUDA), "CUDA");
    EXPECT_STREQ(FrameworkName(kDeviceFramework_OpenCL), "OpenCL");
    EXPECT_STREQ(FrameworkName(kDeviceFramework_DirectX), "DirectX");
    EXPECT_STREQ(FrameworkName(kDeviceFramework_None), "");
    // A value outside the enumerators gets an empty string, not a null pointer, so callers can use
    // the result as text.
    EXPECT_STREQ(FrameworkName(static_cast<DeviceFramework>(-1)), "");
}

TEST(CheckNames, PropertyBitNames)
{
    struct Case {
        char mCode[5];
        u32 mProperties;
        char const* mName;
    };
    // The four characters of the code appear in reverse, so "@CDa" becomes "aDC@". A depth without
    // a known size still yields a name: 0xE in the fifth case holds 7 in the depth bits and gives
    // "Invalid" where the bit count would stand.
    Case const cases[] = {
        {"@CDa", 0x80116, "Custom_aDC@_BGRA_4444_16f"},
        {"@PRl", 0x84316, "Custom_lRP@_BGRX_4444_16f_Linear"},
        {"@V26", 0x809A7, "Custom_62V@_YUVA_422_16u_709_FullRange"},
        {"@UVX", 0x8531A, "Custom_XVU@_BGRXCompressedFixed_32f_Linear"},
        {"@abc", 0x80000 | 0x500 | 0xE, "Custom_cba@_BGRInvalid_4444Invalidu"},
        {"@abc", 0x80000 | 0x2000 | 0x300 | 0x1, "Custom_cba@_XVUY_4444_8u_601"},
    };
    for (Case const& c : cases) {
        qelmediatypes::PixelFormat const format{qelmediatypes::MakeCode(c.mCode), c.mProperties};
        EXPECT_EQ(qelcore::string::UTF16to8(GetGPUPixelFormatName(format)), c.mName);
    }
    // Asked for the library's names, a format of that class gets its property-bit name, cleaned of "@".
    qelmediatypes::PixelFormat const own{qelmediatypes::MakeCode("@CDa"), 0x80116};
    // The "@" is spelled out as "at", so the name differs from the property-bit name above in that
    // character alone.
    EXPECT_EQ(qelcore::string::UTF16to8(GetPixelFormatName(own, true)), "Custom_aDCat_BGRA_4444_16f");
    // A code that does not begin with "@" or "_", or a compressed class, gets the host's description.
    for (qelmediatypes::PixelFormat const other :
         {qelmediatypes::PixelFormat{qelmediatypes::MakeCode("xCDa"), 0x80116},
          qelmediatypes::PixelFormat{qelmediatypes::MakeCode("@CDa"), 0x80116 | 0x8000}}) {
        std::string const name = qelcore::string::UTF16to8(GetPixelFormatName(other, true));
        EXPECT_EQ(name.find_first_of(" ()@"), std::string::npos) << name;
        // For these formats the flag makes no difference: both calls give the host's description.
        EXPECT_EQ(name, qelcore::string::UTF16to8(GetPixelFormatName(other, false)));
        EXPECT_NE(name, qelcore::string::UTF16to8(GetGPUPixelFormatName(other)));
    }
}

TEST(CheckNames, OffsetFactorNames)
{
    struct Case {
        float mFactor;
        char const* mName;
    };
    // Factors are matched exactly, without a tolerance: 0.25 plus 1/65536 is representable as a
    // float and is already "unknown". Negative zero compares equal to zero and shares its name,
    // but -0.25 does not share that of 0.25.
    Case const cases[] = {{0.0f, "zero"},
                          {-0.0f, "zero"},
                          {static_cast<float>(0.1), "tenth"},
                          {0.25f, "quarter"},
                          {0.25f + 1.0f / 65536.0f, "unknown"},
                          {0.5f, "half"},
                          {0.75f, "threeQuarter"},
                          {-0.25f, "unknown"},
                          {kNaN, "unknown"}};
    for (Case const& c : cases)
        EXPECT_EQ(OffsetFactorName(c.mFactor), c.mName) << c.mFactor;
}

} // namespace
} // namespace KR::Test
