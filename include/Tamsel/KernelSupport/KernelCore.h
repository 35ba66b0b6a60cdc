#pragma once
// The kernel dialect: one kernel source, read as OpenCL C, CUDA C++ or HLSL. The build names the language
// by defining one of
//   KR_DIALECT_OPENCL    OpenCL C text carried in the library
//   KR_DIALECT_CUDA      CUDA C++ for nvcc; KR_DIALECT_CUDA_CPU as well for the CPU build of a module
//   KR_DIALECT_HLSL      HLSL compute shaders, one per kernel
// and the header of that language gives the words below their meaning. Kernel code uses only these words
// and what the three languages share:
//   KR_FUNC              a helper function (static inline)
//   KR_CONSTANT          file-scope constant data
//   make_float2/4, make_int2/4, make_uint2/4
//   AsFloat, AsUInt, AsInt, Mul24, saturate
//   KernelX, KernelY, KernelXYUnsigned, ThreadIDUnsigned, BlockIDUnsigned, BlockSizeUnsigned
//   SyncThreads          the work-group barrier: every work item of the group must reach it
// Kernel code has no pointers apart from buffer parameters, takes no address, and reads a buffer only
// through the helpers of KernelMemory.h; kernels themselves are declared with KR_KERNEL (KernelWrapper.h).
// The value a buffer read returns is held in a variable before it is passed to another call: glslang's
// HLSL front end crashes on a call that takes a buffer and more, nested as the argument of another.

#if defined(KR_DIALECT_OPENCL)
#include <Tamsel/KernelSupport/Dialect_OpenCL.h>
#elif defined(KR_DIALECT_CUDA)
#include <Tamsel/KernelSupport/Dialect_CUDA.h>
#elif defined(KR_DIALECT_HLSL)
#include <Tamsel/KernelSupport/Dialect_HLSL.h>
#else
#error "a kernel is built with KR_DIALECT_OPENCL, KR_DIALECT_CUDA or KR_DIALECT_HLSL"
#endif

KR_FUNC int KernelX() { return (int)KernelXYUnsigned().x; }

KR_FUNC int KernelY() { return (int)KernelXYUnsigned().y; }
