#pragma once
// The one door from the operations into the Direct3D 12 backend: what a pointer handed to an operation
// is, which the operation frame checks an image against.

#include <Korrin/Types.h>

namespace KR {

struct DirectXResource {
    enum Kind {
        kBuffer,  // a live buffer wrapper: mBytes is its size as it was created
        kTexture, // a live texture wrapper
        kNone,    // no wrapper of the backend: a host address, a freed wrapper, another framework's pointer
    };
    Kind mKind = kNone;
    u64 mBytes = 0;
    void const* mDevice = nullptr; // the ID3D12Device that made a wrapper's resource
};

DirectXResource FindDirectXResource(void const* inHandle);

} // namespace KR
