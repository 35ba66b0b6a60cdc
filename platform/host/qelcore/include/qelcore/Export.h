/*
 * Gives the attribute that marks a declaration as imported on Windows and as visible outside its
 * library elsewhere.
 */
#pragma once

#if defined(_WIN32)
#define QEL_EXPORT __declspec(dllimport)
#else
#define QEL_EXPORT __attribute__((visibility("default")))
#endif
