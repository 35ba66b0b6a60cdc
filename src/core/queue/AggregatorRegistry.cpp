#include "core/queue/AggregatorRegistry.h"

#include <Korrin/PerformanceAggregator.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <set>

namespace KR {

std::string const* TimedKernelName(std::string const& inName)
{
    // Never destroyed: timings may still be delivered while the process exits.
    static auto* const sNames = new std::set<std::string>;
    static std::mutex sMutex; // guards sNames
    std::lock_guard<std::mutex> const lock(sMutex);
    return &*sNames->insert(inName).first;
}

AggregatorRegistry::AggregatorRegistry() : mList(boost::make_shared<List>()) {}

boost::shared_ptr<AggregatorRegistry::List const> AggregatorRegistry::Snapshot() const
{
    std::lock_guard<std::mutex> const lock(mMutex);
    return mList;
}

void AggregatorRegistry::Add(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    std::lock_guard<std::mutex> const lock(mMutex);
    Writable().push_back(inAggregator);
}

void AggregatorRegistry::Remove(boost::shared_ptr<PerformanceAggregator> const& inAggregator)
{
    std::lock_guard<std::mutex> const lock(mMutex);
    List& list = Writable();
    auto const found = std::find(list.begin(), list.end(), inAggregator);
    if (found != list.end())
        list.erase(found);
}

AggregatorRegistry::List& AggregatorRegistry::Writable()
{
    if (mList.use_count() != 1)
        mList = boost::make_shared<List>(*mList);
    return *mList;
}

} // namespace KR
