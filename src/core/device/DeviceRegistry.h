#pragma once
// The process-wide device vector: a device's position is its global index. Only Initialize and
// Terminate change it, holding DeviceRegistryMutex; the getters read it without a lock.

#include <Korrin/Device.h>

#include <qelcore/Threads.h>

#include <boost/function.hpp>

#include <vector>

namespace KR {

std::vector<DevicePtr>& DeviceVector();

// Recursive. Initialize and Terminate hold it for their whole work, so a holder sees the vector, and
// the initialisation and shutdown of its devices, unchanged. Made on first use, never destroyed.
qelcore::threads::RecursiveMutex& DeviceRegistryMutex();

// Calls inVisit for every initialised device in index order, holding DeviceRegistryMutex: for tasks
// that run beside the lifecycle (on a worker thread) and must not see the vector change under them.
void ForEachInitializedDevice(boost::function<void(DevicePtr const&)> const& inVisit);

} // namespace KR
