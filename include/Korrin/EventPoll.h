#pragma once
// Callbacks that run once an event has completed.
//
// AddEventPoll may be called from any thread. The callbacks run later on the device's executor thread,
// with the device's exclusive access held, in the order in which they were registered among those whose
// events have completed by a service. A service runs 5 ms after a registration and again while events
// are outstanding.

#include <Korrin/CommandQueue.h>
#include <Korrin/Device.h>
#include <Korrin/Export.h>

#include <boost/function.hpp>

namespace KR {

// Ignores empty arguments; asserts and drops the callback for a terminated device. When the device's
// executor cannot be made the callback waits, polled once a later registration makes it.
KR_EXPORT void AddEventPoll(DevicePtr const& inDevice, EventPtr const& inEvent,
                            boost::function<void()> const& inCallback);
// Calls the callbacks whose events have completed; re-entry from such a callback returns at once.
KR_EXPORT void ServiceEventPoll(DevicePtr const& inDevice);
// Drops every pending callback uncalled and ends polling for the device.
KR_EXPORT void TerminateEventPoll(DevicePtr const& inDevice);

} // namespace KR
