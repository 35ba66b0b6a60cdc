#pragma once
// Closing the handles of kernel objects (here: events).

#include <windef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A handle closed once is stale: closing it again, or any use of it, fails with ERROR_INVALID_HANDLE.
// A thread that waits on the event when it is closed goes on waiting for it.
WINBASEAPI BOOL WINAPI CloseHandle(HANDLE hObject);

#ifdef __cplusplus
}
#endif
