#include "core/config/Config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace KR {

namespace {

int ParseConfigInt(qelcore::UTF8String const& inText)
{
    long const value = std::strtol(inText.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

bool ReadConfigBool(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, bool const& inDefault)
{
    return inDatabase.GetEntry(inKey, inDefault ? "true" : "false") == "true";
}

int ReadConfigInt(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, int const& inDefault)
{
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%i", inDefault);
    return ParseConfigInt(inDatabase.GetEntry(inKey, defaultText));
}

} // namespace KR
