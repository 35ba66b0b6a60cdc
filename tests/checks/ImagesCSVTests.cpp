/*
 * Checks the CSV format in which test images are stored: a banner of three lines, then records of
 * a header line, a line with the key, and rows of component values. The tests write images to
 * memory and read them back, feed the reader hand-written and damaged text, and do the same
 * through files in the user's cache folder. They also pin down how failures surface: ReadImagesCSV
 * returns false for a broken structure and throws for a bad cell, while LoadImagesCSV turns both
 * into false.
 */
#include "checks/harness/CheckImage.h"
#include "checks/harness/ImagesCSV.h"

#include <Korrin/PixelFormats.h>

#include <qelcore/Debug.h>
#include <qelcore/Files.h>
#include <qelmediatypes/NamedFormats.h>

#include <boost/tokenizer.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace KR::Test {
namespace {

namespace media = qelmediatypes;

// Silences the reader's and writer's assertion reports while it lives, and counts them.
class QuietAssertions {
public:
    // The handler writes through this, so the object must not move while installed. The destructor
    // puts back the handler it replaced, so objects of this kind must end in the reverse order of
    // their creation.
    QuietAssertions()
        : mPrevious(qelcore::debug::SetAssertionHandler([this](qelcore::debug::AssertionReport const&) {
              ++mReports;
              return qelcore::debug::AssertResponse::Continue;
          }))
    {
    }
    ~QuietAssertions() { qelcore::debug::SetAssertionHandler(mPrevious); }

    int mReports = 0;

private:
    qelcore::debug::AssertionHandler mPrevious;
};

constexpr char kBanner[] = "Images\nFormat,SourceFormat,Width,Height\n"
                           "FormatFourCC,SourceFormatFourCC,FormatDescription,SourceFormatDescription\n";

// A 2 x 2 BGRA 8-bit record, written by hand: rows of 8 components.
std::string SmallRecord(std::string const& inKey = "small", std::string const& inFirstValue = "1")
{
    return "Image\nBGRA,BGAF,2,2\n" + inKey + ",BGRA_4444_8u,BGRA_4444_32f\n , , , ," + inFirstValue +
           ",2,3,4,5,6,7,8,\n , , , ,9,10,11,12,13,14,15,16,\n";
}

std::string Replaced(std::string inText, std::string const& inFrom, std::string const& inTo)
{
    // Changes the first occurrence alone. A text that is not found fails the test, since a case
    // would otherwise run on undamaged input and prove nothing. Callers whose file has two records
    // include the key in inFrom to pick the right one.
    size_t const at = inText.find(inFrom);
    EXPECT_NE(at, std::string::npos) << inFrom;
    return at == std::string::npos ? inText : inText.replace(at, inFrom.size(), inTo);
}

// Exceptions from the reader pass through, so a caller can tell a refusal (false) from a bad cell
// (a throw).
bool Read(std::string const& inText, ImageMap& outImages)
{
    std::istringstream stream(inText);
    return ReadImagesCSV(outImages, stream);
}

// An image of the format whose every byte is a distinct function of its offset; float components are the
// finite values in kFloats.
Image PatternImage(media::PixelFormat inFormat, int inWidth, int inHeight, std::string const& inKey)
{
    Image image = MakeTestImage(inFormat, inWidth, inHeight);
    image.mKey = inKey;
    image.mFormatProvenance = media::kPixelFormat_BGRA_4444_8u;
    size_t const bytes = static_cast<size_t>(GroupInfo(inFormat).BytesPerImage(inWidth, inHeight));
    u8* const base = static_cast<u8*>(image.mBuffer.get());
    // Arbitrary bytes read as 32-bit floats could be NaNs, whose bits decimal text does not
    // preserve, so finite values are used. They include both zeros, a third and very large and
    // small numbers. Half floats take the other branch and keep arbitrary bits.
    if (media::IsFloat(inFormat) && GroupInfo(inFormat).BytesPerComponent() == 4) {
        static constexpr float kFloats[] = {0.4321f, -1.5f, 3.0e7f, 1.0f / 3.0f, 0.0f, -0.0f, 65504.0f, 1e-30f};
        for (size_t i = 0; i < bytes / 4; ++i)
            std::memcpy(base + 4 * i, &kFloats[i % 8], 4);
    } else {
        // The i / 251 term shifts the sequence, which would otherwise repeat after 256 bytes: byte
        // 0 is 0, while byte 256 is 1793 modulo 256, that is 1. Rows a multiple of 256 bytes apart
        // therefore differ, and a mix-up of rows shows.
        for (size_t i = 0; i < bytes; ++i)
            base[i] = static_cast<u8>(i * 7 + i / 251);
    }
    return image;
}

// Whether every written component of every row of the two images is equal, bit for bit.
bool SameComponents(Image const& inFirst, Image const& inSecond)
{
    // The layout comes from the first image alone, so both must have the same format and size;
    // otherwise the second buffer is read with the wrong offsets.
    GroupInfo const info(inFirst.mFormat);
    u8 const* firstPlane = static_cast<u8 const*>(inFirst.mBuffer.get());
    u8 const* secondPlane = static_cast<u8 const*>(inSecond.mBuffer.get());
    for (i32 plane = 0; plane < info.Planes(); ++plane) {
        size_t const rowBytes = static_cast<size_t>(info.BytesPerRow(inFirst.mWidth, plane));
        // Counts the bytes of a row that carry components, with a last partial group counted as
        // whole. A BGRA 8-bit row 3 pixels wide uses 12 of its 32 bytes; the other 20 are padding,
        // which the file does not hold and which may therefore differ.
        size_t const used =
            static_cast<size_t>(info.ComponentsPerGroupX(plane) *
                                GroupInfo::DivideUp(inFirst.mWidth, info.PixelsPerGroupX()) * info.BytesPerComponent());
        for (i32 row = 0; row < info.PixelsPerHeight(inFirst.mHeight, plane); ++row)
            if (std::memcmp(firstPlane + row * rowBytes, secondPlane + row * rowBytes, used) != 0)
                return false;
        // Steps by the size of the plane, not by the rows compared, because a plane can hold more
        // rows than the picture: the planar field picture of 24 x 6 has 4096 bytes in its first
        // plane.
        i64 const planeBytes = info.BytesPerPlane(inFirst.mWidth, inFirst.mHeight, plane);
        firstPlane += planeBytes;
        secondPlane += planeBytes;
    }
    return true;
}

TEST(ImagesCSV, WritesTheBannerRecordAndRowsAsTheFormatLaysThemOut)
{
    Image const image = MakeTestImage(media::kPixelFormat_BGRA_4444_8u, 3, 2);
    std::ostringstream text;
    ASSERT_TRUE(WriteImagesBanner(text));
    ASSERT_TRUE(WriteImageCSV(text, image));
    std::string const written = text.str();
    EXPECT_EQ(written.substr(0, sizeof(kBanner) - 1), kBanner);
    std::string const record = written.substr(sizeof(kBanner) - 1);
    // The inner find gives the end of line one and the outer one the end of line two, so this
    // compares exactly the first two lines of the record.
    EXPECT_EQ(record.substr(0, record.find('\n', record.find('\n') + 1) + 1), "Image\nBGRA,BGAF,3,2\n");
    // Byte c of pixel (x, y) is 4 (x + 8 y) + c; the rows end with a comma.
    std::string const rows = " , , , ,0,1,2,3,4,5,6,7,8,9,10,11,\n , , , ,32,33,34,35,36,37,38,39,40,41,42,43,\n";
    EXPECT_EQ(record.substr(record.size() - rows.size()), rows);
    // The key has to open the third line. The descriptions after it are not compared here.
    EXPECT_EQ(record.find("testKey,"), record.find('\n', record.find('\n') + 1) + 1);
}

// Writes one file with eight images and reads it back in a single pass, so a record that consumed
// a row too many or too few would also spoil its successors. The half-float format is a custom
// one: its properties must be registered before the read, since the file identifies a format by
// its four-character code.
TEST(ImagesCSV, ImagesOfEveryComponentKindAndLayoutReadBackBitForBit)
{
    // Half floats as their bit patterns; 32-bit floats with nine digits, which give the same float back.
    media::RegisterCustomPixelFormatProperties(kPixelFormat_GPU_BGRA_4444_16f.mCode,
                                               kPixelFormat_GPU_BGRA_4444_16f.mProperties);
    struct Case {
        media::PixelFormat mFormat;
        int mWidth;
        int mHeight;
    };
    Case const cases[] = {
        {media::kPixelFormat_BGRA_4444_8u, 7, 3},
        {media::kPixelFormat_BGRA_4444_15u, 5, 3},
        {kPixelFormat_GPU_BGRA_4444_16f, 5, 2},
        {media::kPixelFormat_BGRA_4444_32f, 3, 5},
        {media::kPixelFormat_UYVY_422_8u, 7, 3},
        {media::kPixelFormat_V210_422_10u, 13, 2},
        {media::kPixelFormat_YUV_420_MPEG2_FRAME_PICTURE_PLANAR_8u_601, 9, 5},
        {media::kPixelFormat_YUV_420_MPEG4_FRAME_PICTURE_BIPLANAR_10u_as16u_709, 7, 3},
    };
    std::ostringstream text;
    // The writer's notation holds whatever the caller's stream was set to, and is given back to it.
    text << std::fixed << std::setprecision(2);
    ASSERT_TRUE(WriteImagesBanner(text));
    std::vector<Image> written;
    for (Case const& c : cases) {
        // The code serves as the key, so the cases need distinct codes; two alike would share one
        // map entry and fail the size check below.
        written.push_back(PatternImage(c.mFormat, c.mWidth, c.mHeight, FourCCString(c.mFormat)));
        ASSERT_TRUE(WriteImageCSV(text, written.back())) << c.mFormat;
    }
    ImageMap images;
    ASSERT_TRUE(Read(text.str(), images));
    ASSERT_EQ(images.size(), written.size());
    for (Image const& image : written) {
        Image const& twin = images.at(image.mKey);
        EXPECT_TRUE(MatchesCase(twin, image.mFormat, image.mWidth, image.mHeight)) << image.mFormat;
        EXPECT_TRUE(twin.mFormatProvenance == image.mFormatProvenance) << image.mFormat;
        EXPECT_TRUE(SameComponents(twin, image)) << image.mFormat;
    }
    // At nine digits the float nearest to 0.4321 prints as 0.432099998. With the caller's fixed
    // notation and two digits it would be 0.43, and 3.0e7 would end in ".00", so both searches
    // would fail if the writer used the stream's own settings.
    EXPECT_NE(text.str().find("0.432099998,"), std::string::npos);
    EXPECT_NE(text.str().find("30000000,"), std::string::npos);
    EXPECT_EQ(text.flags() & std::ios::floatfield, std::ios::fixed);
    EXPECT_EQ(text.precision(), 2);
}

TEST(ImagesCSV, ReadsLineEndsOfBothSystemsAddsToTheMapAndKeepsTheLaterOfTwoKeys)
{
    ImageMap images;
    images["earlier"] = Image{};
    // A banner without records is a valid file: the read succeeds and leaves the map as it was.
    ASSERT_TRUE(Read(kBanner, images));
    EXPECT_EQ(images.size(), 1u);

    std::string const file = kBanner + SmallRecord("twice", "1") + SmallRecord("twice", "99");
    // With "\r\n" line ends, a reader that splits at "\n" must drop the "\r", or it would stay in
    // the last cell of the header and make the height no number.
    std::string crlf;
    for (char const c : file)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (std::string const& text : {file, crlf}) {
        ImageMap read{{"earlier", Image{}}};
        ASSERT_TRUE(Read(text, read));
        ASSERT_EQ(read.size(), 2u);
        Image const& twice = read.at("twice");
        EXPECT_TRUE(MatchesCase(twice, media::kPixelFormat_BGRA_4444_8u, 2, 2));
        u8 const* pixels = static_cast<u8 const*>(twice.mBuffer.get());
        EXPECT_EQ(pixels[0], 99);
        // Addresses the last component of the second row, past the padding of the first. It has to
        // be 16, so both rows went to their places.
        EXPECT_EQ(pixels[GroupInfo(twice.mFormat).BytesPerRow(2) + 7], 16);
    }
}

TEST(ImagesCSV, ADamagedFileIsRefusedAndKeepsTheImagesReadBefore)
{
    // Both records have the same header and rows, so the replacements below include the key
    // "second" to leave the first record intact. The expression good.size() - second.size() is
    // where the second record starts, and the find result added to it is the place of the cut.
    std::string const good = kBanner + SmallRecord("first") + SmallRecord("second");
    std::string const second = SmallRecord("second");
    struct Case {
        char const* mDamage;
        std::string mText;
    };
    // Cutting 10 characters removes "14,15,16," and the line end, leaving five of eight values.
    // The width 4294967298 is 2 to the power 32 plus 2 and would pass as 2 if cut to 32 bits. A
    // size of 2147483647 squared, at 4 bytes a pixel, does not fit a signed 64-bit count, and
    // 65536 squared times 4 is 16 GiB. In the left-over case the first record is already complete
    // and must be kept.
    Case const cases[] = {
        {"cut in the last row", good.substr(0, good.size() - 10)},
        {"last row missing", good.substr(0, good.size() - second.size() + second.find(" , , , ,9"))},
        {"cut after the header", good.substr(0, good.size() - second.size() + second.find(" , , , ,1"))},
        {"row one value short", Replaced(good, "second,BGRA_4444_8u,BGRA_4444_32f\n , , , ,1,2,3,4,5,6,7,8,",
                                         "second,BGRA_4444_8u,BGRA_4444_32f\n , , , ,1,2,3,4,5,6,7,")},
        {"row one value long", good.substr(0, good.size() - 1) + "17,\n"},
        {"row left over", kBanner + SmallRecord("first") + " , , , ,1,2,3,4,5,6,7,8,\n" + second},
        {"unknown format", Replaced(good, "BGRA,BGAF,2,2\nsecond", "QQQQ,BGAF,2,2\nsecond")},
        {"unknown source format", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGRA,QQQQ,2,2\nsecond")},
        {"short format code", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGR,BGAF,2,2\nsecond")},
        {"size missing", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGRA,BGAF,2\nsecond")},
        {"negative height", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGRA,BGAF,2,-2\nsecond")},
        {"width beyond an int", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGRA,BGAF,4294967298,2\nsecond")},
        {"product beyond 64 bits", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGRA,BGAF,2147483647,2147483647\nsecond")},
        {"image of 16 GiB", Replaced(good, "BGRA,BGAF,2,2\nsecond", "BGRA,BGAF,65536,65536\nsecond")},
        {"format without a size", Replaced(good, "BGRA,BGAF,2,2\nsecond", "@RDB,BGAF,2,2\nsecond")},
    };
    for (Case const& c : cases) {
        ImageMap images;
        EXPECT_FALSE(Read(c.mText, images)) << c.mDamage;
        EXPECT_EQ(images.count("first"), 1u) << c.mDamage;
        EXPECT_EQ(images.count("second"), 0u) << c.mDamage;
    }
    // Installed after the loop, so the count covers the two reads below: a wrong first line and an
    // empty stream report once each.
    QuietAssertions const quiet;
    ImageMap images;
    EXPECT_FALSE(Read("Imagez\n", images));
    EXPECT_FALSE(Read("", images));
    EXPECT_EQ(quiet.mReports, 2);
}

TEST(ImagesCSV, CellsThatAreNoNumberThrowAndTheFileLoaderRefusesThem)
{
    std::string const good = kBanner + SmallRecord();
    std::string const notANumber = kBanner + SmallRecord("small", "x");
    std::string const badEscape = kBanner + SmallRecord("small\\q");
    ImageMap images;
    // A cell without a number and a number too large for its component raise different exception
    // types, which the callers can tell apart.
    EXPECT_THROW(Read(notANumber, images), std::invalid_argument);
    EXPECT_THROW(Read(kBanner + SmallRecord("small", "99999999999"), images), std::out_of_range);
    // Backslash is the escape character of the CSV tokenizer. The first text has an unknown escape
    // in the key; the second ends a line with a lone backslash.
    for (auto const& [text, message] : {std::pair{badEscape, "unknown escape sequence"},
                                        std::pair{Replaced(good, "7,8,\n", "7,8,\\\n"), "cannot end with escape"}}) {
        try {
            Read(text, images);
            ADD_FAILURE() << "no exception for " << message;
        } catch (boost::escaped_list_error const& inError) {
            EXPECT_STREQ(inError.what(), message);
        }
    }

    qelcore::filesupport::Dir const folder = qelcore::filesupport::commondirs::UserCacheDir().Child(u"ImagesCSVTests");
    // The folder is shared with the cell test below and neither removes it, so Create has to
    // succeed when it already exists.
    ASSERT_TRUE(folder.Create());
    struct Case {
        std::string mText;
        bool mLoads;
    };
    // These files have a single record, so after a failure the map must be empty. The last text is
    // cut by 10 characters and has no bad cell: it fails by a false result, the two before it by
    // an exception.
    Case const cases[] = {
        {good, true}, {notANumber, false}, {badEscape, false}, {good.substr(0, good.size() - 10), false}};
    for (Case const& c : cases) {
        qelcore::filesupport::File const file(folder.FullPath() + u"case.csv");
        ASSERT_TRUE(file.WriteAll(c.mText));
        ImageMap loaded;
        EXPECT_EQ(LoadImagesCSV(loaded, file.FullPath()), c.mLoads) << c.mText;
        EXPECT_EQ(loaded.size(), c.mLoads ? 1u : 0u);
        file.Remove();
    }
    ImageMap none;
    EXPECT_FALSE(LoadImagesCSV(none, folder.FullPath() + u"missing.csv"));
}

// A size or component cell is read whole and within its component, or the read stops at it naming its row
// and column; the file loader traces them after the file's path and refuses the file.
TEST(ImagesCSV, ACellIsAWholeNumberInRangeOrTheReadNamesItsRowAndColumn)
{
    // One BGAF pixel, so a row of four floats in columns 5 to 8; 0.75 is in column 7.
    std::string const floats = "Image\nBGAF,BGRA,1,1\nfloats,d,d\n , , , ,0.25,0.5,0.75,1,\n";
    struct Case {
        std::string mRecord;
        bool mOutOfRange; // else not a number
        char const* mWhere;
    } const cases[] = {
        {SmallRecord("small", "0 99999999999999999999.123456789"), false, "row 7, column 5: "},
        {SmallRecord("small", "256"), true, "row 7, column 5: "},
        {SmallRecord("small", "18446744073709551616"), true, "row 7, column 5: "},
        {SmallRecord("small", "-1"), false, "row 7, column 5: "},
        {SmallRecord("small", " 1"), false, "row 7, column 5: "},
        {SmallRecord("small", "1.0"), false, "row 7, column 5: "},
        {Replaced(SmallRecord(), "13,14", "13,14x"), false, "row 8, column 10: "},
        {Replaced(floats, "0.75", "1e400"), true, "row 7, column 7: "},
        {Replaced(floats, "0.75", "0.75x"), false, "row 7, column 7: "},
        {Replaced(SmallRecord(), "BGRA,BGAF,2,2", "BGRA,BGAF,2abc,2"), false, "row 5, column 3: "},
        {Replaced(SmallRecord(), "BGRA,BGAF,2,2", "BGRA,BGAF,2,+2"), false, "row 5, column 4: "},
    };
    qelcore::filesupport::Dir const folder = qelcore::filesupport::commondirs::UserCacheDir().Child(u"ImagesCSVTests");
    ASSERT_TRUE(folder.Create());
    qelcore::filesupport::File const file(folder.FullPath() + u"cell.csv");
    std::string traced;
    qelcore::debug::Trace::SetLevel("Korrin", 0);
    // The sink refers to the local string traced, so the previous sink must be put back before
    // this test returns.
    auto const previous = qelcore::debug::Trace::SetSink(
        [&](std::string_view, int, std::string_view inText) { traced += std::string(inText); });
    for (Case const& c : cases) {
        std::string const text = kBanner + c.mRecord;
        SCOPED_TRACE(c.mRecord);
        std::string message;
        ImageMap images;
        try {
            Read(text, images);
            ADD_FAILURE() << "read";
        } catch (std::out_of_range const& inError) {
            EXPECT_TRUE(c.mOutOfRange);
            message = inError.what();
        } catch (std::invalid_argument const& inError) {
            EXPECT_FALSE(c.mOutOfRange);
            message = inError.what();
        }
        EXPECT_TRUE(message.starts_with(c.mWhere)) << message;
        ASSERT_TRUE(file.WriteAll(text));
        // Cleared right before the load, so the comparison below sees the text of this one call.
        traced.clear();
        ImageMap loaded;
        EXPECT_FALSE(LoadImagesCSV(loaded, file.FullPath()));
        EXPECT_TRUE(loaded.empty());
        // The loader must pass on the same message that the direct read threw, with the path in
        // front and a single line end after it.
        EXPECT_EQ(traced, qelcore::string::UTF16toStdString(file.FullPath()) + " cannot be read: " + message + "\r\n");
    }
    qelcore::debug::Trace::SetSink(previous);
    qelcore::debug::Trace::SetLevel("Korrin", -1);
    file.Remove();
    ImageMap images;
    ASSERT_TRUE(Read(kBanner + floats, images));
    float const expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The four values are exact in binary, so their bytes can be compared without a tolerance.
    EXPECT_EQ(std::memcmp(images.at("floats").mBuffer.get(), expected, sizeof expected), 0);
}

// A stream buffer that takes inRoom characters and then fails.
class FullBuffer : public std::streambuf {
public:
    explicit FullBuffer(size_t inRoom) : mRoom(inRoom) {}

    std::string mTaken;

private:
    // No put area is set, so the stream hands over its characters one at a time through this
    // function. Returning eof makes the stream set its bad bit, and because the size is checked
    // first, mTaken never grows beyond mRoom.
    int_type overflow(int_type inCharacter) override
    {
        if (mTaken.size() >= mRoom || traits_type::eq_int_type(inCharacter, traits_type::eof()))
            return traits_type::eof();
        mTaken.push_back(traits_type::to_char_type(inCharacter));
        return inCharacter;
    }

    size_t mRoom;
};

TEST(ImagesCSV, TheWriterReportsAFailedStreamAndAComponentSizeItCannotWrite)
{
    Image const image = MakeTestImage(media::kPixelFormat_BGRA_4444_8u, 3, 2);
    // The banner is 114 characters long: 40 ends exactly after its second line, and 120 holds all
    // of it. The record is longer than 120, so writing it must fail at all three sizes.
    for (size_t const room : {size_t{0}, size_t{40}, size_t{120}}) {
        FullBuffer banner(room);
        std::ostream bannerStream(&banner);
        EXPECT_EQ(WriteImagesBanner(bannerStream), room > 114) << room;
        FullBuffer record(room);
        std::ostream recordStream(&record);
        EXPECT_FALSE(WriteImageCSV(recordStream, image)) << room;
        // The text up to the limit must have reached the buffer, so the failure comes from the
        // stream being full and not from an earlier refusal.
        EXPECT_EQ(record.mTaken.size(), room);
        // A stream that throws on failure is caught the same way.
        FullBuffer throwing(room);
        std::ostream throwingStream(&throwing);
        // With this mask the stream throws as soon as it fails; the writer has to turn that into a
        // false result, as an escaping exception would fail the test.
        throwingStream.exceptions(std::ios::badbit | std::ios::failbit);
        EXPECT_FALSE(WriteImageCSV(throwingStream, image)) << room;
    }

    QuietAssertions const quiet;
    Image eightBitFloat = image;
    // Sets the float flag on a format of one-byte components, a combination the writer has no
    // notation for. It must report once and refuse before it writes anything, so that no partial
    // record is left in the output.
    eightBitFloat.mFormat.mProperties |= media::properties::kIsFloat;
    std::ostringstream text;
    EXPECT_FALSE(WriteImageCSV(text, eightBitFloat));
    EXPECT_TRUE(text.str().empty());
    EXPECT_EQ(quiet.mReports, 1);
}

TEST(ImagesCSV, FourCharacterCodesAndTheResultFolders)
{
    media::PixelFormat format = Image::kUnreadFormat;
    EXPECT_EQ(FourCCString(media::kPixelFormat_BGRA_4444_32f), "BGAF");
    // A zero character ends the code, so the "d" behind it is dropped.
    EXPECT_EQ(FourCCString(media::PixelFormat{media::MakeCode("ab\0d"), 0}), "ab");
    // A text that is not four characters long leaves the output format untouched. An unknown code
    // of the right length does overwrite it, with the invalid format, so after a false result the
    // output need not hold its old value.
    EXPECT_FALSE(PixelFormatFromFourCC(format, "BGR"));
    EXPECT_FALSE(PixelFormatFromFourCC(format, "BGRAX"));
    EXPECT_TRUE(format == Image::kUnreadFormat);
    EXPECT_FALSE(PixelFormatFromFourCC(format, "QQQQ"));
    EXPECT_TRUE(format == media::kPixelFormat_Invalid);
    EXPECT_TRUE(PixelFormatFromFourCC(format, "V210"));
    EXPECT_TRUE(format == media::kPixelFormat_V210_422_10u);

    using qelcore::filesupport::Dir;
    // The file name is appended without a separator, which relies on FullPath of a folder ending
    // in one. Expected results lie beside the application, temporary ones in the user's cache
    // folder.
    EXPECT_EQ(GetExpectedResultsPath(u"LowPass"), Dir::AppDir().FullPath() + u"UnitTest/LowPass.csv");
    EXPECT_EQ(GetTemporaryResultsPath(u"LowPass"),
              qelcore::filesupport::commondirs::UserCacheDir().FullPath() + u"LowPass.csv");
}

} // namespace
} // namespace KR::Test
