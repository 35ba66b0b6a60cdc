#pragma once
// Flags of the host's debug database set for a scope.

#include <map>
#include <optional>
#include <string>

namespace KR::Testing {

using FlagMap = std::map<std::string, std::string>;

// Sets the flags while it lives, then restores what they were (removing those that were not set).
class ScopedFlags {
public:
    explicit ScopedFlags(FlagMap const& inFlags);
    ~ScopedFlags();
    ScopedFlags(ScopedFlags const&) = delete;
    ScopedFlags& operator=(ScopedFlags const&) = delete;

private:
    std::map<std::string, std::optional<std::string>> mPrevious;
};

} // namespace KR::Testing
