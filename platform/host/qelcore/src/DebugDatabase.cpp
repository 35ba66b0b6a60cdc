/*
 * A process-wide store of text settings by key. The entries sit in a separate state behind one
 * mutex, which each read and write takes, so callers on different threads need no lock of their
 * own. A read followed by a write is two steps, though, and another thread may change the entry
 * between them.
 */
#include <qelcore/Debug.h>

#include <map>
#include <mutex>

namespace qelcore::debug {
namespace {

struct Entries {
    std::mutex mMutex; // guards mValues
    std::map<UTF8String, UTF8String> mValues;
};

// Lives until the process ends, so that threads still running at exit may read it.
Entries& GetEntries()
{
    static Entries* const sEntries = new Entries;
    return *sEntries;
}

} // namespace

DebugDatabase& DebugDatabase::Instance()
{
    static DebugDatabase* const sInstance = new DebugDatabase;
    return *sInstance;
}

UTF8String DebugDatabase::GetEntry(UTF8String const& inKey, UTF8String const& inDefault)
{
    Entries& entries = GetEntries();
    std::lock_guard lock(entries.mMutex);
    auto const found = entries.mValues.find(inKey);
    // Returned by value, so the text stays valid after the lock is gone. A key stored with an
    // empty value yields that empty value, not the default.
    return found == entries.mValues.end() ? inDefault : found->second;
}

// Here a missing key and an empty value look the same to the caller.
UTF8String DebugDatabase::GetEntry(UTF8String const& inKey) { return GetEntry(inKey, UTF8String()); }

void DebugDatabase::SetEntry(UTF8String const& inKey, UTF8String const& inValue)
{
    Entries& entries = GetEntries();
    std::lock_guard lock(entries.mMutex);
    entries.mValues[inKey] = inValue;
}

void DebugDatabase::RemoveEntry(UTF8String const& inKey)
{
    Entries& entries = GetEntries();
    std::lock_guard lock(entries.mMutex);
    entries.mValues.erase(inKey);
}

void DebugDatabase::Clear()
{
    Entries& entries = GetEntries();
    std::lock_guard lock(entries.mMutex);
    entries.mValues.clear();
}

} // namespace qelcore::debug
