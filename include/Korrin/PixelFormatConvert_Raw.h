#pragma once
// Camera RAW decoding state.

#include <Korrin/Export.h>

namespace KR {

// Releases the RED decoder state of every device slot.
KR_EXPORT void TerminatePixelFormatConvert_Red();
// Terminates and releases every ProRes RAW decoder.
void TerminatePixelFormatConvert_ProResRaw();

} // namespace KR
