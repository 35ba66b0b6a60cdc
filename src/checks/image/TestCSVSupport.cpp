// The comma-separated image files: a format's four characters and back, and an image written and read.

#include "checks/harness/CheckHarness.h"
#include "checks/harness/CheckImage.h"
#include "checks/harness/ImagesCSV.h"

#include <qelmediatypes/NamedFormats.h>

#include <cstring>
#include <sstream>

namespace KR::Test {

PROVIX_TEST_F("Korrin_TestUtils", FormatFourCCString, ::testing::Test)
{
    qelmediatypes::PixelFormat const format = qelmediatypes::kPixelFormat_BGRA_4444_32f;
    std::string const text = FourCCString(format);
    // Starts as kUnreadFormat, not as the expected format, so that a lookup that returns true
    // without setting it fails the comparison below.
    qelmediatypes::PixelFormat roundTripFormat = Image::kUnreadFormat;
    bool const foundPixelFormatForFourCC = PixelFormatFromFourCC(roundTripFormat, text);
    ASSERT_TRUE(foundPixelFormatForFourCC);
    ASSERT_TRUE(roundTripFormat == format);
}

PROVIX_TEST_F("Korrin_TestCSV", ReadWriteCSV, ::testing::Test)
{
    Image const image = MakeTestImage(qelmediatypes::kPixelFormat_BGRA_4444_8u, 6, 4);
    ASSERT_TRUE(!!image.mBuffer);
    // The image goes out and back through a stream in memory, so the test needs no file.
    std::stringstream text;
    WriteImagesBanner(text);
    WriteImageCSV(text, image);
    ImageMap imageMap;
    ReadImagesCSV(imageMap, text);

    // The banner must not become an entry of its own, and the count has to hold before begin() is
    // dereferenced.
    ASSERT_EQ(imageMap.size(), 1u) << "expected 1 entry in image map";
    ASSERT_EQ(imageMap.begin()->first, image.mKey) << "ImageMap entry has wrong tag";
    ASSERT_TRUE(imageMap.find(image.mKey) != imageMap.end()) << "ImageMap lookup failed";
    Image const& imageTwin = imageMap.find(image.mKey)->second;
    ASSERT_EQ(imageTwin.mWidth, image.mWidth) << "Image width mismatch";
    ASSERT_EQ(imageTwin.mHeight, image.mHeight) << "Image height mismatch";
    ASSERT_TRUE(imageTwin.mFormat == image.mFormat) << "Image format mismatch";
    ASSERT_TRUE(imageTwin.mFormatProvenance == image.mFormatProvenance) << "Image provenance mismatch";
    // One pitch serves both images because their formats and widths were found equal above.
    u32 const rowBytes = static_cast<u32>(GroupInfo(image.mFormat).BytesPerRow(6, 0));
    PairIterator2D const start(Iterator2D(imageTwin.mBuffer.get(), 4, rowBytes, 6),
                               Iterator2D(image.mBuffer.get(), 4, rowBytes, 6));
    // The predicate is true for a pixel that differs. Four bytes are one BGRA 8-bit pixel, so all
    // 6 x 4 pixels are compared in full, while bytes past the sixth pixel of a row are not.
    bool const foundError = !!FindFirstErrorPair(start, 6, 4, [](PairIterator2D::PairPtr const& inPair) {
        return std::memcmp(inPair.first, inPair.second, 4) != 0;
    });
    ASSERT_TRUE(!foundError) << "Image content mismatch";
}

} // namespace KR::Test
