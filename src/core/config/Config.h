#pragma once
// Named flags of the host's debug database, read where they are used with the default written there.

#include <qelcore/Debug.h>
#include <qelcore/String.h>

#include <climits>
#include <optional>

namespace KR {

// True only when the entry's text is exactly "true".
bool ReadConfigBool(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, bool const& inDefault);
// The entry's whole text as a base-10 int: an optional sign and digits, nothing else. A text that is not
// one, or whose value lies outside the int range or below inLowest (0 for a size, a share or an index), is
// refused with a trace naming the flag, and the default stays.
int ReadConfigInt(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, int const& inDefault,
                  int inLowest = INT_MIN);

// The parse of ReadConfigInt, for a flag that has no default text; nothing for a refused text, traced.
std::optional<int> ParseConfigInt(qelcore::UTF8String const& inKey, qelcore::UTF8String const& inText,
                                  int inLowest = INT_MIN);

inline bool ReadConfigBool(qelcore::UTF8String const& inKey, bool inDefault)
{
    return ReadConfigBool(qelcore::debug::DebugDatabase::Instance(), inKey, inDefault);
}

inline int ReadConfigInt(qelcore::UTF8String const& inKey, int inDefault, int inLowest = INT_MIN)
{
    return ReadConfigInt(qelcore::debug::DebugDatabase::Instance(), inKey, inDefault, inLowest);
}

} // namespace KR
