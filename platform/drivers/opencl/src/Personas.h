#pragma once
// The answers of the vendors' platforms and devices that differ from the runtime's.

#include "Layer.h"

#include <optional>

namespace KorrinOpenCLLayer {

// The answer to a platform or device query where the vendor's differs from the runtime's, else nothing.
std::optional<cl_int> PersonaPlatformInfo(LayerPlatform const& inPlatform, cl_platform_info inName, size_t inSize,
                                          void* outValue, size_t* outSize);
std::optional<cl_int> PersonaDeviceInfo(LayerDevice const& inDevice, cl_device_info inName, size_t inSize,
                                        void* outValue, size_t* outSize);

// Whether the platform's boards are AMD SSG boards.
bool OffersSSG(LayerPlatform const* inPlatform);

} // namespace KorrinOpenCLLayer
