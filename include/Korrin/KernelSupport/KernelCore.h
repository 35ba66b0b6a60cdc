#pragma once
// What every kernel module of the library includes first: the dialect, kernel declarations and records.

#include <Tamsel/KernelSupport/KernelCore.h>
#include <Tamsel/KernelSupport/KernelWrapper.h>

// Records are 16-byte aligned where the language aligns them:
//   typedef struct KR_ALIGN16 Name_ { float a; float b; } Name;
#if defined(KR_DIALECT_OPENCL)
#define KR_ALIGN16 __attribute__((aligned(16)))
#elif defined(KR_DIALECT_CUDA)
#define KR_ALIGN16 __align__(16)
#else
#define KR_ALIGN16
#endif
