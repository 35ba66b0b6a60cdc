#pragma once
// The process-wide device vector: a device's position is its global index. Only Initialize and
// Terminate change it, holding DeviceRegistryMutex; the getters read it without a lock.

#include <Korrin/Device.h>

#include <qelcore/Threads.h>

#include <vector>

namespace KR {

std::vector<DevicePtr>& DeviceVector();

// Recursive. Initialize and Terminate hold it for their whole work, so a holder sees the vector, and
// the initialisation and shutdown of its devices, unchanged. Made on first use, never destroyed. A task
// that runs beside the lifecycle (on a worker thread) reads the vector under it, but never waits for a
// device's exclusive access while it holds it: a host thread that holds the access may call Initialize
// or Terminate.
qelcore::threads::RecursiveMutex& DeviceRegistryMutex();

} // namespace KR
