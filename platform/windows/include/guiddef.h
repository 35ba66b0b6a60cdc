/*
 * Defines the 16-byte identifier and its comparison by value, on which both operators rely.
 */
#pragma once
// Identifiers of interfaces and classes.

#include <windef.h>

#include <string.h>

// The members take 4 + 2 + 2 + 8 bytes without padding, so memcmp compares nothing but them.
typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} GUID;

typedef GUID IID;

#ifdef __cplusplus
typedef GUID const& REFGUID;
typedef IID const& REFIID;

inline bool IsEqualGUID(REFGUID inFirst, REFGUID inSecond) { return memcmp(&inFirst, &inSecond, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID inFirst, REFGUID inSecond) { return IsEqualGUID(inFirst, inSecond); }
inline bool operator!=(REFGUID inFirst, REFGUID inSecond) { return !IsEqualGUID(inFirst, inSecond); }
#endif
