#pragma once
// The OpenCL tests that run through the vendor layer: this program loads the layer in place of the
// runtime (as Windows would load an "OpenCL.dll" found in the folder given to SetDllDirectoryW) before
// anything binds the OpenCL entry points, so that every test of it sees the layer's platforms.

// First, so that the OpenCL headers are read with the library's settings.
#include "opencl/OpenCLApi.h"

#include <KorrinOpenCLLayer.h>

#include <string>

namespace KR::Testing {

// Configures the layer for its lifetime (see KorrinOpenCLLayerConfigure), then lets the environment
// configure it again.
class ScopedLayer {
public:
    explicit ScopedLayer(char const* inVendors, char const* inFail = nullptr, bool inSSG = false);
    ~ScopedLayer();
    ScopedLayer(ScopedLayer const&) = delete;
    ScopedLayer& operator=(ScopedLayer const&) = delete;
};

} // namespace KR::Testing
