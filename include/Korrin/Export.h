/*
 * On Windows, KORRIN_BUILDING switches KR_EXPORT from import to export; elsewhere it sets default
 * visibility.
 */
#pragma once

#if defined(_WIN32)
#if defined(KORRIN_BUILDING)
#define KR_EXPORT __declspec(dllexport)
#else
#define KR_EXPORT __declspec(dllimport)
#endif
#else
#define KR_EXPORT __attribute__((visibility("default")))
#endif
