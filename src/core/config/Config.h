#pragma once
// Named flags of the host's debug database, read where they are used with the default written there.

#include <qelcore/Debug.h>
#include <qelcore/String.h>

namespace KR {

// True only when the entry's text is exactly "true".
bool ReadConfigBool(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, bool const& inDefault);
// The entry parsed as strtol parses base 10, clamped to 32 bits; no digits give 0.
int ReadConfigInt(qelcore::debug::DebugDatabase& inDatabase, qelcore::UTF8String const& inKey, int const& inDefault);

inline bool ReadConfigBool(qelcore::UTF8String const& inKey, bool inDefault)
{
    return ReadConfigBool(qelcore::debug::DebugDatabase::Instance(), inKey, inDefault);
}

inline int ReadConfigInt(qelcore::UTF8String const& inKey, int inDefault)
{
    return ReadConfigInt(qelcore::debug::DebugDatabase::Instance(), inKey, inDefault);
}

} // namespace KR
