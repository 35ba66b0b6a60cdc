#pragma once
// Window classes and windows. A window is a handle and its state: messages are not sent, and nothing
// is shown.

#include <windef.h>

#define WS_DISABLED 0x08000000
#define WS_CLIPSIBLINGS 0x04000000
#define WS_CLIPCHILDREN 0x02000000

// The parent that makes a message-only window.
#define HWND_MESSAGE ((HWND)(LONG_PTR)-3)
// A class named by its atom.
#define MAKEINTATOM(i) ((LPWSTR)((UINT_PTR)((WORD)(i))))

#ifdef __cplusplus
extern "C" {
#endif

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW;

// Class names compare without regard to case. A class with windows cannot be unregistered.
WINUSERAPI ATOM WINAPI RegisterClassW(WNDCLASSW const* lpWndClass);
WINUSERAPI BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
// The parent is null, HWND_MESSAGE or a window.
WINUSERAPI HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                       int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                       HINSTANCE hInstance, LPVOID lpParam);
// Device contexts still held for the window are reported and end with it.
WINUSERAPI BOOL WINAPI DestroyWindow(HWND hWnd);
WINUSERAPI LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// A device context of the window; each one is given back with ReleaseDC against the same window.
// The screen has none on this system: GetDC(NULL) fails.
WINUSERAPI HDC WINAPI GetDC(HWND hWnd);
WINUSERAPI int WINAPI ReleaseDC(HWND hWnd, HDC hDC);

#ifdef __cplusplus
}
#endif
