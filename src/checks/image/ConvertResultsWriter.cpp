/*
 * Runs pixel-format conversions on a device and stores the resulting images as text.
 * CreateExpectedResultsFile uploads one swatch and sends it through ConvertAndWriteResult twice
 * per two-way format; the device buffer left by the first conversion is the source of the second.
 * WriteSourceFormatResults then uses the same step for formats that are only converted from, each
 * with a swatch of its own. Failures travel as result codes, end in a trace line and are not
 * returned to the caller of CreateExpectedResultsFile.
 */
#include "checks/image/ConvertResultsWriter.h"

#include "checks/harness/CheckBuffers.h"
#include "checks/harness/CheckHarness.h"
#include "checks/harness/SourceSwatches.h"

#include "core/config/Trace.h"

#include <Korrin/MemoryLoading.h>
#include <Korrin/PixelFormatConvert.h>
#include <Korrin/PixelFormats.h>
#include <Korrin/SharedMemory.h>

#include <qelmediatypes/RenderQuality.h>

#include <array>
#include <cstring>
#include <fstream>

namespace KR::Test {

namespace media = qelmediatypes;

namespace {

constexpr char kCategory[] = "PixelFormatConvertTest";
constexpr int kReferenceSize = 6;

using Colour = std::array<float, 4>; // B, G, R, A

// In B, G, R, A order the columns are blue, green, red, cyan, magenta and yellow, all with alpha
// 1.
constexpr Colour kBaseColours[kReferenceSize] = {
    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
};

// The column x picks the base colour and the row y what is done to it; x must lie within 0 to 5.
// Row 0 falls to the default case and keeps the base colour.
Colour ReferencePixel(int x, int y)
{
    static constexpr int kGreys[kReferenceSize] = {-20, 0, 30, 70, 100, 120};
    Colour pixel = kBaseColours[x];
    // Alpha is one of the four components, so it changes with the colour: in row 1 it is about
    // 0.502, in row 5 it is 0.5.
    for (float& c : pixel)
        switch (y) {
        case 1:
            c *= 0.501960813999176f;
            break;
        // A component of 1 becomes about 1.091 and one of 0 about -0.073, so this row leaves the
        // range 0 to 1 at both ends.
        case 3:
            c = c * 1.1643835306167603f - 0.07305935770273209f;
            break;
        case 4:
            c += 0.5f;
            break;
        case 5:
            c -= 0.5f;
            break;
        default:
            break;
        }
    if (y == 2) {
        float const grey = static_cast<float>(kGreys[x]) / 100.0f;
        pixel = {grey, grey, grey, 1.0f};
    }
    return pixel;
}

int Upload(DevicePtr const& inDevice, Image const& inImage, boost::shared_ptr<void>& outBuffer)
{
    // The size follows from the image's format and dimensions, so mBuffer must hold that many
    // bytes; both callers test it for null first.
    auto const bytes = GroupInfo(inImage.mFormat).BytesPerImage(inImage.mWidth, inImage.mHeight);
    return LoadDeviceMemory(
        inDevice, outBuffer, inImage.mBuffer.get(), static_cast<unsigned long long>(bytes), qelcore::utility::Guid{},
        [](DevicePtr const& inTarget, unsigned long long inBytes) { return DeviceBufferAllocator(inTarget, inBytes); });
}

void TraceFailure(FormatParameter const& inFormat)
{
    KR_TRACE(kCategory, 5, "Result create failed for format: " << inFormat.mName << TraceEndl);
}

} // namespace

Image MakeReferenceSwatch()
{
    Image image;
    image.mFormat = kPixelFormat_GPU_BGRA_4444_32f;
    image.mFormatProvenance = kPixelFormat_GPU_BGRA_4444_32f;
    image.mWidth = kReferenceSize;
    image.mHeight = kReferenceSize;
    image.mKey = MakeResultKey(image.mFormat, image.mFormatProvenance);
    GroupInfo const info(image.mFormat);
    auto const bytes = static_cast<size_t>(info.BytesPerImage(kReferenceSize, kReferenceSize));
    image.mBuffer = AllocateCPUBuffer(bytes);
    // The image goes back with its dimensions and key but no buffer, which
    // CreateExpectedResultsFile turns into kResult_OutOfMemory.
    if (!image.mBuffer)
        return image;
    std::memset(image.mBuffer.get(), 0, bytes);
    // The pitch is rounded down to whole 16-byte pixels, the size of a Colour; a multiple of 16
    // stays as it is.
    int const rowBytes = info.BytesPerRow(kReferenceSize, 0) / 16 * 16;
    for (int y = 0; y < kReferenceSize; ++y) {
        auto* const row = reinterpret_cast<Colour*>(static_cast<u8*>(image.mBuffer.get()) + y * rowBytes);
        for (int x = 0; x < kReferenceSize; ++x)
            row[x] = ReferencePixel(x, y);
    }
    return image;
}

int ConvertAndWriteResult(std::ostream& ioStream, DevicePtr const& inDevice, boost::shared_ptr<void> inSource,
                          media::PixelFormat inSourceFormat, boost::shared_ptr<void>& outDest,
                          media::PixelFormat inDestFormat, u32 inWidth, u32 inHeight)
{
    auto const width = static_cast<int>(inWidth);
    auto const height = static_cast<int>(inHeight);
    GroupInfo const sourceInfo(inSourceFormat);
    GroupInfo const destInfo(inDestFormat);
    auto const size = static_cast<size_t>(destInfo.BytesPerImage(width, height));
    outDest = AllocateSharedDeviceMemory(inDevice, size, 0);
    int result = outDest ? 0 : kResult_OutOfMemory;
    // A recycled block may hold an earlier result; the marker keeps a converter that writes nothing from
    // leaving it in the file.
    if (outDest)
        result = FillWithMarker(inDevice, outDest, size);
    // The fill and the conversion write the same buffer, so the queue is waited for between the
    // two.
    WaitForQueue(inDevice);
    if (qelcore::ResultSucceeded(result))
        result = PixelFormatConvert(inDevice, inSource.get(), sourceInfo.BytesPerRow(width, 0), inSourceFormat,
                                    outDest.get(), destInfo.BytesPerRow(width, 0), inDestFormat, width, height,
                                    media::kRenderQuality_Max, false, {}, {}, qelcore::utility::Guid{});
    // The wait comes before the readback, and also after a failed conversion, before the caller
    // can release the buffers.
    WaitForQueue(inDevice);
    Image image;
    if (qelcore::ResultSucceeded(result)) {
        image.mBuffer = ReadbackDeviceBuffer(inDevice, outDest, size);
        if (!image.mBuffer)
            result = kResult_OutOfMemory;
    }
    image.mFormat = inDestFormat;
    image.mFormatProvenance = inSourceFormat;
    image.mWidth = width;
    image.mHeight = height;
    // Destination first, source second: F made from the reference and the reference made from F
    // are keyed in opposite order.
    image.mKey = MakeResultKey(inDestFormat, inSourceFormat);
    if (qelcore::ResultSucceeded(result) && !WriteImageCSV(ioStream, image))
        result = kResult_Failure;
    return result;
}

void WriteSourceFormatResults(ResultsWriter const& inWriter, FormatParameter const& inFormat)
{
    Image const image = MakeSourceImage(*inFormat.mFormat);
    if (image.mWidth == 0)
        return;
    WriteImageCSV(*inWriter.mStream, image);
    boost::shared_ptr<void> source;
    int result = image.mBuffer ? Upload(inWriter.mDevice, image, source) : kResult_OutOfMemory;
    if (qelcore::ResultSucceeded(result)) {
        boost::shared_ptr<void> dest;
        result =
            ConvertAndWriteResult(*inWriter.mStream, inWriter.mDevice, source, image.mFormat, dest, *kReferenceFormat,
                                  static_cast<u32>(image.mWidth), static_cast<u32>(image.mHeight));
    }
    // The result is local to this format, so a failure here does not hold back the next
    // source-only format.
    if (!qelcore::ResultSucceeded(result))
        TraceFailure(inFormat);
}

void CreateExpectedResultsFile(DevicePtr inDevice, qelcore::UTF16String const& inPath)
{
    Image const swatch = MakeReferenceSwatch();
    std::ofstream stream(qelcore::string::UTF16to8(inPath), std::ios::binary | std::ios::trunc);
    WriteImagesBanner(stream);
    WriteImageCSV(stream, swatch);
    boost::shared_ptr<void> source;
    // One result carries from format to format: after a failure the later ones are only traced.
    int result = swatch.mBuffer ? Upload(inDevice, swatch, source) : kResult_OutOfMemory;
    for (FormatParameter const& format : kRoundTripFormats) {
        boost::shared_ptr<void> converted;
        boost::shared_ptr<void> back;
        if (qelcore::ResultSucceeded(result))
            result = ConvertAndWriteResult(stream, inDevice, source, *kReferenceFormat, converted, *format.mFormat,
                                           kReferenceSize, kReferenceSize);
        // The source is the image just converted, not the swatch, so the result carries the losses
        // of both directions.
        if (qelcore::ResultSucceeded(result))
            result = ConvertAndWriteResult(stream, inDevice, converted, *format.mFormat, back, *kReferenceFormat,
                                           kReferenceSize, kReferenceSize);
        if (!qelcore::ResultSucceeded(result))
            TraceFailure(format);
    }
    ResultsWriter const writer{&stream, inDevice};
    for (FormatParameter const& format : kSourceOnlyFormats)
        WriteSourceFormatResults(writer, format);
}

} // namespace KR::Test
