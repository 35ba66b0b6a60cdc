#pragma once
// The OpenGL calls the library makes. No rendering happens; a call checks that a context is current
// on the calling thread, and otherwise reports the misuse and sets ERROR_INVALID_OPERATION.

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

WINGDIAPI void APIENTRY glFlush(void);

#ifdef __cplusplus
}
#endif
