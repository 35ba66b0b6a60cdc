#pragma once
// What the pixel-format conversion check, the writer of its expected results and the comparison with an
// older results file share: the formats it converts, the expected images and their keys, the tolerance
// of a conversion and the comparison of one group of components ("inspector") per plane.
//
// Every case converts between one format of the two tables and the reference format, four floats per
// pixel in the order B, G, R, A. The expected image of a conversion from S into D is keyed
// MakeResultKey(D, S); a source swatch made in S is keyed MakeResultKey(S, S).

#include "checks/harness/CheckImage.h"
#include "checks/harness/ImagesCSV.h"

#include <qelcore/String.h>
#include <qelmediatypes/PixelFormat.h>

#include <functional>
#include <string>

namespace KR::Test {

// kTo converts from the reference format into the record's format, kFrom the other way.
enum eDirection { kTo = 0, kFrom = 1 };

struct FormatParameter {
    qelmediatypes::PixelFormat const* mFormat;
    char const* mName; // the constant's name without namespace, "kPixelFormat_BGRA_4444_8u"
};

// The far side of every conversion: KR::kPixelFormat_GPU_BGRA_4444_32f, code "@CDA".
extern qelmediatypes::PixelFormat const* const kReferenceFormat;

// Converted in both directions.
extern FormatParameter const kRoundTripFormats[41];
// Converted only into the reference format.
extern FormatParameter const kSourceOnlyFormats[47];

// The expected images, filled by the suite's set-up and emptied by its tear-down.
extern ImageMap sExpectedImages;
// The base name of the expected-results file, "TestPixelFormatConvertVectors".
extern qelcore::UTF16String const kResultsBaseName;
// When set (the default), the 4:2:0 sources that the decoders filter differently from the file's
// producer are held to the wider tolerances of their rows.
extern char const* const kRelaxForPassKey;

// The code of inFormat, "-", the code of inSource; each code its characters up to its first zero byte.
std::string MakeResultKey(qelmediatypes::PixelFormat inFormat, qelmediatypes::PixelFormat inSource);

// The largest accepted absolute difference of a float component converted from inSource into inDest.
float GetConversionTolerance(qelmediatypes::PixelFormat inSource, qelmediatypes::PixelFormat inDest);

using Inspector = std::function<bool(PairIterator2D::PairPtr const&)>;

// The comparison of the groups of plane inPlane of inInfo's format: true when the two differ. False, and
// outInspector untouched, when there is none for the format and plane.
bool FindInspector(GroupInfo const& inInfo, int inPlane, float inTolerance, Inspector& outInspector);

// Whether two groups differ: in the first byte, the first two, the first four, four 16-bit words (all
// sixteen bits), or four floats by more than inTolerance (a NaN on either side differs).
bool Pixel1x8Differs(PairIterator2D::PairPtr const& inPair);
bool Pixel2x8Differs(PairIterator2D::PairPtr const& inPair);
bool Pixel4x8Differs(PairIterator2D::PairPtr const& inPair);
bool Pixel4x16Differs(PairIterator2D::PairPtr const& inPair);
bool Pixel4x32fDiffers(PairIterator2D::PairPtr const& inPair, float inTolerance);

// Adds the images of the file to ioImages when the whole file reads and holds at least one image; else
// false with ioImages as it was.
bool ReadExpectedResults(qelcore::UTF16String const& inPath, ImageMap& ioImages);

} // namespace KR::Test
