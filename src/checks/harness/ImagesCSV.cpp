/*
 * Writes images as CSV text and reads them back. A file is a three-line banner followed by
 * records, each an "Image" line, a line of codes and sizes, a line with the key and descriptions,
 * and then one line per row of each plane. Writer and reader walk the buffer through the same
 * ForEachRow, so both agree on the order and length of rows. A cell that is no valid number raises
 * an exception naming its line and column, which LoadImagesCSV turns into a trace and false; other
 * mismatches return false directly. Callers that use ReadImagesCSV themselves must expect those
 * exceptions.
 */
#include "checks/harness/ImagesCSV.h"

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckImage.h"
#include "checks/harness/CheckNames.h"

#include "core/config/Trace.h"

#include <qelcore/Files.h>
#include <qelmediatypes/NamedFormats.h>

#include <boost/io/ios_state.hpp>

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace KR::Test {
namespace {

namespace media = qelmediatypes;

constexpr char kBanner[] = "Images";
constexpr char kRecordStart[] = "Image";
// ParseImageHeader also looks for this exact text to recognize a component row where a record
// should start.
constexpr char kRowPrefix[] = " , , , ,";
// Must equal the number of commas in kRowPrefix, so that the first component is the fifth cell of
// its line.
constexpr int kRowPrefixCells = 4;
// Nine significant digits are enough to bring any 32-bit float back to the same value.
constexpr int kFloatDigits = 9;

// One line of cells; the end of the stream reads as an empty line, which has no cell.
struct CSVLine {
    std::string mText;
    // The tokenizer walks mText in place, so mText must be declared, and thus constructed, first.
    // After each change of mText the tokenizer has to be assigned again.
    CSVTokenizer mCells{mText, boost::escaped_list_separator<char>('\\', ',', '"')};

    CSVLine() = default;
    // A copied tokenizer would go on pointing into the text of the line it was copied from.
    CSVLine(CSVLine const&) = delete;
    CSVLine& operator=(CSVLine const&) = delete;
};

// The lines read from each stream so far, kept in the stream: the number of the line last read.
int const kLineCount = std::ios_base::xalloc();

// Reads the next line into ioLine, dropping one trailing carriage return.
void ReadLine(std::istream& ioStream, CSVLine& ioLine)
{
    // Counted before the read, so the first line is number 1 and the stored value matches the line
    // now in ioLine.
    ++ioStream.iword(kLineCount);
    // std::getline leaves the string alone when the stream has already ended, so without this the
    // previous line would be seen again.
    ioLine.mText.clear();
    std::getline(ioStream, ioLine.mText);
    // The file is opened in binary mode, so a line ending of CR LF arrives with its CR.
    if (!ioLine.mText.empty() && ioLine.mText.back() == '\r')
        ioLine.mText.pop_back();
    ioLine.mCells.assign(ioLine.mText, boost::escaped_list_separator<char>('\\', ',', '"'));
}

bool FirstCellIs(CSVLine const& inLine, char const* inText)
{
    // The whole cell is compared, so the record start "Image" does not match the banner "Images".
    auto const cell = inLine.mCells.begin();
    return cell != inLine.mCells.end() && *cell == inText;
}

// The whole cell as a number of type T: std::invalid_argument when it is none (blanks and signs are not
// part of one, save a minus sign where T has one), std::out_of_range when T cannot hold it.
template <class T>
T WholeNumber(std::string const& inCell)
{
    T value{};
    // std::from_chars ignores the locale and stops at the first character it cannot use. The check
    // of its end pointer below is what refuses "12x", of which it reads 12.
    auto const [end, error] = std::from_chars(inCell.data(), inCell.data() + inCell.size(), value);
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("\"" + inCell + "\" is out of range");
    if (error != std::errc{} || end != inCell.data() + inCell.size())
        throw std::invalid_argument("\"" + inCell +
                                    (std::is_integral_v<T> ? "\" is not a whole number" : "\" is not a number"));
    return value;
}

// An unsigned component of the given bits.
template <class Component>
Component WholeComponent(std::string const& inCell)
{
    // Parsing in 64 bits first lets a value that is merely too large be reported with the width it
    // exceeds: "300" is a number, but out of range for 8 bits.
    u64 const value = WholeNumber<u64>(inCell);
    if (value > std::numeric_limits<Component>::max())
        throw std::out_of_range("\"" + inCell + "\" is out of range of a " + std::to_string(8 * sizeof(Component)) +
                                "-bit component");
    return static_cast<Component>(value);
}

// Throws inError again as its own type, with the row and the column of the cell in front of its message.
template <class Error>
[[noreturn]] void ThrowAt(Error const& inError, long inRow, long inColumn)
{
    throw Error("row " + std::to_string(inRow) + ", column " + std::to_string(inColumn) + ": " + inError.what());
}

// inRead's result; a cell it refuses is named by the line's number and inColumn().
template <class Column, class Read>
bool Located(long inRow, Column inColumn, Read inRead)
{
    // inColumn is called only after inRead has thrown, so it can work out the column from where
    // the reading stopped. Other exceptions pass through unchanged.
    try {
        return inRead();
    } catch (std::invalid_argument const& inError) {
        ThrowAt(inError, inRow, inColumn());
    } catch (std::out_of_range const& inError) {
        ThrowAt(inError, inRow, inColumn());
    }
}

// A width or height: a decimal in 64 bits that fits an int and is not negative.
bool ReadDimension(std::string const& inCell, int& outValue)
{
    // Text that is no number throws and gets its position reported. A number that is negative or
    // too large for an int, such as 2147483648, only returns false and leaves outValue as it was.
    long long const value = WholeNumber<long long>(inCell);
    if (value < 0 || value > std::numeric_limits<int>::max())
        return false;
    outValue = static_cast<int>(value);
    return true;
}

// A size the image's buffer can be made for: empty, or one the format gives a byte count of (which the
// host keeps below 2^31, so that none of the row and plane products overflow).
bool HasBufferSize(Image const& inImage)
{
    // Zero sizes are accepted before the format is asked, as a byte count of zero would look like
    // a refusal below.
    if (inImage.mWidth == 0 || inImage.mHeight == 0)
        return true;
    return media::PixelFormatSize(inImage.mFormat, inImage.mWidth, inImage.mHeight) > 0;
}

template <class Component, class Convert>
bool ReadComponents(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, Component* outDestination,
                    Component const* inDestinationEnd, int inCount, Convert inConvert)
{
    // A count of zero succeeds without touching a cell; a negative count is refused.
    if (inCount < 1)
        return inCount == 0;
    for (int read = 0; read < inCount; ++read) {
        // An empty cell is the one after a row's last comma: the row ends short.
        if (ioCell == inEnd || ioCell->empty() || outDestination >= inDestinationEnd)
            return false;
        *outDestination++ = static_cast<Component>(inConvert(*ioCell));
        // The step comes after the conversion, so when inConvert throws, ioCell still stands on
        // the refused cell and the caller can name its column.
        ++ioCell;
    }
    return true;
}

// Printed is the type handed to the stream: a u8 sent as it is would come out as a character. Each
// number is followed by a comma, the last one too, and the result points past the last component
// written.
template <class Component, class Printed>
Component const* WriteComponents(std::ostream& ioStream, Component const* inSource, int inCount)
{
    for (int written = 0; written < inCount; ++written)
        ioStream << static_cast<Printed>(*inSource++) << ',';
    return inSource;
}

// Calls inRow(row start, row end, components) for every row of every plane of the image whose buffer of
// inBufferBytes starts at inBase; false at the first row that does not fit the buffer or that inRow refuses.
template <class Row>
bool ForEachRow(Image const& inImage, u8* inBase, size_t inBufferBytes, Row inRow)
{
    GroupInfo const info(inImage.mFormat);
    u8* const end = inBase + inBufferBytes;
    u8* planeStart = inBase;
    for (i32 plane = 0; plane < info.Planes(); ++plane) {
        i32 const rows = info.PixelsPerHeight(inImage.mHeight, plane);
        i64 const rowBytes = info.BytesPerRow(inImage.mWidth, plane);
        // A started group counts as a whole one. With 2 pixels and 4 components to a group, a
        // width of 5 gives 3 groups and 12 components.
        int const count = info.ComponentsPerGroupX(plane) * GroupInfo::DivideUp(inImage.mWidth, info.PixelsPerGroupX());
        i64 const countBytes = i64{count} * info.BytesPerComponent();
        u8* row = planeStart;
        for (i32 k = 0; k < rows; ++k) {
            // The row's components must lie inside the buffer, wherever the row starts.
            if (row >= end || countBytes > end - row)
                return false;
            // The row ends after the longer of its stride and its components, but not beyond the
            // buffer. In a buffer of 100 bytes, a row at 80 with a stride of 32 and 20 bytes of
            // components ends at 100.
            u8* const rowEnd = row + std::min<i64>(std::max(rowBytes, countBytes), end - row);
            if (!inRow(row, rowEnd, count))
                return false;
            // Rows are a stride apart, so any padding behind the components is neither read nor
            // written by the CSV code.
            row += rowBytes;
        }
        // Each plane starts where the byte count of the one before it ends.
        planeStart += info.BytesPerPlane(inImage.mWidth, inImage.mHeight, plane);
    }
    return true;
}

// How a component is held in the text; None marks a format that can be neither written nor read.
enum class ComponentKind { None, U8, U16, U32, F32 };

ComponentKind KindOf(media::PixelFormat const& inFormat)
{
    int const bytes = GroupInfo(inFormat).BytesPerComponent();
    // Two-byte floats travel as their raw bits in whole numbers, so nothing is lost to rounding:
    // 1.0 in IEEE half precision is written as 15360. Floats that are neither two nor four bytes
    // wide have no kind.
    if (media::IsFloat(inFormat))
        return bytes == 2 ? ComponentKind::U16 : bytes == 4 ? ComponentKind::F32 : ComponentKind::None;
    return bytes == 1 ? ComponentKind::U8 : bytes == 2 ? ComponentKind::U16 : ComponentKind::U32;
}

// Reads one row of inCount components of kind inKind into [inRow, inRowEnd).
bool ReadRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, ComponentKind inKind, u8* inRow, u8* inRowEnd,
             int inCount)
{
    // The pointer type selects the ReadComponentRow overload, and with it the parser and the range
    // check. The row end is only compared against, not read.
    switch (inKind) {
    case ComponentKind::U8:
        return ReadComponentRow(ioCell, inEnd, inRow, inRowEnd, inCount);
    case ComponentKind::U16:
        return ReadComponentRow(ioCell, inEnd, reinterpret_cast<u16*>(inRow), reinterpret_cast<u16*>(inRowEnd),
                                inCount);
    case ComponentKind::U32:
        return ReadComponentRow(ioCell, inEnd, reinterpret_cast<u32*>(inRow), reinterpret_cast<u32*>(inRowEnd),
                                inCount);
    case ComponentKind::F32:
        return ReadComponentRow(ioCell, inEnd, reinterpret_cast<float*>(inRow), reinterpret_cast<float*>(inRowEnd),
                                inCount);
    case ComponentKind::None:
        break;
    }
    return false;
}

void WriteRow(std::ostream& ioStream, ComponentKind inKind, u8 const* inRow, int inCount)
{
    // The pointers returned by the writers are dropped, since ForEachRow works out each row's
    // start itself.
    switch (inKind) {
    case ComponentKind::U8:
        WriteComponentRow(ioStream, inRow, inCount);
        break;
    case ComponentKind::U16:
        WriteComponentRow(ioStream, reinterpret_cast<u16 const*>(inRow), inCount);
        break;
    case ComponentKind::U32:
        WriteComponentRow(ioStream, reinterpret_cast<u32 const*>(inRow), inCount);
        break;
    case ComponentKind::F32:
        WriteComponentRow(ioStream, reinterpret_cast<float const*>(inRow), inCount);
        break;
    case ComponentKind::None:
        break;
    }
}

// What may follow a row's last component: nothing, or the empty cell after its last comma.
bool RowEndsHere(CSVCellIterator inCell, CSVCellIterator const& inEnd)
{
    // inCell is a copy, so looking one cell ahead does not move the caller's position. After three
    // components "1,2,3" and "1,2,3," both end here, while "1,2,3,," and "1,2,3,4" do not.
    if (inCell == inEnd)
        return true;
    return inCell->empty() && ++inCell == inEnd;
}

// This text is for people who open the file: ParseImageHeader takes only the key from the line it
// stands on.
std::string Description(media::PixelFormat const& inFormat)
{
    return qelcore::string::UTF16toStdString(GetPixelFormatName(inFormat, true));
}

} // namespace

bool WriteImagesBanner(std::ostream& ioStream)
{
    try {
        // ReadImagesCSV checks the first of these lines and skips exactly two more, so their
        // number must not change on one side alone.
        ioStream << kBanner << '\n'
                 << "Format,SourceFormat,Width,Height\n"
                 << "FormatFourCC,SourceFormatFourCC,FormatDescription,SourceFormatDescription\n";
    } catch (std::exception const&) {
        return false;
    }
    return static_cast<bool>(ioStream);
}

// Must follow WriteImagesBanner for the result to be readable. When it returns false, part of the
// record may already be in the stream.
bool WriteImageCSV(std::ostream& ioStream, Image const& inImage)
{
    ComponentKind const kind = KindOf(inImage.mFormat);
    bool const lineWriter = kind != ComponentKind::None;
    KR_ASSERT_AS("lineWriter", lineWriter, "");
    if (!lineWriter)
        return false;
    try {
        // The byte count is asked for only when both sizes are positive. Negative sizes are
        // refused right after, and a missing buffer is accepted only when there are no bytes to
        // write.
        size_t const bytes =
            inImage.mWidth > 0 && inImage.mHeight > 0
                ? static_cast<size_t>(GroupInfo(inImage.mFormat).BytesPerImage(inImage.mWidth, inImage.mHeight))
                : 0;
        if (inImage.mWidth < 0 || inImage.mHeight < 0 || (bytes > 0 && !inImage.mBuffer))
            return false;
        // Clearing the float field selects general notation, in which the precision counts
        // significant digits. Both savers put the caller's settings back on every way out.
        boost::io::ios_flags_saver const flags(ioStream, ioStream.flags() & ~std::ios::floatfield);
        boost::io::ios_precision_saver const precision(ioStream, kFloatDigits);
        ioStream << kRecordStart << '\n'
                 << FourCCString(inImage.mFormat) << ',' << FourCCString(inImage.mFormatProvenance) << ','
                 << inImage.mWidth << ',' << inImage.mHeight << '\n'
                 << inImage.mKey << ',' << Description(inImage.mFormat) << ',' << Description(inImage.mFormatProvenance)
                 << '\n';
        // The same kind serves every row, since it depends only on the format.
        bool const rows = ForEachRow(inImage, static_cast<u8*>(inImage.mBuffer.get()), bytes,
                                     [&](u8 const* inRow, u8 const*, int inCount) {
                                         ioStream << kRowPrefix;
                                         WriteRow(ioStream, kind, inRow, inCount);
                                         ioStream << '\n';
                                         return true;
                                     });
        return rows && static_cast<bool>(ioStream);
    } catch (std::exception const&) {
        return false;
    }
}

// Images stored before a failure stay in ioImages; a caller who wants all or nothing has to pass a
// map of its own, as ReadExpectedResults does.
bool ReadImagesCSV(ImageMap& ioImages, std::istream& ioStream)
{
    CSVLine line;
    ReadLine(ioStream, line);
    bool const verifiedBanner = FirstCellIs(line, kBanner);
    KR_ASSERT_AS("verifiedBanner", verifiedBanner, "Unexpected CVs - check banner");
    if (!verifiedBanner)
        return false;
    // The two lines of column titles are skipped without a look at their text.
    ReadLine(ioStream, line);
    ReadLine(ioStream, line);
    for (;;) {
        // A new image for each record, so that neither a buffer nor a key carries over from the
        // one before.
        Image image;
        ImageHeaderVerdict const header = ParseImageHeader(image, ioStream);
        // A line that does not start a record ends the reading. That is a success unless the line
        // is a component row, meaning the last image had more rows than its size allows, or the
        // stream has failed.
        if (!header.mFound)
            return !header.mLeftOverRow && !ioStream.bad();
        if (!header.mSizeValid)
            return false;
        size_t const bytes =
            image.mWidth > 0 && image.mHeight > 0
                ? static_cast<size_t>(GroupInfo(image.mFormat).BytesPerImage(image.mWidth, image.mHeight))
                : 0;
        image.mBuffer = AllocateCPUBuffer(bytes);
        // The order matters: ParseImage writes through the buffer, so the allocation is checked
        // first.
        if ((bytes > 0 && !image.mBuffer) || !ParseImage(image, ioStream, bytes))
            return false;
        // When a key occurs twice, the later record wins.
        ioImages.insert_or_assign(image.mKey, image);
    }
}

bool LoadImagesCSV(ImageMap& ioImages, qelcore::UTF16String const& inPath)
{
    std::string const path = qelcore::string::UTF16toStdString(inPath);
    try {
        std::ifstream file(path, std::ios::binary);
        return file.is_open() && ReadImagesCSV(ioImages, file);
    } catch (std::exception const& inError) {
        // Gets the row and column messages of refused cells as well as what the tokenizer throws
        // on a bad escape; only the trace tells them apart, the caller just sees false.
        KR_TRACE("Korrin", 0, path << " cannot be read: " << inError.what() << TraceEndl);
        return false;
    }
}

bool MatchesCase(Image const& inImage, qelmediatypes::PixelFormat const& inFormat, int inWidth, int inHeight)
{
    // An image without a buffer matches nothing. The key and the format of provenance are not
    // compared, so an image found under a wrong key can still match.
    return inImage.mBuffer && inImage.mFormat == inFormat && inImage.mWidth == inWidth && inImage.mHeight == inHeight;
}

ImageHeaderVerdict ParseImageHeader(Image& ioImage, std::istream& ioStream)
{
    ImageHeaderVerdict verdict;
    CSVLine line;
    ReadLine(ioStream, line);
    if (!FirstCellIs(line, kRecordStart)) {
        // Tells a surplus component row from the ordinary end of the records, for ReadImagesCSV to
        // judge.
        verdict.mLeftOverRow = line.mText.starts_with(kRowPrefix);
        return verdict;
    }
    verdict.mFound = true;
    ReadLine(ioStream, line);
    std::vector<std::string> const cells(line.mCells.begin(), line.mCells.end());
    // The cell count is tested first because the lines below index the cells directly; cells
    // beyond the fourth are ignored. A code that is not recognized gives false, not an exception.
    bool sized = cells.size() >= 4 && PixelFormatFromFourCC(ioImage.mFormat, cells[0]) &&
                 PixelFormatFromFourCC(ioImage.mFormatProvenance, cells[1]);
    auto const dimension = [&](size_t inCell, int& outValue) {
        // Columns are counted from 1, so the width in cell 2 is reported as column 3.
        return Located(
            ioStream.iword(kLineCount), [inCell] { return static_cast<long>(inCell) + 1; },
            [&] { return ReadDimension(cells[inCell], outValue); });
    };
    sized = sized && dimension(2, ioImage.mWidth) && dimension(3, ioImage.mHeight);
    verdict.mSizeValid = sized && HasBufferSize(ioImage) && !ioStream.bad();
    // The key line is read even when the size was refused, so the record's three lines are
    // consumed either way.
    ReadLine(ioStream, line);
    if (auto const key = line.mCells.begin(); key != line.mCells.end())
        ioImage.mKey = *key;
    return verdict;
}

// ioImage must already have its format, its size and a buffer of inBufferBytes, and the stream
// must stand on the first row. Each call of the row function consumes exactly one line.
bool ParseImage(Image& ioImage, std::istream& ioStream, size_t inBufferBytes)
{
    ComponentKind const kind = KindOf(ioImage.mFormat);
    bool const lineReader = kind != ComponentKind::None;
    KR_ASSERT_AS("lineReader", lineReader, "");
    if (!lineReader)
        return false;
    CSVLine line;
    return ForEachRow(
        ioImage, static_cast<u8*>(ioImage.mBuffer.get()), inBufferBytes, [&](u8* inRow, u8* inRowEnd, int inCount) {
            ReadLine(ioStream, line);
            CSVCellIterator cell = line.mCells.begin();
            CSVCellIterator const end = line.mCells.end();
            // The leading cells are counted, not checked. A line that is too short stops at its
            // end, and ReadRow then fails for want of components.
            for (int skipped = 0; skipped < kRowPrefixCells && cell != end; ++skipped)
                ++cell;
            // A cell that is refused is where the reader stopped.
            auto const column = [&] { return static_cast<long>(std::distance(line.mCells.begin(), cell)) + 1; };
            return Located(ioStream.iword(kLineCount), column, [&] {
                // The check behind the last component refuses a line that is longer than the
                // image's width calls for.
                return ReadRow(cell, end, kind, inRow, inRowEnd, inCount) && RowEndsHere(cell, end) && !ioStream.bad();
            });
        });
}

// The destination is passed by value, but ioCell is the caller's own and is left behind the last
// component read; ParseImage goes on from there to check the end of the row.
bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, u8* outDestination,
                      u8 const* inDestinationEnd, int inCount)
{
    return ReadComponents(ioCell, inEnd, outDestination, inDestinationEnd, inCount, WholeComponent<u8>);
}

bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, u16* outDestination,
                      u16 const* inDestinationEnd, int inCount)
{
    return ReadComponents(ioCell, inEnd, outDestination, inDestinationEnd, inCount, WholeComponent<u16>);
}

bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, u32* outDestination,
                      u32 const* inDestinationEnd, int inCount)
{
    return ReadComponents(ioCell, inEnd, outDestination, inDestinationEnd, inCount, WholeComponent<u32>);
}

// Exponent notation, which the writer uses for very small and very large values, is read too: 2 to
// the power -20 is written as 9.53674316e-07.
bool ReadComponentRow(CSVCellIterator& ioCell, CSVCellIterator const& inEnd, float* outDestination,
                      float const* inDestinationEnd, int inCount)
{
    return ReadComponents(ioCell, inEnd, outDestination, inDestinationEnd, inCount, WholeNumber<float>);
}

u8 const* WriteComponentRow(std::ostream& ioStream, u8 const* inSource, int inCount)
{
    return WriteComponents<u8, unsigned>(ioStream, inSource, inCount);
}

u16 const* WriteComponentRow(std::ostream& ioStream, u16 const* inSource, int inCount)
{
    return WriteComponents<u16, unsigned>(ioStream, inSource, inCount);
}

// unsigned long has at least 32 bits on every platform, so any u32 prints in full.
u32 const* WriteComponentRow(std::ostream& ioStream, u32 const* inSource, int inCount)
{
    return WriteComponents<u32, unsigned long>(ioStream, inSource, inCount);
}

float const* WriteComponentRow(std::ostream& ioStream, float const* inSource, int inCount)
{
    return WriteComponents<float, float>(ioStream, inSource, inCount);
}

std::string FourCCString(qelmediatypes::PixelFormat const& inFormat)
{
    std::string text;
    for (int byte = 0; byte < 4; ++byte) {
        // The least significant byte comes first, the reverse of CodeText: 0x41524742 gives
        // "BGRA".
        char const c = static_cast<char>(inFormat.mCode >> (8 * byte) & 0xFF);
        if (c == '\0')
            break;
        text.push_back(c);
    }
    return text;
}

// The inverse of FourCCString for codes of four nonzero bytes. A code with a zero byte is spelled
// shorter, and any text that is not four characters long is refused with outFormat untouched.
bool PixelFormatFromFourCC(qelmediatypes::PixelFormat& outFormat, std::string const& inText)
{
    if (inText.size() != 4)
        return false;
    u32 code = 0;
    // Going through unsigned char keeps a character above 127 from being sign-extended over the
    // other bytes.
    for (int byte = 0; byte < 4; ++byte)
        code |= u32{static_cast<unsigned char>(inText[static_cast<size_t>(byte)])} << (8 * byte);
    outFormat = {code, media::LookupPropertiesForName(code)};
    // An unknown code shows only in its looked-up properties. The code is then replaced as well,
    // so outFormat equals the invalid format as a whole.
    if (outFormat.mProperties == media::kPixelFormat_Invalid.mProperties) {
        outFormat.mCode = media::kPixelFormat_Invalid.mCode;
        return false;
    }
    return true;
}

qelcore::UTF16String GetTemporaryResultsPath(qelcore::UTF16String const& inName)
{
    using namespace qelcore::utility::FileUtils;
    // No separator is put between directory and name, so the name follows directly on the text
    // FullPath() gives.
    return qelcore::filesupport::commondirs::UserCacheDir().FullPath() + inName + kFileExtensionSeparator + u"csv";
}

qelcore::UTF16String GetExpectedResultsPath(qelcore::UTF16String const& inName)
{
    using namespace qelcore::utility::FileUtils;
    return qelcore::filesupport::Dir::AppDir().FullPath() + u"UnitTest" + GetPlatformDirectorySeparator() + inName +
           kFileExtensionSeparator + u"csv";
}

// The pixel loop writes four bytes per pixel into plane 0, so the format needs at least that many
// there. Both sizes should be positive.
Image MakeTestImage(qelmediatypes::PixelFormat const& inFormat, int inWidth, int inHeight)
{
    GroupInfo const info(inFormat);
    size_t const bytes = static_cast<size_t>(info.BytesPerImage(inWidth, inHeight));
    Image image;
    image.mKey = "testKey";
    image.mFormat = inFormat;
    image.mFormatProvenance = media::kPixelFormat_BGRA_4444_32f;
    image.mWidth = inWidth;
    image.mHeight = inHeight;
    image.mBuffer = AllocateCPUBuffer(bytes);
    // The image comes back with its key, formats and size but no buffer, so the caller has to test
    // mBuffer.
    if (!image.mBuffer)
        return image;
    u8* const base = static_cast<u8*>(image.mBuffer.get());
    size_t const rowBytes = static_cast<size_t>(info.BytesPerRow(inWidth, 0));
    // Each byte follows from its position alone: pixel x = 3, y = 1, component 2 gets 4 * (3 + 8)
    // + 2 = 46. In an image 8 pixels wide the bytes count up without a break from row to row, and
    // the pattern starts again at row 8, where 4 * 64 wraps to 0.
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x)
            for (int c = 0; c < 4; ++c)
                base[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(4 * x + c)] =
                    static_cast<u8>((4 * (x + 8 * y) + c) % 256);
    return image;
}

} // namespace KR::Test
