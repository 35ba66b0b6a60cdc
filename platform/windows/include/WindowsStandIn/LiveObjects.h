#pragma once
// For the tests of this system's stand-in only: the window-system, OpenGL and COM objects alive now. The
// library never includes this header (its code compiles against the real Windows headers too).

#include <cstddef>

namespace WindowsStandIn {

struct LiveObjects {
    std::size_t mWindows = 0;
    std::size_t mDeviceContexts = 0;
    std::size_t mGLContexts = 0;
    std::size_t mDXGIFactories = 0;
    std::size_t mDXGIAdapters = 0;
    std::size_t mD3D11Devices = 0;
    std::size_t mD3D11DeviceContexts = 0;
    std::size_t mD3D11Textures = 0;

    bool operator==(LiveObjects const&) const = default;
};

__attribute__((visibility("default"))) LiveObjects GetLiveObjects();

} // namespace WindowsStandIn
