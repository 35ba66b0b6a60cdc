#pragma once
// Images as comma-separated text, the files the image checks keep their expected results in, and the two
// places those files live. One file holds any number of images, each under a text key:
//
//   Images
//   Format,SourceFormat,Width,Height
//   FormatFourCC,SourceFormatFourCC,FormatDescription,SourceFormatDescription
//   Image                                  once per image
//   <format>,<source format>,<width>,<height>
//   <key>,<format description>,<source format description>
//    , , , ,c0,c1,...,                     one row per row of every plane, as GroupInfo lays it out
//
// Components are written as unsigned decimals (half floats as their bit patterns) and 32-bit floats with
// nine digits. Nothing is quoted or escaped: a key holding a comma, quote or backslash does not read back.
// Files are opened and closed by the callers; these functions only see streams.

#include <Korrin/Types.h>

#include <qelcore/String.h>
#include <qelmediatypes/PixelFormat.h>

#include <boost/shared_ptr.hpp>
#include <boost/tokenizer.hpp>

#include <cstddef>
#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace KR::Test {

// A copyable image in host memory; copies share the pixel buffer, which holds
// GroupInfo(mFormat).BytesPerImage(mWidth, mHeight) bytes.
struct Image {
    boost::shared_ptr<void> mBuffer;
    qelmediatypes::PixelFormat mFormat = kUnreadFormat;
    // The format the image was made from: the source format of a conversion.
    qelmediatypes::PixelFormat mFormatProvenance = kUnreadFormat;
    int mWidth = 0;
    int mHeight = 0;
    std::string mKey;

    // What a record holds before its header is read: code "badf" with invalid properties.
    static constexpr qelmediatypes::PixelFormat kUnreadFormat =
        qelmediatypes::MakePixelFormat("badf", qelmediatypes::kPixelFormatProperties_Invalid);
};

// Images by key; a later record with an equal key replaces the earlier one.
using ImageMap = std::map<std::string, Image>;

using CSVTokenizer = boost::tokenizer<boost::escaped_list_separator<char>>;
using CSVCellIterator = CSVTokenizer::iterator;

// The three banner lines. False when the stream fails or throws.
bool WriteImagesBanner(std::ostream& ioStream);

// One image, from "Image" to its last pixel row. False when its component size has no writer, when
// anything throws or when the stream fails; what was written stays in the stream.
bool WriteImageCSV(std::ostream& ioStream, Image const& inImage);

// The banner and every image after it, added to ioImages (which is not cleared). True when the images
// end at a line that does not start a record, or at the end of the stream. False, keeping the images
// stored before, for a missing banner, a record whose format is unknown or whose size is negative or has
// no buffer size (2^31 bytes or more), a row with fewer or more components than its format's width needs,
// missing rows or rows left over, or a failed stream. A size or component cell is read whole: one that is
// not a number of its kind (digits alone for an integer; blanks and trailing text are none), or that its
// component cannot hold (an 8-bit value above 255, a float beyond the float range), throws
// std::invalid_argument or std::out_of_range whose message begins with the cell's row (the line's number)
// and column; a bad backslash sequence throws boost::escaped_list_error.
bool ReadImagesCSV(ImageMap& ioImages, std::istream& ioStream);

// Reads the named file with ReadImagesCSV into ioImages; false when it cannot be opened or read, is
// refused or throws. What was thrown is traced (category "Korrin", level 0) after the file's path.
bool LoadImagesCSV(ImageMap& ioImages, qelcore::UTF16String const& inPath);

// Whether a stored image can stand for a case: it has a buffer, the format and the size of the case.
bool MatchesCase(Image const& inImage, qelmediatypes::PixelFormat const& inFormat, int inWidth, int inHeight);

struct ImageHeaderVerdict {
    bool mFound = false;       // the record started with "Image"
    bool mSizeValid = false;   // both formats are known and the size is one their buffer can be made for
    bool mLeftOverRow = false; // not found, and the line was a pixel row: the record before had more rows
};

// Reads the record's three header lines into ioImage.
ImageHeaderVerdict ParseImageHeader(Image& ioImage, std::istream& ioStream);

// Reads the pixel rows of a record whose header is in ioImage into its buffer of inBufferBytes bytes.
bool ParseImage(Image& ioImage, std::istream& ioStream, size_t inBufferBytes);

// Reads inCount components from the cells into outDestination, advancing ioCell. False when the cells
// or the destination (which ends at inDestinationEnd) run out first, or at an empty cell; a count of 0
// reads nothing and is true.
bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, u8* outDestination,
                      u8 const* inDestinationEnd, int inCount);
bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, u16* outDestination,
                      u16 const* inDestinationEnd, int inCount);
bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, u32* outDestination,
                      u32 const* inDestinationEnd, int inCount);
bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, float* outDestination,
                      float const* inDestinationEnd, int inCount);

// Writes inCount components each followed by a comma; returns the address past the last one.
u8 const* WriteComponentRow(std::ostream& ioStream, u8 const* inSource, int inCount);
u16 const* WriteComponentRow(std::ostream& ioStream, u16 const* inSource, int inCount);
u32 const* WriteComponentRow(std::ostream& ioStream, u32 const* inSource, int inCount);
float const* WriteComponentRow(std::ostream& ioStream, float const* inSource, int inCount);

// The bytes of the format's code in memory order, up to the first zero byte.
std::string FourCCString(qelmediatypes::PixelFormat const& inFormat);

// The format whose code is the four characters of inText. False and outFormat untouched unless inText
// has four characters; false and the invalid format's code when the code names no known format.
bool PixelFormatFromFourCC(qelmediatypes::PixelFormat& outFormat, std::string const& inText);

// <user cache folder>/<inName>.csv, where checks write the results they regenerate. Nothing is created.
qelcore::UTF16String GetTemporaryResultsPath(qelcore::UTF16String const& inName);

// <folder of the host>/UnitTest/<inName>.csv, the checked-in expected results.
qelcore::UTF16String GetExpectedResultsPath(qelcore::UTF16String const& inName);

// A BGRA 8-bit picture keyed "testKey" whose byte c of pixel (x, y) is (4 (x + 8 y) + c) mod 256.
Image MakeTestImage(qelmediatypes::PixelFormat const& inFormat, int inWidth, int inHeight);

} // namespace KR::Test
