#include <qelcore/Config.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qelcore::config {
namespace {

struct Record {
    std::string mName;
    std::uint32_t mContextFlags = 0;
    InitializerRegistrar::Function mInitialize;
    InitializerRegistrar::Function mSecond;
    InitializerRegistrar::Function mThird;
    std::vector<std::string> mDependencies;
    bool mStarted = false;
    bool mRan = false;
};

// A deque keeps the records in place while an initializer registers more.
struct Registry {
    std::mutex mMutex; // guards mRecords and their flags; never held while an initializer runs
    std::deque<Record> mRecords;
};

Registry& GetRegistry()
{
    static Registry* const sRegistry = new Registry;
    return *sRegistry;
}

bool HasRunLocked(Registry const& inRegistry, std::string const& inName)
{
    return std::any_of(inRegistry.mRecords.begin(), inRegistry.mRecords.end(),
                       [&](Record const& inRecord) { return inRecord.mRan && inRecord.mName == inName; });
}

bool IsReady(Registry const& inRegistry, Record const& inRecord, std::uint32_t inContextFlags)
{
    if (inRecord.mStarted || (inRecord.mContextFlags & inContextFlags) == 0)
        return false;
    return std::all_of(inRecord.mDependencies.begin(), inRecord.mDependencies.end(),
                       [&](std::string const& inName) { return HasRunLocked(inRegistry, inName); });
}

// The first record, in registration order, that may run now; marked as started.
Record* TakeNextReady(std::uint32_t inContextFlags)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mMutex);
    for (Record& record : registry.mRecords) {
        if (IsReady(registry, record, inContextFlags)) {
            record.mStarted = true;
            return &record;
        }
    }
    return nullptr;
}

} // namespace

InitializerRegistrar::InitializerRegistrar(char const* inName, std::uint32_t inContextFlags, Function inInitialize,
                                           Function inSecond, Function inThird, Dependencies const& inDependencies)
{
    Record record{inName ? inName : "", inContextFlags, std::move(inInitialize), std::move(inSecond),
                  std::move(inThird)};
    for (char const* dependency : inDependencies) {
        if (dependency && *dependency)
            record.mDependencies.emplace_back(dependency);
    }
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mMutex);
    registry.mRecords.push_back(std::move(record));
}

bool RunInitializers(std::uint32_t inContextFlags)
{
    bool succeeded = true;
    while (Record* record = TakeNextReady(inContextFlags)) {
        bool const result = !record->mInitialize || record->mInitialize();
        std::lock_guard lock(GetRegistry().mMutex);
        record->mRan = true;
        succeeded = succeeded && result;
    }
    return succeeded;
}

bool HasRun(char const* inName)
{
    if (!inName)
        return false;
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mMutex);
    return HasRunLocked(registry, inName);
}

} // namespace qelcore::config
