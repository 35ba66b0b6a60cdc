#pragma once
// The steps of memory loading, shared by its exported functions.

#include <Korrin/AssetCache.h>
#include <Korrin/CommandQueue.h>
#include <Korrin/MemoryLoading.h>

namespace KR {

// A block of the device's host pool whose deleter releases it with the event last set on it.
boost::shared_ptr<void> AllocateEventingHostMemory(DevicePtr const& inDevice, unsigned long long inSize);
// The cached buffer of inGuid when it has inSize bytes, else a new one from inAllocator (outAllocated).
boost::shared_ptr<void> FindOrAllocateCachedMemory(DevicePtr const& inDevice, AssetCache& ioCache,
                                                   MemoryAllocator const& inAllocator, unsigned long long inSize,
                                                   bool& outAllocated, qelcore::utility::Guid const& inGuid);
// Sets the event with which a buffer of AllocateEventingHostMemory will be released; others are left alone.
void SetMemoryReleaseEvent(boost::shared_ptr<void> const& inBuffer, EventPtr const& inEvent);

} // namespace KR
