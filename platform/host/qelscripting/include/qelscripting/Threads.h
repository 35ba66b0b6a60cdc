#pragma once
// The engine's UI thread: one thread of the scripting library's own that runs the tasks handed to it, in
// the order they came.

#include <qelcore/Export.h>

#include <boost/function.hpp>

namespace qelscripting::threads {

// Queues the task; false when there is no task to queue. An exception of the task is dropped.
QEL_EXPORT bool CallFunctionOnUIThread(boost::function<void()> const& inTask);

// Runs the task on the UI thread and waits for it; on the UI thread itself it runs at once. The timeout,
// in milliseconds (negative: none), bounds the wait for the UI thread to take the task: a task not taken
// by then is withdrawn and never runs, while one already running is waited for to its end. An exception
// of the task leaves this call.
QEL_EXPORT void DirectVoidCallOnUIThread(boost::function0<void> const& inTask, int inTimeout);

} // namespace qelscripting::threads
