#pragma once
// The CUDA built-ins for the CPU build of a kernel module, force-included before the module's source:
// the vector types, the work item's indices, the barrier, shared memory and texture fetches, all
// answered by the driver's runtime table (KorrinCudaCpu.h).

#include <KorrinCudaCpu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#define __device__
#define __host__
#define __global__
#define __forceinline__ inline
#define __align__(n) alignas(n)

struct alignas(8) float2 {
    float x, y;
};
struct alignas(16) float4 {
    float x, y, z, w;
};
struct alignas(8) int2 {
    int x, y;
};
struct alignas(16) int4 {
    int x, y, z, w;
};
struct alignas(8) uint2 {
    unsigned int x, y;
};
struct alignas(16) uint4 {
    unsigned int x, y, z, w;
};

inline float2 make_float2(float x, float y) { return {x, y}; }
inline float4 make_float4(float x, float y, float z, float w) { return {x, y, z, w}; }
inline int2 make_int2(int x, int y) { return {x, y}; }
inline int4 make_int4(int x, int y, int z, int w) { return {x, y, z, w}; }
inline uint2 make_uint2(unsigned int x, unsigned int y) { return {x, y}; }
inline uint4 make_uint4(unsigned int x, unsigned int y, unsigned int z, unsigned int w) { return {x, y, z, w}; }

using std::max;
using std::min;

inline float rsqrtf(float x) { return 1.0f / std::sqrt(x); }
inline float __fdividef(float x, float y) { return x / y; }
inline float fdividef(float x, float y) { return x / y; }
inline int __mul24(int a, int b) { return a * b; }
inline float __uint_as_float(unsigned int v)
{
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline unsigned int __float_as_uint(float f)
{
    unsigned int v;
    std::memcpy(&v, &f, 4);
    return v;
}
inline int __float_as_int(float f)
{
    int v;
    std::memcpy(&v, &f, 4);
    return v;
}

extern KorrinCudaRuntime const* gKrCpuRuntime;

#define threadIdx (gKrCpuRuntime->CurrentWorkItem()->threadIdx)
#define blockIdx (gKrCpuRuntime->CurrentWorkItem()->blockIdx)
#define blockDim (gKrCpuRuntime->CurrentWorkItem()->blockDim)
#define gridDim (gKrCpuRuntime->CurrentWorkItem()->gridDim)

inline void __syncthreads() { gKrCpuRuntime->SyncThreads(); }
inline void* KrCpuStaticShared(char const* inName, size_t inBytes)
{
    return gKrCpuRuntime->StaticShared(inName, inBytes);
}
inline void* KrCpuDynamicShared() { return gKrCpuRuntime->DynamicShared(); }

inline float4 KrCpuFetch(char const* inTexture, float inX, float inY)
{
    KorrinCudaFloat4 const texel = gKrCpuRuntime->Fetch(inTexture, inX, inY, 0.0f);
    return {texel.x, texel.y, texel.z, texel.w};
}

// An access of a memory helper, checked against its buffer's allocation by the driver that runs the kernel
// (the support library's own tests run the helpers on host memory, without a driver).
inline void KrCpuCheckAccess(void const* inBuffer, long long inFirstByte, size_t inBytes, bool inWrite)
{
    if (gKrCpuRuntime != nullptr)
        gKrCpuRuntime->CheckAccess(inBuffer, inFirstByte, inBytes, inWrite ? 1 : 0);
}

// A buffer read and written as elements of T, each access checked: what the helpers' plain pointers to
// bytes and 16-bit values are in the CPU build.
template <class T>
class KrCpuBufferView {
public:
    class Element {
    public:
        Element(void* inBuffer, long long inIndex) : mBuffer(inBuffer), mIndex(inIndex) {}
        operator T() const
        {
            KrCpuCheckAccess(mBuffer, mIndex * (long long)sizeof(T), sizeof(T), false);
            return static_cast<T const*>(mBuffer)[mIndex];
        }
        Element const& operator=(T inValue) const
        {
            KrCpuCheckAccess(mBuffer, mIndex * (long long)sizeof(T), sizeof(T), true);
            static_cast<T*>(mBuffer)[mIndex] = inValue;
            return *this;
        }

    private:
        void* mBuffer;
        long long mIndex;
    };

    KrCpuBufferView(int* inBuffer) : mBuffer(inBuffer) {}
    KrCpuBufferView operator+(long long inElements) const { return {mBuffer, mFirst + inElements}; }
    Element operator[](long long inIndex) const { return {mBuffer, mFirst + inIndex}; }

private:
    KrCpuBufferView(void* inBuffer, long long inFirst) : mBuffer(inBuffer), mFirst(inFirst) {}

    void* mBuffer; // the buffer argument, which the driver knows
    long long mFirst = 0;
};

// Adds a kernel to the module's list when the module is loaded; inParameters as KorrinCudaKernel describes.
struct KrCpuKernelRegistration {
    KrCpuKernelRegistration(char const* inName, void (*inEntry)(void const*), char const* inParameters);
};
