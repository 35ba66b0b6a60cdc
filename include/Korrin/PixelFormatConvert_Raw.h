#pragma once
// Camera RAW decoding state.

#include <Korrin/Device.h>
#include <Korrin/Export.h>

namespace KR {

// Releases the RED decoder state of every device slot.
KR_EXPORT void TerminatePixelFormatConvert_Red();
// Whether the device can run the RED GPU debayer; outDecodeOnGPU tells whether the decoder may also
// decode the frame on the device. The decoder's check runs once per device slot for the process.
KR_EXPORT bool RedCapable(DevicePtr inDevice, bool& outDecodeOnGPU);
// Terminates and releases every ProRes RAW decoder.
void TerminatePixelFormatConvert_ProResRaw();
// Whether the device's ProRes RAW decoder is, or can be, set up for frames of inWidth x inHeight; it stays
// set up when it can.
KR_EXPORT bool ProResRawDebayerTest(int inWidth, int inHeight, DevicePtr const& inDevice);

} // namespace KR
