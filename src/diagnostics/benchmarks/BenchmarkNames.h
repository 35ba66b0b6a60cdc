#pragma once
// Names that appear in the names of benchmarks and checks: a blur's direction and a render quality.

#include <qelmediatypes/RenderQuality.h>
#include <Quivrel/BlurDirection.h>

#include <string>

namespace KR {

// "Hori", "Vert" or "Both"; "Unknown" for any other value.
std::string BlurDirectionName(QV_BlurDirection inDirection);

namespace bench {

// "Draft", "Medium", "High" or "Max"; "Unknown" for any other value, Low included.
std::string RenderQualityName(qelmediatypes::RenderQuality inQuality);

} // namespace bench
} // namespace KR
