#pragma once
// Sized integer and floating types of the Windows interface, beside the basic ones of windef.h.

#include <windef.h>

#include <stddef.h>

typedef int INT;
typedef float FLOAT;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
typedef uint64_t UINT64;
typedef int64_t INT64;
typedef int64_t LONGLONG;
typedef uintptr_t ULONG_PTR;
typedef size_t SIZE_T;
typedef void const* LPCVOID;
