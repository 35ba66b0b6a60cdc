#pragma once
// Names the checks give pixel formats and offset factors in their case names, and a device report.

#include <Korrin/Device.h>

#include <qelcore/String.h>
#include <qelmediatypes/PixelFormat.h>

#include <string>

namespace KR::Test {

// The name of one of the library's own formats from its property bits, for example
// Custom_aDC@_BGRA_4444_16f (the code is spelled from its last character to its first).
qelcore::UTF16String GetGPUPixelFormatName(qelmediatypes::PixelFormat const& inFormat);

// A name without spaces, parentheses or "@": the property-bit name of the library's own formats when
// inGPUNames is set, otherwise the host's description of the format.
qelcore::UTF16String GetPixelFormatName(qelmediatypes::PixelFormat const& inFormat, bool inGPUNames);

// "zero", "tenth", "quarter", "half", "threeQuarter", or "unknown" for any other factor.
std::string OffsetFactorName(float inFactor);

// The device's properties, one a line, on the standard error stream.
void PrintDeviceInfo(DevicePtr inDevice);

} // namespace KR::Test
