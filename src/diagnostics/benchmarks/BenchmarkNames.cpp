/*
 * Turns blur directions and render qualities into short names through constant tables and one
 * shared linear search, which answers "Unknown" for a value without a row.
 */
#include "diagnostics/benchmarks/BenchmarkNames.h"

#include <array>
#include <utility>

namespace KR {
namespace {

template <typename T, std::size_t N>
std::string LookUp(std::array<std::pair<T, char const*>, N> const& inTable, T inValue)
{
    for (auto const& [value, name] : inTable)
        if (value == inValue)
            return name;
    return "Unknown";
}

} // namespace

std::string BlurDirectionName(QV_BlurDirection inDirection)
{
    // The array size has to equal the number of rows: a surplus element would hold a null name,
    // and building a std::string from null is undefined.
    static constexpr std::array<std::pair<QV_BlurDirection, char const*>, 3> kNames{{
        {QV_BlurDirection_Horizontal, "Hori"},
        {QV_BlurDirection_Vertical, "Vert"},
        {QV_BlurDirection_Both, "Both"},
    }};
    return LookUp(kNames, inDirection);
}

namespace bench {

std::string RenderQualityName(qelmediatypes::RenderQuality inQuality)
{
    static constexpr std::array<std::pair<qelmediatypes::RenderQuality, char const*>, 4> kNames{{
        {qelmediatypes::kRenderQuality_Draft, "Draft"},
        {qelmediatypes::kRenderQuality_Medium, "Medium"},
        {qelmediatypes::kRenderQuality_High, "High"},
        {qelmediatypes::kRenderQuality_Max, "Max"},
    }};
    return LookUp(kNames, inQuality);
}

} // namespace bench
} // namespace KR
