#include "core/formats/CustomPixelFormats.h"

namespace KR {

void RegisterCustomPixelFormats()
{
    for (qelmediatypes::PixelFormat const format : kCustomPixelFormats) {
        qelmediatypes::RegisterCustomPixelFormatProperties(format.mCode, format.mProperties);
    }
}

} // namespace KR
