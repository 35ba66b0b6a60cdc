#pragma once
// Events: a flag that threads wait on. A manual-reset event stays set until ResetEvent; an
// auto-reset event lets one wait through and is then clear again.

#include <windef.h>

#define INFINITE 0xFFFFFFFF
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

// Only its address is passed: events are made with the default security.
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifdef __cplusplus
extern "C" {
#endif

// Unnamed events of the process only: lpEventAttributes and lpName must be null (ERROR_INVALID_PARAMETER
// otherwise). Close the handle with CloseHandle.
WINBASEAPI HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                                      LPCWSTR lpName);
WINBASEAPI BOOL WINAPI SetEvent(HANDLE hEvent);
WINBASEAPI BOOL WINAPI ResetEvent(HANDLE hEvent);
// WAIT_OBJECT_0 once the event is set, WAIT_TIMEOUT after dwMilliseconds (INFINITE: never), WAIT_FAILED
// with ERROR_INVALID_HANDLE for a handle that is no live event.
WINBASEAPI DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

#ifdef __cplusplus
}
#endif
