#pragma once
// The OpenGL calls the library makes. No rendering happens; a call checks that a context is current
// on the calling thread, and otherwise reports the misuse and sets ERROR_INVALID_OPERATION.

#include <windows.h>

typedef unsigned int GLenum;
typedef unsigned char GLubyte;

#define GL_VENDOR 0x1F00
#define GL_RENDERER 0x1F01
#define GL_VERSION 0x1F02

#ifdef __cplusplus
extern "C" {
#endif

WINGDIAPI void APIENTRY glFlush(void);
WINGDIAPI void APIENTRY glFinish(void);
// The implementation's texts; null when no context is current or the name is not one of the above.
WINGDIAPI GLubyte const* APIENTRY glGetString(GLenum name);

#ifdef __cplusplus
}
#endif
