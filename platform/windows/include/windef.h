#pragma once
// The basic types, handles and calling conventions of the Windows interface. Sizes are those of 64-bit
// Windows: LONG and DWORD are 32 bits, the _PTR types are as wide as a pointer. WCHAR is the wchar_t of
// this system.

#include <stdint.h>

// Calling conventions mean nothing on this system; system functions have default visibility.
#define WINAPI
#define CALLBACK
#define APIENTRY
#define WINBASEAPI __attribute__((visibility("default")))
#define WINUSERAPI __attribute__((visibility("default")))
#define WINGDIAPI __attribute__((visibility("default")))
// The functions of the DXGI and Direct3D libraries.
#define DXAPI __attribute__((visibility("default")))

#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef LONG HRESULT;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef void* LPVOID;
typedef char const* LPCSTR;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef WCHAR const* LPCWSTR;

typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;

typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    long long QuadPart;
} LARGE_INTEGER;

// Each kind of handle is a pointer to a type of its own, so that one kind is never passed for another.
typedef void* HANDLE;
#define DECLARE_HANDLE(name)                                                                                           \
    struct name##__ {                                                                                                  \
        int unused;                                                                                                    \
    };                                                                                                                 \
    typedef struct name##__* name
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HGLRC);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBRUSH);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

#ifdef __cplusplus
extern "C" {
#endif
typedef LONG_PTR(WINAPI* FARPROC)(void);
typedef LONG_PTR(WINAPI* PROC)(void);
#ifdef __cplusplus
}
#endif
