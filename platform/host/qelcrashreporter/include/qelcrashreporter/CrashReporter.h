#pragma once
// The host's crash reporter: named text entries that go with a crash report. This build keeps them in
// memory for the host to read.

#include <qelcore/Export.h>

#include <string>
#include <utility>
#include <vector>

namespace qelcrashreporter {

class QEL_EXPORT CrashReporter {
public:
    static CrashReporter* GetInstance();

    // A later entry of the same name replaces the earlier one.
    void AddEntry(std::string const& inName, std::string const& inValue);
    std::vector<std::pair<std::string, std::string>> GetEntries() const;
    void Clear();

private:
    CrashReporter() = default;
};

} // namespace qelcrashreporter
