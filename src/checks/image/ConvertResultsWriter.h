#pragma once
// Writing a new expected-results file for the pixel-format conversion check: every conversion of the
// check run once on a device and its result stored. The caller holds the device's exclusive access.
//
// After the banner the file holds the reference swatch (@CDA-@CDA); for every two-way format F the image
// converted into F and, directly after it, the one converted back; for every source-only format S that
// has a source swatch, the swatch and its conversion into the reference format.

#include "checks/harness/ConvertCheckResults.h"

#include <Korrin/Device.h>

#include <qelcore/String.h>

#include <boost/shared_ptr.hpp>

#include <ostream>

namespace KR::Test {

void CreateExpectedResultsFile(DevicePtr inDevice, qelcore::UTF16String const& inPath);

// Converts inWidth x inHeight pixels of inSource into a new device buffer (left in outDest for the caller)
// and writes the result as the image keyed MakeResultKey(inDestFormat, inSourceFormat). 0, the
// conversion's result, kResult_OutOfMemory without a buffer, or kResult_Failure when the write fails.
int ConvertAndWriteResult(std::ostream& ioStream, DevicePtr const& inDevice, boost::shared_ptr<void> inSource,
                          qelmediatypes::PixelFormat inSourceFormat, boost::shared_ptr<void>& outDest,
                          qelmediatypes::PixelFormat inDestFormat, u32 inWidth, u32 inHeight);

struct ResultsWriter {
    std::ostream* mStream;
    DevicePtr mDevice;
};

// The source swatch of a source-only format and its conversion into the reference format; nothing for a
// format without a swatch.
void WriteSourceFormatResults(ResultsWriter const& inWriter, FormatParameter const& inFormat);

// 6 x 6 pixels of the reference format from six base colours: as they are, halved, greys from -0.2 to
// 1.2, scaled to video range, and moved up and down by 0.5 (alpha with them).
Image MakeReferenceSwatch();

} // namespace KR::Test
