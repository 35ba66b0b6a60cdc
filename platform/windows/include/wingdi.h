#pragma once
// Pixel formats and OpenGL rendering contexts (WGL). Nothing is drawn: a context is an object that is
// made current, shared and deleted under the same rules as on Windows, and checked more strictly.

#include <windef.h>

#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;

// One pixel format, number 1: a double-buffered RGBA window format for OpenGL, 24 colour bits, no depth
// or stencil. The descriptor's nSize must be sizeof(PIXELFORMATDESCRIPTOR) and nVersion 1.
WINGDIAPI int WINAPI ChoosePixelFormat(HDC hdc, PIXELFORMATDESCRIPTOR const* ppfd);
// Sets the format of the device context's window, once; setting another one later fails.
WINGDIAPI BOOL WINAPI SetPixelFormat(HDC hdc, int format, PIXELFORMATDESCRIPTOR const* ppfd);

// A context needs the window's pixel format set first. The current context is kept per thread; a
// context is current on one thread at most and cannot be deleted while current on another thread.
WINGDIAPI HGLRC WINAPI wglCreateContext(HDC hdc);
WINGDIAPI BOOL WINAPI wglDeleteContext(HGLRC hglrc);
WINGDIAPI BOOL WINAPI wglMakeCurrent(HDC hdc, HGLRC hglrc);
WINGDIAPI HGLRC WINAPI wglGetCurrentContext(void);
// Needs a current context; knows "wglCreateContextAttribsARB" (versions up to 4.6, core and
// compatibility profiles; each attribute at most once and the list ended by 0).
WINGDIAPI PROC WINAPI wglGetProcAddress(LPCSTR lpszProc);
WINGDIAPI BOOL WINAPI wglShareLists(HGLRC hglrc1, HGLRC hglrc2);

#ifdef __cplusplus
}
#endif
