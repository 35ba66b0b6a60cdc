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
        kNone,    // no wrapper of the device: a host address, a freed wrapper, another framework's pointer,
                  // a wrapper of another device or of a terminated one
    };
    Kind mKind = kNone;
    u64 mBytes = 0;
};

DirectXResource FindDirectXResource(Device const& inDevice, void const* inHandle);

} // namespace KR
