#include <qelcrashreporter/CrashReporter.h>

#include <algorithm>
#include <mutex>

namespace qelcrashreporter {
namespace {

struct Entries {
    std::mutex mMutex; // guards mValues
    std::vector<std::pair<std::string, std::string>> mValues;
};

Entries& EntryTable()
{
    static Entries* const sEntries = new Entries;
    return *sEntries;
}

} // namespace

CrashReporter* CrashReporter::GetInstance()
{
    static CrashReporter* const sInstance = new CrashReporter;
    return sInstance;
}

void CrashReporter::AddEntry(std::string const& inName, std::string const& inValue)
{
    Entries& entries = EntryTable();
    std::lock_guard lock(entries.mMutex);
    auto const found = std::find_if(entries.mValues.begin(), entries.mValues.end(),
                                    [&](auto const& inEntry) { return inEntry.first == inName; });
    if (found != entries.mValues.end())
        found->second = inValue;
    else
        entries.mValues.emplace_back(inName, inValue);
}

std::vector<std::pair<std::string, std::string>> CrashReporter::GetEntries() const
{
    Entries& entries = EntryTable();
    std::lock_guard lock(entries.mMutex);
    return entries.mValues;
}

void CrashReporter::Clear()
{
    Entries& entries = EntryTable();
    std::lock_guard lock(entries.mMutex);
    entries.mValues.clear();
}

} // namespace qelcrashreporter
