#pragma once
// Errors, libraries loaded by name, the performance counter, drives and threads.

#include <windef.h>

#define ERROR_SUCCESS 0
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_INVALID_HANDLE 6
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_BUSY 170
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_CANNOT_FIND_WND_CLASS 1407
#define ERROR_CLASS_ALREADY_EXISTS 1410
#define ERROR_CLASS_DOES_NOT_EXIST 1411
#define ERROR_CLASS_HAS_WINDOWS 1412
#define ERROR_DC_NOT_FOUND 1425
#define ERROR_INVALID_PIXEL_FORMAT 2000
#define ERROR_INVALID_OPERATION 4317

#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4

#ifdef __cplusplus
extern "C" {
#endif

// The calling thread's last error; a call that fails sets it, a call that succeeds leaves it as it was.
WINBASEAPI DWORD WINAPI GetLastError(void);
WINBASEAPI void WINAPI SetLastError(DWORD dwErrCode);

// Libraries: a Windows name ("OpenCL.dll", "nvcuda.dll", "name.dll") is loaded as this system names the
// library; a name with a folder, or of another kind, is loaded as it is. A null module is the program.
WINBASEAPI HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
WINBASEAPI HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
WINBASEAPI BOOL WINAPI FreeLibrary(HMODULE hLibModule);
WINBASEAPI FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
WINBASEAPI HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// The module named lpModuleName, or with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the module that holds the
// address lpModuleName, without taking a load: the flags must hold
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, and others are refused with ERROR_INVALID_PARAMETER.
WINBASEAPI BOOL WINAPI GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
// A library named without a folder is then looked for in lpPathName first; a null or empty path sets
// no folder. A path that is not a folder is refused with ERROR_PATH_NOT_FOUND.
WINBASEAPI BOOL WINAPI SetDllDirectoryW(LPCWSTR lpPathName);
// The path of the module's file; when nSize is too small: the path cut to nSize - 1 characters,
// ERROR_INSUFFICIENT_BUFFER and nSize returned.
WINBASEAPI DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// The counter runs at 10,000,000 counts a second and never goes back.
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// The drive roots ("C:\"), each ended by a null, and a null after the last. Returns the characters
// written without the last null, or, when nBufferLength is too small, the length the buffer needs.
WINBASEAPI DWORD WINAPI GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer);

WINBASEAPI DWORD WINAPI GetCurrentThreadId(void);
WINBASEAPI void WINAPI Sleep(DWORD dwMilliseconds);

#ifdef __cplusplus
}
#endif
