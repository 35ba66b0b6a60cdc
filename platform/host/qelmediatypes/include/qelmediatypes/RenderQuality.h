#pragma once
// How much effort a render may spend on quality; compared as an integer, higher is better.

#include <cstdint>

namespace qelmediatypes {

enum RenderQuality : std::int32_t {
    kRenderQuality_Draft = 1,
    kRenderQuality_Low = 2,
    kRenderQuality_Medium = 3,
    kRenderQuality_High = 4,
    kRenderQuality_Max = 5,
    kRenderQuality_Invalid = 6,
};

} // namespace qelmediatypes
