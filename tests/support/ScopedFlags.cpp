/*
 * The constructor stores each flag's previous value before overwriting it, and the destructor puts
 * those values back.
 */
#include "support/ScopedFlags.h"

#include <qelcore/Debug.h>

namespace KR::Testing {

ScopedFlags::ScopedFlags(FlagMap const& inFlags)
{
    auto& database = qelcore::debug::DebugDatabase::Instance();
    // Serves as GetEntry's fallback: getting it back means the key had no entry, kept as nullopt
    // so that the destructor removes it.
    std::string const unset = "\x01unset";
    for (auto const& [key, value] : inFlags) {
        std::string const previous = database.GetEntry(key, unset);
        mPrevious[key] = previous == unset ? std::nullopt : std::optional<std::string>(previous);
        database.SetEntry(key, value);
    }
}

ScopedFlags::~ScopedFlags()
{
    auto& database = qelcore::debug::DebugDatabase::Instance();
    for (auto const& [key, previous] : mPrevious) {
        if (previous)
            database.SetEntry(key, *previous);
        else
            database.RemoveEntry(key);
    }
}

} // namespace KR::Testing
