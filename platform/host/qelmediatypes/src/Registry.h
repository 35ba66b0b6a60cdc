#pragma once
// The properties registered for custom codes.

#include <qelmediatypes/PixelFormat.h>

#include <optional>

namespace qelmediatypes::detail {

std::optional<PixelFormatProperties> FindCustomProperties(std::uint32_t inCode);

} // namespace qelmediatypes::detail
