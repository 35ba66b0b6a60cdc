#pragma once
// For the tests of this system's stand-in only: the window-system and OpenGL objects alive now. The
// library never includes this header (its code compiles against the real Windows headers too).

#include <cstddef>

namespace WindowsStandIn {

struct LiveObjects {
    std::size_t mWindows = 0;
    std::size_t mDeviceContexts = 0;
    std::size_t mGLContexts = 0;

    bool operator==(LiveObjects const&) const = default;
};

__attribute__((visibility("default"))) LiveObjects GetLiveObjects();

} // namespace WindowsStandIn
