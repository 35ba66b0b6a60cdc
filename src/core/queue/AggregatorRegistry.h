#pragma once
// The performance aggregators registered with one command queue, copy on write: a launch takes a snapshot
// that later registrations and removals leave unchanged, so a timing report made after the launch completes
// reaches exactly the aggregators that were registered when it was enqueued, and keeps them alive until it
// has run. Neither the queue nor a removed aggregator needs to outlive the report.
//
// Lock: mMutex guards the mList pointer only; a list once handed out as a snapshot is never written again.

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace KR {

class PerformanceAggregator;

// The name a timing entry points at: a copy kept for the life of the process. A batch holds the pointer
// until its aggregator delivers it, and a timing callback runs on the framework's thread, while the
// kernel object whose name it is may be freed with its module at any time after the launch.
std::string const* TimedKernelName(std::string const& inName);

class AggregatorRegistry {
public:
    using List = std::vector<boost::shared_ptr<PerformanceAggregator>>;

    AggregatorRegistry();

    boost::shared_ptr<List const> Snapshot() const;
    void Add(boost::shared_ptr<PerformanceAggregator> const& inAggregator);
    // Removes the first registration of inAggregator; one that is not registered is ignored.
    void Remove(boost::shared_ptr<PerformanceAggregator> const& inAggregator);

private:
    // Replaces a list that snapshots share by a private copy; the caller holds mMutex.
    List& Writable();

    mutable std::mutex mMutex;
    boost::shared_ptr<List> mList;
};

} // namespace KR
