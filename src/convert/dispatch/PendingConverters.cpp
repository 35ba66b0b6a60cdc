// The converters whose kernels the library does not carry yet: each answers kResult_NotImplemented until
// its own source replaces its definition here.

#include "dispatch/Converters.h"

namespace KR {

#define KR_PENDING_CONVERTER(Name)                                                                                     \
    int Name(DevicePtr const&, void const*, int, qelmediatypes::PixelFormat, void*, int, qelmediatypes::PixelFormat,   \
             int, int, ColorParamsPtr, qelcore::utility::Guid const&)                                                  \
    {                                                                                                                  \
        return kResult_NotImplemented;                                                                                 \
    }

} // namespace KR
