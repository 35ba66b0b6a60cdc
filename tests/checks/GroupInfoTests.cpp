/*
 * Checks how GroupInfo splits an image of a pixel format into planes, and what it answers when a
 * format or plane index has no layout. The first test compares plane sizes with literal byte
 * counts, then compares their sum with the size of the whole image at four sizes. The second
 * installs AssertionRecorder, so that failed assertions are collected while execution goes on, and
 * at the end compares the collected texts, in order, with an exact list.
 */
#include "checks/harness/CheckImage.h"

#include <qelcore/Debug.h>
#include <qelmediatypes/NamedFormats.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KR::Test {
namespace {

namespace media = qelmediatypes;
namespace properties = qelmediatypes::properties;

// The assertion reports made while it lives, as "function: condition: message".
class AssertionRecorder {
public:
    // The handler captures this, so the recorder must stay at its address while installed.
    // mReports is declared before mPrevious and so already exists when the handler goes in; the
    // destructor puts the previous handler back before mReports is destroyed. Continue lets the
    // asserting function run on to its fallback result, which the test then checks.
    AssertionRecorder()
        : mPrevious(qelcore::debug::SetAssertionHandler([this](qelcore::debug::AssertionReport const& inReport) {
              mReports.push_back(std::string(inReport.mFunction) + ": " + std::string(inReport.mCondition) + ": " +
                                 std::string(inReport.mMessage));
              return qelcore::debug::AssertResponse::Continue;
          }))
    {
    }
    ~AssertionRecorder() { qelcore::debug::SetAssertionHandler(mPrevious); }

    std::vector<std::string> mReports;

private:
    qelcore::debug::AssertionHandler mPrevious;
};

TEST(GroupInfo, PlanesLieOneAfterTheOtherAndAddUpToTheImage)
{
    struct Case {
        media::PixelFormat mFormat;
        // Counted in rows of 128 bytes: 768 is 6 rows, 512 is 3 chroma rows and one extra, and
        // 4096, 2048 and 2176 are 32, 16 and 17 rows.
        std::vector<i64> mPlanesAt24x6;
    };
    // Three planes: the height rounded up to 32, the last plane one 128-byte row longer (a field picture).
    // Ten-bit bi-planar: no extra row, and rows of two bytes a sample.
    Case const cases[] = {
        {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_8u_601, {768, 512}},
        {media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601, {4096, 2048, 2176}},
        {media::kPixelFormat_YUV_420_MPEG4_FIELD_PICTURE_BIPLANAR_10u_as16u_709, {768, 384}},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, {768, 384}},
        {media::kPixelFormat_YVU_420_MPEG4_FRAME_PICTURE_BIPLANAR_8u_709, {768, 384}},
    };
    for (Case const& c : cases) {
        GroupInfo const info(c.mFormat);
        ASSERT_EQ(info.Planes(), static_cast<i32>(c.mPlanesAt24x6.size())) << c.mFormat;
        for (i32 plane = 0; plane < info.Planes(); ++plane)
            EXPECT_EQ(info.BytesPerPlane(24, 6, plane), c.mPlanesAt24x6[static_cast<size_t>(plane)])
                << c.mFormat << " plane " << plane;
        // Wider than 32 pixels a ten-bit row no longer fits 128 bytes: its plane must count the plain width.
        for (auto const& [width, height] :
             {std::pair{24, 6}, std::pair{33, 7}, std::pair{257, 31}, std::pair{1920, 1081}}) {
            i64 sum = 0;
            for (i32 plane = 0; plane < info.Planes(); ++plane)
                sum += info.BytesPerPlane(width, height, plane);
            EXPECT_EQ(sum, info.BytesPerImage(width, height)) << c.mFormat << " at " << width << " x " << height;
            EXPECT_GT(sum, 0);
        }
    }
}

TEST(GroupInfo, ReportsWhatItCannotLayOutAndGoesOn)
{
    media::PixelFormat const dv{media::MakeCode("dvsd"), properties::kRegular | properties::Class(1)};
    // Must be installed before dvInfo is built, because the constructor itself already reports a
    // DV format.
    AssertionRecorder recorder;
    GroupInfo const dvInfo(dv);
    EXPECT_EQ(dvInfo.Planes(), 1);
    EXPECT_EQ(dvInfo.PixelsPerGroupX(), 1);
    EXPECT_EQ(dvInfo.PixelsPerGroupY(), 1);
    EXPECT_EQ(dvInfo.ComponentsPerGroupX(0), 4);
    EXPECT_EQ(dvInfo.BytesPerRow(720), 0);

    for (u32 depth : {6u, 7u}) {
        // The depth field starts at bit 1, so depth 6 gives 0xC and 7 gives 0xE; neither has a
        // known size, and BytesPerComponent falls back to one byte.
        GroupInfo const invalid(media::PixelFormat{media::MakeCode("@xyz"), properties::kRegular | depth << 1});
        EXPECT_EQ(invalid.BytesPerComponent(), 1);
    }

    GroupInfo const planar(media::kPixelFormat_YUV_420_MPEG2_FIELD_PICTURE_PLANAR_8u_601);
    EXPECT_EQ(planar.BytesPerPlane(24, 6, 3), 0);
    EXPECT_EQ(planar.BytesPerPlane(24, 6, 2), 2176); // a plane in range reports nothing

    // The repeated entry comes from the two depths in the loop above. An extra report from another
    // call would make the vectors differ.
    std::vector<std::string> const expected = {
        "KR::Test::GroupInfo::GroupInfo: false: DV not supported",
        "KR::Test::GroupInfo::BytesPerRow: !qelmediatypes::IsDV(mPixelFormat): ",
        "KR::Test::GroupInfo::BytesPerComponent: false: WriteImageCSV unknown bit depth",
        "KR::Test::GroupInfo::BytesPerComponent: false: WriteImageCSV unknown bit depth",
        "KR::Test::GroupInfo::BytesPerPlane: qelmediatypes::IsYUV_420_MPEG(mPixelFormat) && inPlane >= 0 && inPlane < "
        "Planes(): ",
    };
    EXPECT_EQ(recorder.mReports, expected);
}

} // namespace
} // namespace KR::Test
