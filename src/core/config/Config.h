#pragma once
// Named flags of the host's debug database, read where they are used with the default written there.

#include <qelcore/Debug.h>
#include <qelcore/String.h>

#include <optional>

namespace KR {

// True only when the entry's text is exactly "true".
bool ReadConfigBool(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, bool const& inDefault);
// The entry's whole text as a base-10 int: an optional sign and digits, nothing else. A text that is not
// one, or that lies outside the int range, is refused with a trace naming the flag, and the default stays.
int ReadConfigInt(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, int const& inDefault);

// The parse of ReadConfigInt, for a flag that has no default text; nothing for a refused text, traced.
std::optional<int> ParseConfigInt(qelcore::UTF8String const& inKey, qelcore::UTF8String const& inText);

inline bool ReadConfigBool(qelcore::UTF8String const& inKey, bool inDefault)
{
    return ReadConfigBool(qelcore::debug::DebugDatabase::Instance(), inKey, inDefault);
}

inline int ReadConfigInt(qelcore::UTF8String const& inKey, int inDefault)
{
    return ReadConfigInt(qelcore::debug::DebugDatabase::Instance(), inKey, inDefault);
}

} // namespace KR
