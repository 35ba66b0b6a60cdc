#pragma once
// The one door from the operations into the Direct3D 12 backend: what a pointer handed to an operation
// is, which the operation frame checks an image against.

#include <Korrin/Device.h>
#include <Korrin/Types.h>

namespace KR {

struct DirectXResource {
    enum Kind {
        kBuffer,  // a live buffer wrapper: mBytes is its size as it was created
        kTexture, // a live texture wrapper
        kOther,   // a live wrapper that another device made: of another adapter, or of a device that a
                  // termination ended, even on the same adapter
        kNone,    // no wrapper: a host address, a freed wrapper, another framework's pointer
    };
    Kind mKind = kNone;
    u64 mBytes = 0;
};

DirectXResource FindDirectXResource(Device const& inDevice, void const* inHandle);

} // namespace KR
