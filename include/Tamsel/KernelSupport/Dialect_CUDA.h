#pragma once
// The dialect in CUDA C++. nvcc compiles a module to PTX; KR_DIALECT_CUDA_CPU compiles the same text for
// the processor, for a driver that runs CUDA modules there, and that build brings its own definitions of
// the CUDA built-ins (the vector types, threadIdx and the others, __syncthreads, texture fetches).

#ifndef KR_DIALECT_CUDA_CPU
#include <cuda_runtime.h>
#endif

#define KR_FUNC static __device__ __forceinline__
#define KR_CONSTANT static __device__ const
#define KR_GLOBAL_PTR(T) T*
#define KR_LOCAL_PTR(T) T*

typedef unsigned int uint;

#define AsFloat(v) __uint_as_float(v)
#define AsUInt(v) __float_as_uint(v)
#define AsInt(v) __float_as_int(v)
#define Mul24(a, b) __mul24((a), (b))

KR_FUNC float saturate(float inValue) { return fminf(fmaxf(inValue, 0.0f), 1.0f); }

KR_FUNC float clamp(float inValue, float inLow, float inHigh) { return fminf(fmaxf(inValue, inLow), inHigh); }

KR_FUNC int clamp(int inValue, int inLow, int inHigh) { return min(max(inValue, inLow), inHigh); }

KR_FUNC uint2 KernelXYUnsigned()
{
    return make_uint2(blockIdx.x * blockDim.x + threadIdx.x, blockIdx.y * blockDim.y + threadIdx.y);
}

KR_FUNC uint2 ThreadIDUnsigned() { return make_uint2(threadIdx.x, threadIdx.y); }

KR_FUNC uint2 BlockIDUnsigned() { return make_uint2(blockIdx.x, blockIdx.y); }

KR_FUNC uint2 BlockSizeUnsigned() { return make_uint2(blockDim.x, blockDim.y); }

KR_FUNC void SyncThreads() { __syncthreads(); }

// OpenCL C's vector arithmetic, component by component.
#define KR_VECTOR_OPERATORS(V, S, OP)                                                                                  \
    KR_FUNC V operator OP(V a, V b) { return make_##V(a.x OP b.x, a.y OP b.y, a.z OP b.z, a.w OP b.w); }               \
    KR_FUNC V operator OP(V a, S b) { return make_##V(a.x OP b, a.y OP b, a.z OP b, a.w OP b); }                       \
    KR_FUNC V operator OP(S a, V b) { return make_##V(a OP b.x, a OP b.y, a OP b.z, a OP b.w); }
#define KR_VECTOR2_OPERATORS(V, S, OP)                                                                                 \
    KR_FUNC V operator OP(V a, V b) { return make_##V(a.x OP b.x, a.y OP b.y); }                                       \
    KR_FUNC V operator OP(V a, S b) { return make_##V(a.x OP b, a.y OP b); }                                           \
    KR_FUNC V operator OP(S a, V b) { return make_##V(a OP b.x, a OP b.y); }

KR_VECTOR_OPERATORS(float4, float, +)
KR_VECTOR_OPERATORS(float4, float, -)
KR_VECTOR_OPERATORS(float4, float, *)
KR_VECTOR_OPERATORS(float4, float, /)
KR_VECTOR2_OPERATORS(float2, float, +)
KR_VECTOR2_OPERATORS(float2, float, -)
KR_VECTOR2_OPERATORS(float2, float, *)
KR_VECTOR2_OPERATORS(float2, float, /)
KR_VECTOR_OPERATORS(uint4, uint, +)
KR_VECTOR_OPERATORS(uint4, uint, *)
KR_VECTOR_OPERATORS(int4, int, +)
KR_VECTOR_OPERATORS(int4, int, *)

KR_FUNC float4 operator-(float4 a) { return make_float4(-a.x, -a.y, -a.z, -a.w); }

// A texture parameter. On the GPU a texture is a texture reference of the module, named after the
// parameter, read with tex.2d; its address and filter modes are the reference's, set by the host.
#ifdef KR_DIALECT_CUDA_CPU
struct KrTexture {
    char const* mName;
};

KR_FUNC float4 KrFetch(KrTexture inTexture, float inX, float inY) { return KrCpuFetch(inTexture.mName, inX, inY); }

#define KR_TEXTURE_FETCHER(Kernel, Name)
#define KR_TEXTURE_VALUE(Kernel, Name)                                                                                 \
    KrTexture { #Name }

// The CPU build checks every access of the memory helpers against its buffer's allocation.
#define KR_CHECK_ACCESS(inBuffer, inFirstByte, inBytes, inWrite)                                                       \
    KrCpuCheckAccess(inBuffer, inFirstByte, inBytes, inWrite)
#else
struct KrTexture {
    float4 (*mFetch)(float, float);
};

KR_FUNC float4 KrFetch(KrTexture inTexture, float inX, float inY) { return inTexture.mFetch(inX, inY); }

#define KR_TEXTURE_FETCHER(Kernel, Name)                                                                               \
    static __device__ float4 KrFetch_##Kernel##_##Name(float inX, float inY)                                           \
    {                                                                                                                  \
        float4 texel;                                                                                                  \
        asm volatile("tex.2d.v4.f32.f32 {%0, %1, %2, %3}, [" #Name ", {%4, %5}];"                                      \
                     : "=f"(texel.x), "=f"(texel.y), "=f"(texel.z), "=f"(texel.w)                                      \
                     : "f"(inX), "f"(inY));                                                                            \
        return texel;                                                                                                  \
    }
#define KR_TEXTURE_VALUE(Kernel, Name)                                                                                 \
    KrTexture { &KrFetch_##Kernel##_##Name }

#define KR_CHECK_ACCESS(inBuffer, inFirstByte, inBytes, inWrite)
#endif

// The host flips a converted image by reading the source from its last row with a negative pitch, so
// the conversion kernels leave the rows in order.
#define KR_HOST_FLIPS_BY_PITCH 1
