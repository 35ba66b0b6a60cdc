/*
 * Turns text entries of the debug database into bools and ints. The default is handed to the
 * database as text, so it takes the same path through the parser as a stored entry.
 */
#include "core/config/Config.h"

#include "core/config/Trace.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <system_error>

namespace KR {

std::optional<int> ParseConfigInt(qelcore::UTF8String const& inKey, qelcore::UTF8String const& inText, int inLowest)
{
    char const* const begin = inText.c_str();
    char const* const end = begin + inText.size();
    // from_chars takes a minus sign but not a plus sign.
    bool const plus = inText.size() > 1 && begin[0] == '+' && begin[1] >= '0' && begin[1] <= '9';
    // The digit test keeps "+-5" whole, so it is refused rather than read as -5.
    char const* const digits = plus ? begin + 1 : begin;
    int value = 0;
    auto const [stop, error] = std::from_chars(digits, end, value, 10);
    // For "12px" from_chars succeeds with 12 but stops at the p, so the end must be compared too.
    if (error == std::errc{} && stop == end && value >= inLowest)
        return value;
    KR_TRACE("Korrin", 0,
             inKey << ": refused \"" << inText << "\", which is no whole number from " << inLowest << " to " << INT_MAX
                   << TraceEndl);
    return std::nullopt;
}

bool ReadConfigBool(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, bool const& inDefault)
{
    return inDatabase.GetEntry(inKey, inDefault ? "true" : "false") == "true";
}

int ReadConfigInt(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, int const& inDefault,
                  int inLowest)
{
    // The longest int text, "-2147483648", needs 12 bytes with its terminator.
    char defaultText[16];
    std::snprintf(defaultText, sizeof defaultText, "%i", inDefault);
    return ParseConfigInt(inKey, inDatabase.GetEntry(inKey, defaultText), inLowest).value_or(inDefault);
}

} // namespace KR
