#pragma once
// The storage of a four-channel float pixel buffer, passed to every read and write of a kernel.

#include <Korrin/KernelSupport/KernelCore.h>

#if defined(KR_DIALECT_HLSL)
typedef int DevicePixelFormat;
static const int kDevicePixelFormat_BGRA_4444_16f = 0;
static const int kDevicePixelFormat_BGRA_4444_32f = 1;
#else
typedef enum {
    kDevicePixelFormat_BGRA_4444_16f = 0, // four half floats, 8 bytes a pixel
    kDevicePixelFormat_BGRA_4444_32f = 1  // four floats, 16 bytes a pixel
} DevicePixelFormat;
#endif

KR_FUNC bool Is16BitFormat(DevicePixelFormat inFormat) { return inFormat == kDevicePixelFormat_BGRA_4444_16f; }
